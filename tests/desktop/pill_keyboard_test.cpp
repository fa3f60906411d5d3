// The pill of a read as Orvak shows it on a private desktop, met by keyboard and screen reader:
// Ctrl+Alt+P, pressed in the program being read, hands the pill the keyboard and each button the
// focus comes to is spoken by its name; Space presses, and the play button's new name is said at
// once; H and N keep the sentence being read without a microphone; Escape hands the keyboard back. Under "Match
// System" the pill draws in the look the desktop asks for, and follows it when it switches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/read_file.h"
#include "core/library/notes_store.h"
#include "platform/linux/atspi_bus.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/screen_reader.h"
#include "tests/overlay_desktop/x_click.h"
#include "tests/stand_ins/settings_portal.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

using Kind = test::SpokenEvents::Event::Kind;

// X key codes, as the test desktop's keyboard map has them.
constexpr unsigned kRightShift = 62, kControl = 37, kAlt = 64, kP = 33, kSpace = 65, kTab = 23, kLeft = 113,
                   kEscape = 9, kReturn = 36, kH = 43, kN = 57, kM = 58, kI = 31, kL = 46, kK = 45;
constexpr double kPatience = 60;

// Orvak started as a user starts it (on the on-device voice into a silent output, the appearance
// left to the desktop), reading the fixture program in front; the screen reader listening since
// before it started.
class PillKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(portal_.registered()) << "run on scripts/with-desktop: the test stands in for its portal";
    fixture_.emplace(std::vector<std::string>{ORVAK_FIXTURE_WINDOW});
    ASSERT_EQ(fixture_->readLine(kPatience), "ready");
    ASSERT_TRUE(test::pollUntil(kPatience, [] { return views::focusWindowNamed("Orvak Fixture"); }));

    home_ = test::freshDir("pill-keys");
    const std::vector<std::string> env = {
        "HOME=" + home_.string(), "XDG_DATA_HOME=",   "XDG_STATE_HOME=",
        "XDG_CONFIG_HOME=",       "ORVAK_AUDIO=null", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    for (const auto& [setting, type, value] :
         {std::tuple{"onboardingDone", "-bool", "true"}, std::tuple{"vendor", "-string", "apple"},
          std::tuple{"appearance", "-string", "system"}}) {
      test::ChildProcess write({ORVAK_DEV, "defaults", "write", setting, type, value}, env);
      while (write.readLine(kPatience)) {
      }
    }
    ASSERT_TRUE(spoken_.listening());
    orvak_.emplace(std::vector<std::string>{ORVAK_BIN}, env, true);
    ASSERT_TRUE(test::pollUntil(kPatience, [&] { return log().find("launch: ready\n") != std::string::npos; }))
        << log();
    ASSERT_TRUE(views::typeKeys({kRightShift, kRightShift}));
    ASSERT_TRUE(test::pollUntil(kPatience, [&] { return log().find("first sound: ") != std::string::npos; })) << log();
    ASSERT_NE(log().find("capture: orvak_fixture_window "), std::string::npos) << log();
  }

  std::string log() const { return readWholeFile(home_ / ".local/state/Orvak/orvak.log").value_or(""); }

  // The pill's buttons once they are on the bus: the read's Stop and the buttons beside it.
  std::vector<test::Control> pillButtons() {
    auto controls = test::settledControls(bus_, orvak_->pid(),
                                          [](const auto& now) { return test::find(now, "push button", "Stop"); });
    const test::Control* stop = test::find(controls, "push button", "Stop");
    if (stop == nullptr) return {};
    const std::string pill = stop->parent;
    std::erase_if(controls, [&](const test::Control& c) { return c.stop.role != "push button" || c.parent != pill; });
    return controls;
  }

  // Ctrl+Alt+P, pressed where the keyboard is once the read shows its buttons (while it starts it
  // has none to offer); the button the focus came to, as spoken.
  std::optional<test::Element> handThePillTheKeyboard() {
    if (pillButtons().empty()) return std::nullopt;
    const std::size_t mark = spoken_.count();
    if (!views::typeKeys({kP}, {kControl, kAlt})) return std::nullopt;
    return spoken_.waitFor(
        mark, Kind::focused, [](const test::Element& e) { return e.role == "push button"; }, kPatience);
  }

  int argc_ = 1;
  char name_[16] = "desktop_tests";
  char* argv_[2] = {name_, nullptr};
  // Qt's bus connections, the stand-in portal's among them, need an application object.
  QCoreApplication application_{argc_, argv_};
  test::SettingsPortal portal_{{{{"org.freedesktop.appearance", "color-scheme"}, 1u}}};
  atspi::AtspiBus bus_;
  // Listening before Orvak starts: a toolkit asks at its start which events anyone wants.
  test::SpokenEvents spoken_{bus_};
  std::optional<test::ChildProcess> fixture_;
  std::filesystem::path home_;
  std::optional<test::ChildProcess> orvak_;
};

