#include "tests/desktop/browsers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/support/temp_home.h"

namespace orvak::test {

std::string fixturePage(const std::string& name) {
  return "file://" + (std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages" / name).string();
}

std::unique_ptr<ChildProcess> startChromium(const std::string& url, std::vector<std::string> extra) {
  std::vector<std::string> argv{"chromium", "--no-sandbox", "--force-renderer-accessibility", "--test-type",
                                "--no-first-run", "--disable-gpu", "--disable-dev-shm-usage",
                                "--user-data-dir=" + freshDir("chromium").string(), "--window-size=1200,900"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, true);
}

std::unique_ptr<ChildProcess> startFirefox(const std::string& url) {
  const std::filesystem::path profile = freshDir("firefox");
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
)";
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"firefox-esr", "--no-remote", "--new-instance", "--profile", profile.string(),
                               "--width", "1200", "--height", "900", url},
      std::vector<std::string>{}, true);
}

std::optional<ax::Element> waitForWindows(atspi::AtspiDesktop& desktop, pid_t pid) {
  std::optional<ax::Element> found;
  pollUntil(60, [&] {
    const ax::Element application = desktop.application(pid);
    auto windows = application.attribute(ax::attr::windows);
    if (windows.ok() && !windows.value.as<ax::ElementList>()->empty()) found = application;
    return found.has_value();
  });
  return found;
}

bool bringToFront(platform::Workspace& workspace, pid_t pid) {
  return pollUntil(60, [&] {
    workspace.activate(pid);
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  });
}

std::optional<CaptureOutcome> captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::nullopt;
  return outcome;
}

std::optional<Capture> captureUntil(const std::shared_ptr<atspi::AtspiDesktop>& desktop, pid_t pid,
                                    const std::string& bundleId, const std::function<bool(const Capture&)>& wanted) {
  const std::shared_ptr<x11::X11Workspace> workspace = x11::X11Workspace::open();
  EXPECT_TRUE(workspace);
  if (!workspace) return std::nullopt;
  const bool inFront = bringToFront(*workspace, pid);
  EXPECT_TRUE(inFront) << "the browser's window never came to the front";
  if (!inFront) return std::nullopt;
  EXPECT_EQ(workspace->frontmostApplication()->bundleId, bundleId);
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  std::optional<Capture> capture;
  pollUntil(60, [&] {
    const auto outcome = captureOnce(*capturer);
    const auto* c = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
    if (c != nullptr && wanted(*c)) capture = *c;
    return capture.has_value();
  });
  return capture;
}

}  // namespace orvak::test
