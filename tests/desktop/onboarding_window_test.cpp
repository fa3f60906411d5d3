// Orvak's first-run window read through the AT-SPI backend on its try-it step: the capture finds
// the sample page, and nothing of the heading, the checklist or the step rail.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capturer.h"
#include "app/onboarding/onboarding_flow.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"

namespace orvak {
namespace {

TEST(OnboardingWindow, TheTryItStepCapturesAsTheSamplePageAlone) {
  test::ChildProcess window({ORVAK_ONBOARDING_FIXTURE});
  ASSERT_EQ(window.readLine(20), "ready");
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(test::pollUntil(20, [&] {
    auto windows = desktop->application(window.pid()).attribute(ax::attr::windows);
    return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
  }));
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  const platform::RunningApplication orvak{"Orvak", std::nullopt, window.pid(), 1, {}, {}};
  auto capturer = Capturer::make(desktop, std::make_shared<test::ProgramInFront>(orvak, true),
                                 std::make_shared<sim::SimEvents>(sim));
  capturer->allowSelf = true;

  // The window lays its step out for a moment after it shows: the capture judged is one that the
  // next capture repeats, once the sample page is there.
  std::optional<Capture> capture;
  std::optional<std::string> last;
  ASSERT_TRUE(test::pollUntil(30, [&] {
    std::optional<CaptureOutcome> outcome;
    capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 20)) return false;
    const auto* c = std::get_if<Capture>(&*outcome);
    const std::optional<std::string> text = c ? std::optional(c->clean.text) : std::nullopt;
    const bool still = text && text == last && text->find("out loud") != std::string::npos;
    if (still) capture = *c;
    last = text;
    return still;
  })) << "last capture: " << last.value_or("(none)");
  EXPECT_EQ(capture->clean.text, OnboardingFlow::sampleText());
}

}  // namespace
}  // namespace orvak
