// Qt's own connection to the X server, as Orvak's windows have it, on a private X server: it hears
// the keyboard's modifiers change, but not the pointer's buttons, so a click or a wheel step in
// another program wakes none of Orvak's Qt threads.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

#include "app/views/keyboard_state_events.h"
#include "platform/keys.h"
#include "tests/desktop/child_process.h"

// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace orvak {
namespace {

constexpr double kPatience = 30;

// The keyboard extension's state events reaching Qt's connection, by what changed in them.
class StateEvents : public QAbstractNativeEventFilter {
 public:
  explicit StateEvents(int eventBase) : eventBase_(eventBase) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    // The extension's events share one code; the second byte says which, and a state event's
    // bytes 26-27 what changed in the state.
    if ((bytes[0] & 0x7f) != eventBase_ || bytes[1] != XkbStateNotify) return false;
    const auto changed = static_cast<std::uint16_t>(bytes[26] | bytes[27] << 8);
    if (changed & XkbPointerButtonMask) ++buttons;
    if (changed & XkbModifierBaseMask) ++modifiers;
    return false;
  }
  int buttons = 0;
  int modifiers = 0;

 private:
  int eventBase_;
};

class QtKeyboardState : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_.emplace(argc_, argv_);
    poster_ = XOpenDisplay(nullptr);
    ASSERT_NE(poster_, nullptr) << "run on scripts/with-desktop";
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(poster_, &opcode, &eventBase_, &error, &major, &minor));
    events_.emplace(eventBase_);
    app_->installNativeEventFilter(&*events_);
  }
  void TearDown() override {
    if (app_ && events_) app_->removeNativeEventFilter(&*events_);
    if (poster_ != nullptr) XCloseDisplay(poster_);
  }

  // Wheel steps over the bare desktop, then a Shift tap; returns once Qt has handled the Shift's
  // state event, which the server sent after those of the steps.
  bool turnTheWheelThenTapShift() {
    XTestFakeMotionEvent(poster_, -1, 20, 20, CurrentTime);
    for (int step = 0; step < 3; ++step) {
      XTestFakeButtonEvent(poster_, 5, True, CurrentTime);
      XTestFakeButtonEvent(poster_, 5, False, CurrentTime);
    }
    const int before = events_->modifiers;
    XTestFakeKeyEvent(poster_, platform::kLeftShift, True, CurrentTime);
    XTestFakeKeyEvent(poster_, platform::kLeftShift, False, CurrentTime);
    XFlush(poster_);
    return test::pollUntil(kPatience, [&] {
      QCoreApplication::processEvents();
      return events_->modifiers >= before + 2;
    });
  }

  int argc_ = 1;
  char name_[16] = "desktop_tests";
  char* argv_[2] = {name_, nullptr};
  std::optional<QGuiApplication> app_;
  Display* poster_ = nullptr;
  int eventBase_ = 0;
  std::optional<StateEvents> events_;
};

TEST_F(QtKeyboardState, ItsConnectionHearsTheModifiersButNotThePointersButtons) {
  // As Qt sets its connection up, every step of the wheel reaches it.
  ASSERT_TRUE(turnTheWheelThenTapShift());
  ASSERT_GT(events_->buttons, 0) << "Qt's connection hears the buttons as Qt asked: nothing to leave out";

  ASSERT_TRUE(views::leaveButtonsOutOfKeyboardState());
  events_->buttons = 0;
  EXPECT_TRUE(turnTheWheelThenTapShift()) << "the modifiers are no longer heard";
  EXPECT_EQ(events_->buttons, 0);
}

}  // namespace
}  // namespace orvak
