// The feedback form and the crash alert as the user meets them: what each holds, and what the
// answers given in the running dialog come back as.
#include "app/views/feedback/feedback_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <functional>

#include "app/views/look/app_icon.h"

using namespace orvak;
using namespace orvak::views;

namespace {

// Sorted so the comparison does not depend on the order the dialog lays its buttons out in.
QStringList buttonTexts(const QWidget& w) {
  QStringList out;
  for (auto* b : w.findChildren<QPushButton*>()) out << b->text();
  out.sort();
  return out;
}

// Gives nullptr when no button has that text; callers click the result directly.
QPushButton* button(const QWidget& w, const QString& text) {
  for (auto* b : w.findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Runs `act` on the modal dialog once it is up.
void whenShown(std::function<void(QWidget&)> act) {
  // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's own
  // loop, so the dialog is already the active modal widget; an ASSERT failure only leaves this
  // lambda.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(*modal);
  });
}

TEST(FeedbackDialogs, TheFormHasTheEmailFieldOnlyWhenAskedAndTheLogTicked) {
  for (const bool askEmail : {true, false}) {
    feedback::FeedbackForm form(askEmail);
    form.adjustSize();
    // The fields span the form, as wide as the widest line below them.
    EXPECT_EQ(form.text()->height(), 120);
    EXPECT_GE(form.text()->width(), form.includeLog()->width());
    EXPECT_EQ(form.text()->geometry().left(), form.includeLog()->geometry().left());
    // Without askEmail the form builds no email field at all rather than hiding one.
    EXPECT_EQ(form.email() != nullptr, askEmail);
    if (askEmail) {
      EXPECT_EQ(form.email()->geometry().width(), form.text()->width());
    }
    if (askEmail) {
      EXPECT_EQ(form.email()->placeholderText(), "Your email, so we can reply");
      EXPECT_EQ(form.email()->text(), "");
    }
    EXPECT_TRUE(form.includeLog()->isChecked());
    EXPECT_EQ(form.includeLog()->text(), "Include Orvak's recent log (timings only, never what you read)");
    EXPECT_EQ(buttonTexts(form), (QStringList{"Cancel", "Send"}));
  }
}

// Leading and trailing spaces and the newline must survive: the answer carries the fields exactly
// as typed, untrimmed.
TEST(FeedbackDialogs, TheFormsAnswersComeBackAsTyped) {
  feedback::QtFeedbackDialogs dialogs;
  whenShown([](QWidget& w) {
    auto& form = dynamic_cast<feedback::FeedbackForm&>(w);
    form.text()->setPlainText("  It skips words \n");
    form.email()->setText(" me@example.com");
    form.includeLog()->setChecked(false);
    button(form, "Send")->click();
  });
  // Blocks in the dialog's modal loop until the queued lambda clicks Send.
  const auto answer = dialogs.runForm(true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "  It skips words \n");
  EXPECT_EQ(answer->email, " me@example.com");
  EXPECT_FALSE(answer->includeLog);

  whenShown([](QWidget& w) { button(w, "Cancel")->click(); });
  // Cancel from the form gives an empty answer, whatever was typed.
  EXPECT_FALSE(dialogs.runForm(false));
}

TEST(FeedbackDialogs, TheAlertsCarryTheOrbNotAStockSign) {
  // The stock sign a style would draw, to tell it from what is shown.
  const QImage stockWarning =
      QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48).toImage();
  // The crash alert and both result alerts must all show the application icon in place of a stock
  // icon.
  std::unique_ptr<QMessageBox> alerts[] = {feedback::makeCrashAlert(), feedback::makeResultAlert(true),
                                           feedback::makeResultAlert(false)};
  for (const auto& box : alerts) {
    SCOPED_TRACE(box->text().toStdString());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon) << "no stock sign";
    const QImage shown = box->iconPixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(48, 48));
    // Comparing against the style's own warning icon at the same size rules out a stock sign drawn
    // as a pixmap.
    EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), stockWarning.convertToFormat(QImage::Format_ARGB32));
    // The application's icon: the lit orb in the middle of its dark square.
    const QImage orb = orvak::look::AppIcon::render(shown.width());
    // Only the centre pixel of the 48-pixel image is compared, against the icon rendered at the
    // shown width.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32).pixel(24, 24), orb.convertToFormat(QImage::Format_ARGB32).pixel(24, 24));
  }
}

TEST(FeedbackDialogs, TheCrashAlertsButtonsAndCheckbox) {
  const struct {
    const char* click;
    bool tick;
    bool send;
  } cases[] = {{"Send Report", false, true}, {"Don't Send", true, false}, {"Send Report", true, true}};
  for (const auto& c : cases) {
    // A fresh dialogs object for each case, so no answer from an earlier case carries over.
    feedback::QtFeedbackDialogs dialogs;
    // c is captured by value because the lambda runs later, inside runCrashAlert's modal loop.
    whenShown([c](QWidget& w) {
      auto& box = dynamic_cast<QMessageBox&>(w);
      EXPECT_EQ(box.text(), "Orvak quit unexpectedly last time");
      ASSERT_NE(box.checkBox(), nullptr);
      EXPECT_EQ(box.checkBox()->text(), "Always send crash reports");
      EXPECT_FALSE(box.checkBox()->isChecked());
      box.checkBox()->setChecked(c.tick);
      button(box, c.click)->click();
    });
    const auto answer = dialogs.runCrashAlert();
    EXPECT_EQ(answer.send, c.send) << c.click;
    EXPECT_EQ(answer.always, c.tick) << c.click;
  }
}

}  // namespace
