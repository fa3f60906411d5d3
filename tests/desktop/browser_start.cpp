/*
 * Builds command lines for Chromium, Firefox ESR and GNOME Web and starts each as a ChildProcess,
 * with the profile folder the caller names. Firefox's folder is created and seeded with a user.js
 * of startup preferences before it runs. Callers' extra flags, preferences or tabs are appended
 * after the fixed ones.
 */
#include "tests/desktop/browser_start.h"

#include <fstream>

namespace orvak::test {

std::unique_ptr<ChildProcess> startChromiumIn(const std::filesystem::path& profile, const std::string& url,
                                              std::vector<std::string> extra) {
  // The profile folder and window size are fixed here, and the renderer's accessibility is forced
  // on so the browser's tree is exposed.
  std::vector<std::string> argv{"chromium", "--no-sandbox", "--force-renderer-accessibility", "--test-type",
                                "--no-first-run", "--disable-gpu", "--disable-dev-shm-usage",
                                "--user-data-dir=" + profile.string(), "--window-size=1200,900"};
  // Extra flags go before the address, which stays the last argument.
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, true);
}

std::unique_ptr<ChildProcess> startFirefoxIn(const std::filesystem::path& profile, const std::string& url,
                                             const std::string& prefs, const std::vector<std::string>& moreTabs) {
  // The folder must exist before user.js is written, since the stream does not create it.
  std::filesystem::create_directories(profile);
  // A first start otherwise opens a welcome tab or a privacy notice in front of the page.
  std::ofstream(profile / "user.js") << R"(user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("app.update.enabled", false);
)" << prefs;
  // --no-remote and --new-instance keep this start from handing the page to a Firefox already
  // running.
  std::vector<std::string> argv{"firefox-esr", "--no-remote", "--new-instance", "--profile", profile.string(),
                                "--width", "1200", "--height", "900", url};
  // These addresses follow `url` on the command line.
  argv.insert(argv.end(), moreTabs.begin(), moreTabs.end());
  return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, true);
}

std::unique_ptr<ChildProcess> startGnomeWebIn(const std::filesystem::path& profile, const std::string& url) {
  return std::make_unique<ChildProcess>(std::vector<std::string>{"epiphany", "--profile=" + profile.string(), url},
                                        std::vector<std::string>{}, true);
}

}  // namespace orvak::test
