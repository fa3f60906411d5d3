// The first-run window's "Turn On Accessibility" on a private desktop whose accessibility support
// starts switched off: the desktop's switch ends up on and the grant reads as given.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/onboarding/onboarding_flow.h"
#include "app/system/permissions.h"
#include "core/base/dispatch.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/microphone.h"
#include "platform/process.h"
#include "platform/sim/sim_microphone.h"
#include "tests/app/onboarding/fake_onboarding_host.h"
#include "tests/desktop/child_process.h"

namespace orvak {
namespace {

// The desktop's switch as another program sees it: "true", "false" or what went wrong.
std::string isEnabled() {
  const auto r =
      platform::runProcess({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"},
                           std::nullopt, 10);
  if (!r || r->status != 0) return "no answer";
  if (r->output.find("boolean true") != std::string::npos) return "true";
  if (r->output.find("boolean false") != std::string::npos) return "false";
  return r->output;
}

void switchOff() {
  const auto r = platform::runProcess(
      {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:false"},
      std::nullopt, 10);
  ASSERT_TRUE(r && r->status == 0);
}

// The test's host, with the real grants behind it; settings programs are never started here.
class RealGrantsHost : public test::FakeOnboardingHost {
 public:
  explicit RealGrantsHost(std::shared_ptr<Permissions> perms) : perms_(std::move(perms)) {}
  bool accessibility() const override { return perms_->accessibility(); }
  void requestAccessibility() override { perms_->requestAccessibility(); }
  void startPolling() override { perms_->startPolling(); }

 private:
  std::shared_ptr<Permissions> perms_;
};

TEST(AccessibilitySwitch, TurningItOnFromTheFirstRunWindowGrantsAccessibility) {
  switchOff();
  ASSERT_EQ(isEnabled(), "false");
  auto perms = Permissions::make(std::make_shared<atspi::AtspiDesktop>(), std::make_shared<sim::SimMicrophone>());
  ASSERT_FALSE(perms->accessibility());

  RealGrantsHost host(perms);
  auto flow = OnboardingFlow::make(host);
  flow->setStep(OnboardingFlow::kAccessibility);
  flow->turnOnAccessibility();

  EXPECT_EQ(isEnabled(), "true");
  perms->refresh();
  EXPECT_TRUE(perms->accessibility());
  EXPECT_EQ(flow->accessibilityStatus(), "Accessibility is on");
}

// A microphone that tells of changes (as the sound server's events do), so that the grants are
// watched rather than polled.
struct TellingMicrophone final : platform::Microphone {
  platform::MicAccess access() override { return platform::MicAccess::granted; }
  void request(std::function<void()> answered) override { answered(); }
  bool watch(std::function<void()>) override { return true; }
};

void switchOn() {
  const auto r = platform::runProcess(
      {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"},
      std::nullopt, 10);
  ASSERT_TRUE(r && r->status == 0);
}

TEST(AccessibilitySwitch, AnotherProgramTurningItOnOrOffIsHeardWithoutPolling) {
  switchOff();
  auto perms = Permissions::make(std::make_shared<atspi::AtspiDesktop>(), std::make_shared<TellingMicrophone>());
  int changes = 0;
  perms->onChange = [&] { ++changes; };
  perms->startPolling();
  ASSERT_TRUE(perms->isWatching()) << "the launcher's signal is listened to";
  EXPECT_FALSE(perms->isPolling());
  ASSERT_FALSE(perms->accessibility());

  // The desktop's settings turn it on (another program on the bus): the signal brings it.
  switchOn();
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return perms->accessibility(); }, 10));
  EXPECT_EQ(changes, 1);
  switchOff();
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return !perms->accessibility(); }, 10));
  EXPECT_EQ(changes, 2);
  switchOn();  // as the desktop had it, for the tests after this one
  dispatch::mainloop::runUntil([&] { return perms->accessibility(); }, 10);
}

// Every read asks whether accessibility is on: the launcher is asked once, and again only once its
// switch was heard to change (by another program, or switched on by us).
TEST(AccessibilitySwitch, ItIsAskedOnceAndAgainOnlyAfterAChangeIsHeard) {
  switchOn();
  atspi::AtspiDesktop desktop;
  for (int read = 0; read < 3; ++read) EXPECT_TRUE(desktop.isProcessTrusted());
  EXPECT_EQ(desktop.switchQuestions(), 1u);
  switchOff();
  EXPECT_TRUE(test::pollUntil(10, [&] { return !desktop.isProcessTrusted(); })) << "the change heard";
  const std::uint64_t asked = desktop.switchQuestions();
  EXPECT_FALSE(desktop.isProcessTrusted());
  EXPECT_EQ(desktop.switchQuestions(), asked) << "kept once heard";
  EXPECT_TRUE(desktop.isProcessTrusted(true)) << "switched on by us: asked again at once";
  EXPECT_EQ(isEnabled(), "true");
}

}  // namespace
}  // namespace orvak
