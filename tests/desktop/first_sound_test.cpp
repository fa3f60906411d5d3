// What the first sound of a read waits for, on real browsers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/capture/capture.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/browsers.h"

namespace orvak {
namespace {

// Gecko's first answer at a point of the page misses the fixed header drawn over it (asked once,
// reading starts at the covered paragraph): the check waits for its second, as for Chromium's.
TEST(FirstSound, FirefoxStartsBelowAFixedHeaderThatCoversTheTopParagraph) {
  const std::string url = test::fixturePage("covered_by_header.html");
  const auto browser = test::startFirefox(url + "#here");
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(test::waitForWindows(*desktop, browser->pid()));
  std::string last;
  const auto capture = test::captureUntil(desktop, browser->pid(), "firefox-esr", [&](const Capture& c) {
    last = c.clean.regionStrategy + " · start " + std::to_string(c.clean.start.offset);
    const bool whole = c.clean.text.find("The second paragraph in sight") != std::string::npos;
    return c.url && c.url->starts_with(url) && whole && c.clean.start.reason == ReadStart::Reason::viewport;
  });
  ASSERT_TRUE(capture) << "last capture: " << last;
  const std::string& text = capture->clean.text;
  const auto seen = text.find("The first paragraph in sight");
  ASSERT_NE(seen, std::string::npos) << text;
  EXPECT_EQ(capture->clean.start.offset, static_cast<int>(seen)) << text.substr(capture->clean.start.offset, 60);
}

}  // namespace
}  // namespace orvak
