// The two grants, polled once a second in virtual time against a simulated desktop and microphone.
#include "app/system/permissions.h"

#include <gtest/gtest.h>

#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_microphone.h"

namespace {

using orvak::Permissions;
using Mic = orvak::platform::MicAccess;
namespace dispatch = orvak::dispatch;

struct Grants {
  dispatch::VirtualTime vt;
  std::shared_ptr<orvak::sim::SimDesktop> desktop;
  std::shared_ptr<orvak::sim::SimMicrophone> mic;
  std::shared_ptr<Permissions> perms;
  int changes = 0;

  Grants(bool trusted, Mic access)
      : desktop(orvak::sim::SimDesktop::fromJson(orvak::json::parse(trusted ? R"({"trusted": true})" : R"({"trusted": false})"))),
        mic(std::make_shared<orvak::sim::SimMicrophone>(access)),
        perms(Permissions::make(desktop, mic)) {
    perms->onChange = [this] { ++changes; };
  }
};

}  // namespace

TEST(PermissionsTest, PollingReportsEachRealChangeOnceAndStopsWhenBothAreGranted) {
  Grants s(false, Mic::denied);
  EXPECT_FALSE(s.perms->accessibility());
  EXPECT_EQ(s.perms->mic(), Mic::denied);
  s.perms->startPolling();
  s.perms->startPolling();
  EXPECT_EQ(s.vt.pending(), 1u) << "one timer for two calls";

  s.vt.advance(3.5);
  EXPECT_EQ(s.changes, 0) << "unchanged polls are silent";
  s.desktop->setTrusted(true);
  s.vt.advance(1);
  EXPECT_TRUE(s.perms->accessibility());
  EXPECT_EQ(s.changes, 1);
  EXPECT_TRUE(s.perms->isPolling()) << "the microphone is still missing";

  // Both change between two polls: one notice, with both values in place when it comes.
  s.desktop->setTrusted(false);
  s.mic->setAccess(Mic::granted);
  s.perms->onChange = [&] {
    ++s.changes;
    EXPECT_FALSE(s.perms->accessibility());
    EXPECT_EQ(s.perms->mic(), Mic::granted);
  };
  s.vt.advance(1);
  EXPECT_EQ(s.changes, 2);
  s.perms->onChange = [&] { ++s.changes; };

  s.desktop->setTrusted(true);
  s.vt.advance(1);
  EXPECT_EQ(s.changes, 3);
  EXPECT_FALSE(s.perms->isPolling());
  EXPECT_EQ(s.vt.pending(), 0u);
  s.desktop->setTrusted(false);
  s.vt.advance(5);
  EXPECT_EQ(s.changes, 3) << "no polling once both were granted";
}

TEST(PermissionsTest, BothGrantedAtTheStartStopsAtTheFirstTickWithoutANotice) {
  Grants s(true, Mic::granted);
  s.perms->startPolling();
  s.vt.advance(1);
  EXPECT_FALSE(s.perms->isPolling());
  EXPECT_EQ(s.changes, 0);
}

TEST(PermissionsTest, AMicrophoneRequestIsReadBackOnTheMainQueue) {
  const std::vector<std::pair<std::optional<Mic>, Mic>> answers{
      {Mic::denied, Mic::denied}, {Mic::granted, Mic::granted}, {std::nullopt, Mic::notAsked}};
  for (const auto& [answer, after] : answers) {
    Grants s(true, Mic::notAsked);
    s.mic->setAnswer(answer);
    s.perms->requestMic();
    EXPECT_EQ(s.mic->requests(), 1);
    EXPECT_EQ(s.perms->mic(), Mic::notAsked) << "the answer comes later";
    s.vt.drain();
    EXPECT_EQ(s.perms->mic(), after);
    EXPECT_EQ(s.changes, after == Mic::notAsked ? 0 : 1);
  }
}

namespace {

// A desktop and a microphone that tell of their changes, as the accessibility switch's signal and
// the sound server's source events do, over the simulated ones.
struct TellingDesktop final : orvak::ax::System {
  std::shared_ptr<orvak::sim::SimDesktop> sim;
  std::function<void()> changed;
  bool isProcessTrusted(bool prompt) override { return sim->isProcessTrusted(prompt); }
  bool watchTrust(std::function<void()> c) override {
    changed = std::move(c);
    return true;
  }
  orvak::ax::Element systemWide() override { return sim->systemWide(); }
  orvak::ax::Element application(pid_t pid) override { return sim->application(pid); }
};

struct TellingMicrophone final : orvak::platform::Microphone {
  std::shared_ptr<orvak::sim::SimMicrophone> sim;
  std::function<void()> changed;
  bool tells = true;
  Mic access() override { return sim->access(); }
  void request(std::function<void()> answered) override { sim->request(std::move(answered)); }
  bool watch(std::function<void()> c) override {
    changed = std::move(c);
    return tells;
  }
};

}  // namespace

TEST(PermissionsTest, WhereTheDesktopTellsOfChangesNothingRunsBetweenThem) {
  dispatch::VirtualTime vt;
  auto desktop = std::make_shared<TellingDesktop>();
  desktop->sim = orvak::sim::SimDesktop::fromJson(orvak::json::parse(R"({"trusted": false})"));
  auto mic = std::make_shared<TellingMicrophone>();
  mic->sim = std::make_shared<orvak::sim::SimMicrophone>(Mic::denied);
  auto perms = Permissions::make(desktop, mic);
  int changes = 0;
  perms->onChange = [&] { ++changes; };

  perms->startPolling();
  EXPECT_TRUE(perms->isWatching());
  EXPECT_FALSE(perms->isPolling());
  EXPECT_EQ(vt.pending(), 0u) << "no timer: an idle process wakes for nothing";
  vt.advance(60);
  EXPECT_EQ(changes, 0);

  // The switch is turned on: the signal comes on the bus's thread, the state is read on the main
  // queue, and the change is told once.
  desktop->sim->setTrusted(true);
  desktop->changed();
  EXPECT_FALSE(perms->accessibility()) << "read on the main queue, not on the signal's thread";
  vt.drain();
  EXPECT_TRUE(perms->accessibility());
  EXPECT_EQ(changes, 1);
  // A signal that changed nothing (another property of the launcher) tells nothing.
  desktop->changed();
  vt.drain();
  EXPECT_EQ(changes, 1);
  mic->sim->setAccess(Mic::granted);
  mic->changed();
  vt.drain();
  EXPECT_EQ(perms->mic(), Mic::granted);
  EXPECT_EQ(changes, 2);

  // A microphone that cannot tell: the poll stands in for both.
  auto quiet = std::make_shared<TellingMicrophone>();
  quiet->sim = std::make_shared<orvak::sim::SimMicrophone>(Mic::denied);
  quiet->tells = false;
  auto polled = Permissions::make(desktop, quiet);
  polled->startPolling();
  EXPECT_FALSE(polled->isWatching());
  EXPECT_TRUE(polled->isPolling());
}