TEST_F(PillKeyboard, CtrlAltPBringsTheFocusToTheReadsButtonsEachSpokenAndEscapeGivesItBack) {
  const auto first = handThePillTheKeyboard();
  ASSERT_TRUE(first) << "a button of the pill spoken as the focus came to it\n" << log();
  EXPECT_EQ(first->name, "Pause") << "the focus starts on the button a read wants most";

  // Space pauses the read; the pill stays with the focus on the same button, now saying so.
  const auto buttons = pillButtons();
  ASSERT_EQ(buttons.size(), 7u) << "the read's buttons";
  for (const auto& b : buttons) {
    EXPECT_FALSE(b.stop.name.empty()) << "a button that says nothing";
    EXPECT_TRUE(b.focusable) << b.stop.name << " in the keyboard's reach";
  }
  const test::Control* playPause = test::find(buttons, "push button", "Pause");
  ASSERT_NE(playPause, nullptr);
  std::size_t mark = spoken_.count();
  std::uint64_t cause = dispatch::monotonicNanos();
  ASSERT_TRUE(views::typeKeys({kSpace}));
  EXPECT_TRUE(spoken_.waitForSoon(mark, cause, Kind::shown, [](const test::Element& e) {
    return e.role == "notification" && e.name == "Resume";
  })) << "the focused button's new name said at once";
  EXPECT_TRUE(test::pollUntil(kPatience, [&] {
    const auto now = test::describe(bus_, playPause->ref);
    return now && now->name == "Resume" && now->focused;
  })) << "Space paused the read";

  // Tab and the arrows move the focus along the buttons, each spoken as it comes.
  mark = spoken_.count();
  cause = dispatch::monotonicNanos();
  ASSERT_TRUE(views::typeKeys({kTab}));
  EXPECT_TRUE(spoken_.waitForSoon(mark, cause, Kind::focused, [](const auto& e) { return e.name == "Skip a sentence"; }));
  mark = spoken_.count();
  cause = dispatch::monotonicNanos();
  ASSERT_TRUE(views::typeKeys({kLeft, kLeft}));
  EXPECT_TRUE(spoken_.waitForSoon(mark, cause, Kind::focused, [](const auto& e) { return e.name == "Back a sentence"; }));

  // Escape: no button of the pill holds the focus, and the keys go to the program in front again.
  ASSERT_TRUE(views::typeKeys({kEscape}));
  EXPECT_TRUE(test::pollUntil(kPatience, [&] {
    return std::none_of(buttons.begin(), buttons.end(), [&](const test::Control& b) {
      const auto now = test::describe(bus_, b.ref);
      return !now || now->focused;
    });
  })) << "Escape took the focus off the pill";
  ASSERT_TRUE(views::typeKeys({kSpace}));
  ASSERT_TRUE(handThePillTheKeyboard()) << "the chord again";
  const auto stillPaused = test::describe(bus_, playPause->ref);
  ASSERT_TRUE(stillPaused);
  EXPECT_EQ(stillPaused->name, "Resume") << "the Space after Escape went past the pill";
}

