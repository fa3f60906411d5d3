// The change watch's catch-up, over a program whose event still waits in its own queue when the
// watch asks: a question the bus answers comes back before that event, one the program answers
// comes back behind it. A program asked over its own socket is caught up with through itself, as
// its answers there no longer come behind its events on the bus.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/dbus_signals.h"
#include "tests/app/capture/fake_atspi_peer.h"

namespace orvak {
namespace {

using testing::FakeAtspiPeer;
using testing::FakeObject;

TEST(WatchCatchUp, OnlyAQuestionToTheProgramComesBackBehindTheEventsItStillHolds) {
  struct Case {
    const char* name;
    bool throughProgram;
    bool heard;  // the held event is heard by the time the catch-up returns
  };
  for (const Case c : {Case{"through the bus", false, false}, Case{"through the program", true, true}}) {
    SCOPED_TRACE(c.name);
    FakeObject text;
    text.path = "/text";
    text.role = ATSPI_ROLE_PARAGRAPH;
    text.text = "Seven";
    FakeAtspiPeer peer("Gecko", {text});
    std::atomic<int> heard{0};
    const auto watch = dbus::SignalWatch::at(
        peer.address(),
        {"type='signal',sender='" + peer.busName() + "',interface='org.a11y.atspi.Event.Object',member='TextChanged'"}, {},
        [&](const dbus::Signal& s) {
          if (s.path == "/text" && s.detail == "insert") ++heard;
        });
    ASSERT_TRUE(watch);

    peer.tellWhenNextAsked("/text");
    EXPECT_TRUE(watch->catchUp(5.0, c.throughProgram ? peer.busName() : std::string()));
    EXPECT_EQ(heard.load() == 1, c.heard) << heard.load() << " heard";
  }
}

}  // namespace
}  // namespace orvak
