// The window in front is the one read: with a browser's private window opened over its normal
// window, a capture reads the private window (or says it cannot tell), never the window behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

std::string page(const char* name) {
  return "file://" + (std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages" / name).string();
}

std::unique_ptr<test::ChildProcess> chromium(const std::filesystem::path& profile, const std::string& url,
                                             bool incognito) {
  std::vector<std::string> argv{"chromium", "--no-sandbox", "--force-renderer-accessibility", "--test-type",
                                "--no-first-run", "--disable-gpu", "--disable-dev-shm-usage", "--password-store=basic",
                                "--user-data-dir=" + profile.string(), "--window-size=1000,700"};
  if (incognito) argv.emplace_back("--incognito");
  argv.push_back(url);
  return std::make_unique<test::ChildProcess>(argv, std::vector<std::string>{}, true);
}

// The session's first private window, opened by a second start of the browser over its one
// normal window: the tree may keep marking the normal window active, while the window server
// says the private one is in front.
TEST(WindowInFront, APrivateWindowOverAnotherIsReadNotTheWindowBehind) {
  const auto profile = test::freshDir("chromium");
  const std::string normalUrl = page("article.html");
  const std::string privateUrl = page("iframe.html");
  const auto browser = chromium(profile, normalUrl, false);
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(desktop->isProcessTrusted());
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  const auto titled = [&](const std::string& title) {
    const auto active = workspace->activeWindow();
    return active && active->ownerPid == browser->pid() && active->title == title;
  };
  ASSERT_TRUE(test::pollUntil(60, [&] { return titled("The Lens That Folded Light - Chromium"); }))
      << "the normal window never came to the front";

  // Handed to the running browser, which opens its first private window and ends.
  const auto second = chromium(profile, privateUrl, true);
  // The window server gives a private window the title a normal one would have.
  ASSERT_TRUE(test::pollUntil(60, [&] { return titled("Tides of the Narrow Sea - Chromium"); }))
      << "the private window never came to the front";

  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  std::string last;
  bool settled = false;
  test::pollUntil(60, [&] {
    std::optional<CaptureOutcome> outcome;
    capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return false;
    if (const auto* e = std::get_if<CaptureError>(&*outcome)) {
      last = e->description();
      settled = e->kind == CaptureError::Kind::unsureWindow;
      return settled;
    }
    const Capture& c = std::get<Capture>(*outcome);
    last = c.url.value_or("(no address)") + " in " + c.windowTitle.value_or("(no title)");
    EXPECT_NE(c.url, normalUrl) << "the window behind the private one was read";
    if (c.url == normalUrl) return true;
    settled = c.url == privateUrl && c.clean.chars > 0;
    if (settled) {
      EXPECT_TRUE(c.isPrivate) << last;
    }
    return settled;
  });
  EXPECT_TRUE(settled) << "last capture: " << last;
}

}  // namespace
}  // namespace orvak
