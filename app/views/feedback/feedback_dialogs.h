// The feedback form, the crash alert and the result alert as Qt dialogs in Orvak's look: the alerts
// carry the application's orb, never a style's stock sign; each is raised and activated when shown
// and run modally.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "app/feedback/feedback.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QMessageBox;

namespace orvak::views::feedback {

// "Send feedback": a text box 120 high and, like the e-mail field (only when asked for), as wide as
// the form; the log checkbox (ticked), "Send" and "Cancel".
class FeedbackForm : public QDialog {
 public:
  explicit FeedbackForm(bool askEmail, QWidget* parent = nullptr);
  QPlainTextEdit* text() const { return text_; }
  QLineEdit* email() const { return email_; }  // null without the field
  QCheckBox* includeLog() const { return log_; }

 private:
  QPlainTextEdit* text_ = nullptr;
  QLineEdit* email_ = nullptr;
  QCheckBox* log_ = nullptr;
};

// "Orvak quit unexpectedly last time" with "Send Report", "Don't Send" and "Always send crash
// reports".
std::unique_ptr<QMessageBox> makeCrashAlert();
// "Thank you — sent." or "Couldn't send just now".
std::unique_ptr<QMessageBox> makeResultAlert(bool sent);

class QtFeedbackDialogs final : public Feedback::Dialogs {
 public:
  std::optional<FormAnswer> runForm(bool askEmail) override;
  CrashAnswer runCrashAlert() override;
  void showResult(bool sent) override;
};

}  // namespace orvak::views::feedback
