/*
 * Builds the feedback form and the two alerts as Qt dialogs and runs them for the
 * Feedback::Dialogs interface. Each run goes through runInFront, which makes the dialog
 * application-modal, shows, raises and activates it, then blocks in exec until it closes. The
 * answers are read from the dialog's widgets after exec returns, so each dialog lives until its
 * run function ends. makeAlert gives both alerts the orb, the title and a bold message;
 * makeCrashAlert and makeResultAlert add their buttons, and FeedbackForm exposes its fields so
 * runForm can copy them into a FormAnswer.
 */
#include "app/views/feedback/feedback_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/views/look/app_icon.h"
#include "app/views/look/text_styles.h"
#include "app/views/look/window_visibility.h"

namespace orvak::views::feedback {

namespace {

// The form's fields are as wide as the form: this is the narrowest its text box gets.
constexpr int kFieldWidth = 340;
// The alert icon's side in device-independent pixels; alertIcon renders it at the screen's pixel
// ratio.
constexpr int kIconSide = 48;

// Modal dialogs come up in front of whatever the user was doing: the menu opened them.
int runInFront(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  // Shown before exec so the window exists to be raised and activated; exec then keeps it shown
  // and waits for it to close.
  dialog.show();
  look::raiseWindow(dialog);
  dialog.activateWindow();
  return dialog.exec();
}

// Orvak's own orb where a stock alert has the style's warning triangle or information sign: the
// alert says whom it comes from, and its words say what kind it is.
QPixmap alertIcon() {
  // Without an application object the icon is rendered at ratio 1.
  const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // Rounded up so the render covers the whole logical square: at ratio 1.5 it is 72 pixels, at
  // 1.25 it is 60, and with the ratio set below either lays out as 48.
  const int side = int(std::ceil(kIconSide * ratio));
  QPixmap icon = QPixmap::fromImage(look::AppIcon::render(side));
  icon.setDevicePixelRatio(ratio);
  return icon;
}

// An alert with a bold message and room for its informative text, as system alerts have.
std::unique_ptr<QMessageBox> makeAlert(const QString& message, const QString& informative) {
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle("Orvak");
  box->setIconPixmap(alertIcon());
  // Plain text, so the message is never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(message);
  box->setInformativeText(informative);
  // The labels are picked out by their object names; the minimum width keeps the informative text
  // from wrapping into a narrow column.
  box->setStyleSheet(
      "QLabel#qt_msgbox_label { font-weight: bold; } QLabel#qt_msgbox_informativelabel { min-width: 300px; }");
  return box;
}

}  // namespace

FeedbackForm::FeedbackForm(bool askEmail, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Orvak");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 16);
  outer->setSpacing(8);

  auto* title = new QLabel("Send feedback");
  title->setFont(look::systemFont(13, QFont::Bold));
  auto* info = new QLabel("What's working, what isn't, what you wish Orvak did. We read everything.");
  info->setFont(look::systemFont(11));
  info->setWordWrap(true);
  outer->addWidget(title);
  outer->addWidget(info);

  auto* stack = new QVBoxLayout();
  stack->setSpacing(8);
  text_ = new QPlainTextEdit();
  text_->setFont(look::systemFont(13));
  text_->setMinimumWidth(kFieldWidth);
  text_->setFixedHeight(120);
  // Tab moves on to the next field instead of typing a tab into the feedback.
  text_->setTabChangesFocus(true);
  text_->setAccessibleName("Feedback");
  stack->addWidget(text_);
  // Without askEmail, email_ stays null, which runForm checks before reading it.
  if (askEmail) {
    email_ = new QLineEdit();
    email_->setPlaceholderText("Your email, so we can reply");
    email_->setAccessibleName("Your email");
    stack->addWidget(email_);
  }
  log_ = new QCheckBox("Include Orvak's recent log (timings only, never what you read)");
  log_->setChecked(true);
  stack->addWidget(log_);
  outer->addLayout(stack);

  auto* buttons = new QDialogButtonBox();
  QPushButton* send = buttons->addButton("Send", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  send->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  outer->addSpacing(8);
  outer->addWidget(buttons);
  text_->setFocus();
}

std::unique_ptr<QMessageBox> makeCrashAlert() {
  auto box = makeAlert("Orvak quit unexpectedly last time",
                       "Send the crash report so we can fix it? It holds technical details only: never what you were "
                       "reading, your name or your email.");
  QPushButton* send = box->addButton("Send Report", QMessageBox::AcceptRole);
  box->addButton("Don't Send", QMessageBox::RejectRole);
  box->setDefaultButton(send);
  auto* always = new QCheckBox("Always send crash reports");
  always->setChecked(false);
  box->setCheckBox(always);
  return box;
}

std::unique_ptr<QMessageBox> makeResultAlert(bool sent) {
  auto box = makeAlert(sent ? "Thank you \u2014 sent." : "Couldn't send just now",
                       sent ? "We'll reply by email if there's anything to say back."
                            : "Check your connection and try again from the Orvak menu.");
  box->setStandardButtons(QMessageBox::Ok);
  return box;
}

std::optional<Feedback::Dialogs::FormAnswer> QtFeedbackDialogs::runForm(bool askEmail) {
  FeedbackForm form(askEmail);
  // Cancel, Escape or closing the window all give no answer.
  if (runInFront(form) != QDialog::Accepted) return std::nullopt;
  FormAnswer answer;
  answer.text = form.text()->toPlainText().toStdString();
  // The email is left empty when the form had no field for it.
  if (form.email() != nullptr) answer.email = form.email()->text().toStdString();
  answer.includeLog = form.includeLog()->isChecked();
  return answer;
}

Feedback::Dialogs::CrashAnswer QtFeedbackDialogs::runCrashAlert() {
  auto box = makeCrashAlert();
  // Taken before the run and compared with clickedButton afterwards, so Don't Send or closing the
  // alert leaves send false.
  QAbstractButton* send = box->buttons().value(0);
  runInFront(*box);
  CrashAnswer answer;
  answer.send = box->clickedButton() == send;
  // The checkbox is read whichever button ended the alert.
  answer.always = box->checkBox()->isChecked();
  return answer;
}

void QtFeedbackDialogs::showResult(bool sent) {
  auto box = makeResultAlert(sent);
  runInFront(*box);
}

}  // namespace orvak::views::feedback
