/*
 * Builds the named pictures of the feedback form and its alerts. Each entry pairs a name and a
 * summary with a function that builds its dialog afresh at render time and renders it at the
 * requested scale with its window background filled in.
 */
#include "app/views/shots/feedback_shots.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/views/feedback/feedback_dialogs.h"

namespace orvak::views::feedback {

namespace {

// A dialog on its paper, as the window system shows it: a picture of the widget alone leaves a
// window's background out.
QImage onPaper(QWidget& dialog, double scale) {
  dialog.setAutoFillBackground(true);
  return renderWidget(dialog, scale);
}

}  // namespace

std::vector<Shot> feedbackShots() {
  auto form = [](bool askEmail) {
    // Each render builds its own form, so one shot's text never carries into another.
    return [askEmail](double scale) {
      FeedbackForm f(askEmail);
      f.text()->setPlainText("The voice skips the first word of each paragraph in my e-mail client.");
      // Only the signed-out form has an e-mail field; the signed-in form returns null here and is
      // left alone.
      if (f.email() != nullptr) f.email()->setText("");
      return onPaper(f, scale);
    };
  };
  return {
      {"feedback-form", "the feedback form signed out, with the e-mail field", form(true)},
      {"feedback-form-signed-in", "the feedback form signed in, without the e-mail field", form(false)},
      {"crash-alert", "the offer to send the last crash report",
       [](double scale) { return onPaper(*makeCrashAlert(), scale); }},
      {"feedback-sent", "the feedback was sent",
       [](double scale) { return onPaper(*makeResultAlert(true), scale); }},
      {"feedback-failed", "the feedback could not be sent",
       [](double scale) { return onPaper(*makeResultAlert(false), scale); }},
  };
}

}  // namespace orvak::views::feedback
