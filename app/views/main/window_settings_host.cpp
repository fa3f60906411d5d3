/*
 * Carries out the settings pages' requests that need more than the host's getters: onboarding
 * through the callback given at construction, the feedback form, the login item's check, the
 * applications chooser and the logs folder.
 */
#include "app/views/main/window_settings_host.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdlib>

#include "app/feedback/feedback.h"
#include "app/system/login_item.h"
#include "app/views/feedback/feedback_dialogs.h"
#include "app/views/look/window_visibility.h"
#include "app/views/settings/app_chooser.h"
#include "core/base/log.h"
#include "core/base/paths.h"

namespace orvak::views::main {

void WindowSettingsHost::showOnboarding() {
  // An empty callback makes this do nothing rather than throw std::bad_function_call.
  if (showOnboarding_) showOnboarding_();
}

void WindowSettingsHost::showFeedback(std::optional<std::string> email) {
  Feedback::showForm(email, std::make_shared<feedback::QtFeedbackDialogs>(), {host_.secrets(), host_.prefs().d});
}

bool WindowSettingsHost::loginItemCanRegister() const {
  return LoginItem::canRegister(LoginItem::current());
}

void WindowSettingsHost::chooseApplications(std::function<void(std::vector<std::string>)> done) {
  // `chooser_` is a QPointer, so it reads null once the dialog object is destroyed, and a later
  // request then opens a new chooser.
  if (chooser_) {
    // One chooser at a time: a second request brings the open one forward.
    look::raiseWindow(*chooser_);
    chooser_->activateWindow();
    return;
  }
  chooser_ = settings::chooseApplications(window_, host_.prefs().neverReadApps(), std::move(done));
}

void WindowSettingsHost::openLogsFolder() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(OrvakPaths::logs().string())));
}

}  // namespace orvak::views::main