// The test desktop has no microphone, and the voice commands are never set up: H keeps the
// sentence being read as "highlight that" keeps it, N as "save a note: …" with the text typed in
// the window that comes for it, each kept said at once.
TEST_F(PillKeyboard, HAndNKeepTheSentenceWithoutAMicrophone) {
  ASSERT_TRUE(handThePillTheKeyboard());
  // Paused, the fixture's few sentences stay a read for as long as the note takes to type.
  std::size_t mark = spoken_.count();
  ASSERT_TRUE(views::typeKeys({kSpace}));
  ASSERT_TRUE(spoken_.waitFor(
      mark, Kind::shown, [](const test::Element& e) { return e.role == "notification" && e.name == "Resume"; }, kPatience))
      << log();
  const auto notice = [](const std::string& start) {
    return [start](const test::Element& e) { return e.role == "notification" && e.name.rfind(start, 0) == 0; };
  };
  mark = spoken_.count();
  std::uint64_t cause = dispatch::monotonicNanos();
  ASSERT_TRUE(views::typeKeys({kH}));
  EXPECT_TRUE(spoken_.waitForSoon(mark, cause, Kind::shown, notice("Highlighted"))) << log();

  mark = spoken_.count();
  ASSERT_TRUE(views::typeKeys({kN}));
  // The test desktop has no window manager to hand a new window the keyboard: the test does, as
  // one would for the window a program asks to bring forward.
  ASSERT_TRUE(test::pollUntil(kPatience, [] { return views::focusWindowNamed("Save a Note"); })) << log();
  ASSERT_TRUE(spoken_.waitFor(
      mark, Kind::focused, [](const test::Element& e) { return e.role == "text" && e.name == "Note"; }, kPatience))
      << "the note's field took the keyboard";
  ASSERT_TRUE(views::typeKeys({kM, kI, kL, kK}));
  mark = spoken_.count();
  cause = dispatch::monotonicNanos();
  ASSERT_TRUE(views::typeKeys({kReturn}));
  EXPECT_TRUE(spoken_.waitForSoon(mark, cause, Kind::shown, notice("Note saved"))) << log();

  NotesStore store(home_ / ".local/share/Orvak/notes.sqlite", std::nullopt);
  auto items = store.recent(10);
  ASSERT_EQ(items.size(), 2u) << log();
  std::reverse(items.begin(), items.end());  // oldest first
  EXPECT_EQ(items[0].kind, ResearchItem::Kind::highlight);
  EXPECT_EQ(items[0].transcript, "highlight that");
  EXPECT_EQ(items[1].kind, ResearchItem::Kind::note);
  EXPECT_EQ(items[1].note, "milk");
  EXPECT_EQ(items[1].transcript, "save a note: milk");
  for (const auto& item : items) {
    EXPECT_FALSE(item.quote.empty()) << "the sentence being read";
    EXPECT_FALSE(item.app.empty()) << "the program read";
  }
}

// The pill's capsule colours: dark on a light desktop, light on a dark one.
constexpr unsigned long kDarkCapsule = 0x17130E, kLightCapsule = 0xF4EFE6;

bool near(unsigned long pixel, unsigned long colour) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 6) return false;
  }
  return true;
}

TEST_F(PillKeyboard, UnderMatchSystemThePillTakesTheDesktopsLookAndFollowsItsSwitch) {
  // Paused, so that it stays.
  ASSERT_TRUE(handThePillTheKeyboard());
  ASSERT_TRUE(views::typeKeys({kSpace}));
  const auto buttons = pillButtons();
  ASSERT_FALSE(buttons.empty());
  struct Count {
    int dark = 0, light = 0;
  };
  // The pill as the screen shows it now, its pixels counted by capsule colour: across the whole
  // element holding its buttons, as high as the buttons (the element's shadow may reach past the
  // screen's edge); none while that is not wholly on the screen.
  const auto capsule = [&](const char* picture) -> std::optional<Count> {
    const auto pill = test::extentsOf(bus_, {buttons.front().ref.bus, buttons.front().parent});
    if (!pill) return std::nullopt;
    int top = pill->y + pill->height, bottom = pill->y;
    for (const auto& b : buttons) {
      const auto e = test::extentsOf(bus_, b.ref);
      if (!e) return std::nullopt;
      top = std::min(top, e->y);
      bottom = std::max(bottom, e->y + e->height);
    }
    const int width = pill->width, height = bottom - top;
    const auto shown = views::pixels(pill->x, top, width, height);
    if (shown.empty()) return std::nullopt;
    Count count;
    for (unsigned long p : shown) {
      count.dark += near(p, kDarkCapsule) ? 1 : 0;
      count.light += near(p, kLightCapsule) ? 1 : 0;
    }
    // What the test saw, kept with the test's home (ORVAK_KEEP_TEST_HOME) for a look.
    QImage image(width, height, QImage::Format_RGB32);
    for (std::size_t i = 0; i < shown.size(); ++i) image.setPixel(int(i) % width, int(i) / width, uint(shown[i]));
    image.save(QString::fromStdString((home_ / picture).string()));
    return count;
  };
  Count seen;
  const auto mostly = [&](const char* picture, bool light) {
    return test::pollUntil(kPatience, [&] {
      const auto now = capsule(picture);
      if (now) seen = *now;
      return now && (light ? seen.light > 4 * (seen.dark + 25) : seen.dark > 4 * (seen.light + 25));
    });
  };
  EXPECT_TRUE(mostly("pill-dark-desktop.png", true))
      << "a dark desktop: the light capsule (" << seen.light << " pixels of it, " << seen.dark << " of the dark one)";
  ASSERT_TRUE(portal_.set("org.freedesktop.appearance", "color-scheme", 2u));
  EXPECT_TRUE(mostly("pill-light-desktop.png", false)) << "switched to light: the dark capsule (" << seen.dark
                                                       << " pixels of it, " << seen.light << " of the light one)";
}

}  // namespace
}  // namespace orvak
