// Orvak's first-run window on a private desktop: read through the AT-SPI backend on its try-it
// step, the capture finds the sample page, and nothing of the heading, the checklist or the step
// rail; walked by a screen reader user, every step says its title as it comes up, its choices are
// radio buttons in groups the arrow keys move through, the key test's verdict is spoken, and the
// sample read, started and stopped, says where the try-it step stands and lets it go on. What is
// said is heard within a second of the move that brings it, as a screen reader speaks at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/capture/capturer.h"
#include "app/hotkey/clash_detector.h"
#include "app/onboarding/onboarding_flow.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"
#include "tests/desktop/screen_reader.h"
#include "tests/overlay_desktop/x_click.h"
#include "tests/support/temp_home.h"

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
  const platform::RunningApplication orvak{"Orvak", std::nullopt, window.pid(), 1, {}, {}, {}};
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

// The workbench's windows in a home of the test's own, their accessibility on.
std::vector<std::string> windowsEnv(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

// X key codes, as the test desktop's keyboard map has them.
constexpr unsigned kTab = 23, kLeft = 113, kRight = 114, kRightShiftKey = 62, kSpace = 65;

using Kind = test::SpokenEvents::Event::Kind;

// The radio buttons among `controls`, by the element holding them: how many, how many checked.
std::map<std::string, std::pair<int, int>> radioGroups(const std::vector<test::Control>& controls) {
  std::map<std::string, std::pair<int, int>> groups;
  for (const auto& c : controls) {
    if (c.stop.role != "radio button") continue;
    ++groups[c.parent].first;
    groups[c.parent].second += c.stop.checked ? 1 : 0;
  }
  return groups;
}

TEST(OnboardingWindow, AScreenReaderHearsEachStepItsChoicesAndTheKeyTestsVerdict) {
  const auto home = test::freshDir("firstrun");
  const std::vector<std::string> env = windowsEnv(home);
  atspi::AtspiBus bus;
  // Listening before the window's program starts: it asks then which events anyone wants.
  test::SpokenEvents spoken(bus);
  ASSERT_TRUE(spoken.listening());
  test::ChildProcess app({ORVAK_DEV, "windows", "--onboarding", "--for", "110"}, env, true);

  EXPECT_TRUE(test::pollUntil(30, [&] {
    for (const auto& w : test::windowsOf(bus, app.pid())) {
      if (w.role == "dialog" && w.name == "Welcome to Orvak") return true;
    }
    return false;
  })) << "the window is a dialog named by its title";

  // Where the focus goes as each step comes up: its heading, or on the try-it step (whose heading
  // stays out of what the window reads of itself) the button that reads the sample.
  const std::vector<std::string> focusedFirst = {
      "Orvak reads the window in front of you, out loud.", "Let Orvak read windows.", "Talk to Orvak while it reads.",
      "Choose a voice.", "Pick your key.", "Read It to Me", "You're set."};
  std::size_t from = 0;
  for (std::size_t step = 0; step < focusedFirst.size(); ++step) {
    SCOPED_TRACE(OnboardingFlow::kSteps[step]);
    const std::string where = "Step " + std::to_string(step + 1) + " of 7, " + OnboardingFlow::kSteps[step];
    const auto heard = spoken.waitFor(from, Kind::focused, [&](const test::Element& e) {
      return e.name == focusedFirst[step] && e.description.rfind(where, 0) == 0;
    });
    ASSERT_TRUE(heard) << "the focus came to \"" << focusedFirst[step] << "\" described as \"" << where << "\"";
    if (step < 5) {
      EXPECT_EQ(heard->role, "heading");
    }

    const char* forwardNames[] = {"Skip for Now", "Skip", "Get Started", "Continue", "Start Using Orvak"};
    auto controls = test::settledControls(bus, app.pid(), [&](const auto& now) {
      for (const char* name : forwardNames) {
        if (test::find(now, "push button", name)) return true;
      }
      return false;
    });
    ASSERT_FALSE(controls.empty()) << "the step's controls";
    for (const auto& c : controls) {
      if (c.focusable) {
        EXPECT_FALSE(c.stop.name.empty()) << "a focus stop that says nothing: " << c.stop.role;
      }
    }
    // Each group of choices has one made: two voices, six keys.
    const auto groups = radioGroups(controls);
    const std::map<std::size_t, int> choices = {{OnboardingFlow::kVoice, 2}, {OnboardingFlow::kHotkey, 6}};
    if (const auto it = choices.find(step); it != choices.end()) {
      ASSERT_EQ(groups.size(), 1u) << "one group of choices";
      EXPECT_EQ(groups.begin()->second.first, it->second) << "radio buttons in the group";
      EXPECT_EQ(groups.begin()->second.second, 1) << "one of them checked";
    } else {
      EXPECT_TRUE(groups.empty()) << "no choices on this step";
    }

    if (step == OnboardingFlow::kHotkey) {
      // Tab enters the group at the chosen key; the arrows move the focus and the choice, each card
      // heard with its state as the focus comes to it, and nothing else: choosing a key starts its
      // test without a word, so that the card is what is heard.
      const auto isCard = [](const std::string& name, bool checked) {
        return [name, checked](const test::Element& e) {
          return e.role == "radio button" && e.name == name && e.checked == checked;
        };
      };
      const auto move = [&](unsigned key, const char* card, const char* what) {
        const std::size_t mark = spoken.count();
        const std::uint64_t cause = dispatch::monotonicNanos();
        ASSERT_TRUE(views::typeKeys({key}));
        EXPECT_TRUE(spoken.waitForSoon(mark, cause, Kind::focused, isCard(card, true))) << what;
        EXPECT_FALSE(spoken.waitFor(mark, Kind::shown, [](const test::Element& e) { return e.role == "notification"; }, 1))
            << what << ": a notice over the card";
      };
      move(kTab, "Right Shift, twice", "Tab to the chosen key");
      move(kRight, "Right Alt, twice", "Right arrow");
      move(kLeft, "Right Shift, twice", "Left arrow");

      // The key test's verdict is spoken where the focus is, alone, as soon as the test has looked
      // for another program's reaction. A machine loaded enough can stretch a double tap past its
      // limits: such a try is made again.
      std::optional<test::Element> verdict;
      std::size_t mark = 0;
      for (int attempt = 0; attempt < 4 && !verdict; ++attempt) {
        mark = spoken.count();
        const std::uint64_t cause = dispatch::monotonicNanos();
        ASSERT_TRUE(views::typeKeys({kRightShiftKey, kRightShiftKey}));
        verdict = spoken.waitForSoon(mark, cause, Kind::shown, [](const test::Element& e) {
          return e.role == "notification" && e.name == "It works, and nothing else reacted.";
        }, ClashDetector::kVerdictDelay + 1);
      }
      EXPECT_TRUE(verdict) << "the test's verdict announced";
      int notices = 0;
      spoken.waitFor(mark, Kind::shown, [&](const test::Element& e) {
        notices += e.role == "notification" ? 1 : 0;
        return false;
      }, 1);
      EXPECT_EQ(notices, 1) << "the verdict said once, and nothing before it";
      // The choices made the footer anew: its buttons as they are now.
      controls = test::settledControls(bus, app.pid(), [&](const auto& now) { return test::find(now, "push button", "Continue"); });
    }

    if (step == OnboardingFlow::kTryIt) {
      // The sample read as a screen reader user starts it, and stops it from where the focus
      // went: where the step stands is spoken each time, and a read heard is the way on.
      const auto notification = [](const std::string& sentence) {
        return [sentence](const test::Element& e) { return e.role == "notification" && e.name == sentence; };
      };
      const test::Control* read = test::find(controls, "push button", "Read It to Me");
      ASSERT_NE(read, nullptr);
      std::size_t mark = spoken.count();
      std::uint64_t cause = dispatch::monotonicNanos();
      ASSERT_TRUE(test::activate(bus, *read));
      EXPECT_TRUE(spoken.waitForSoon(mark, cause, Kind::shown, notification("Reading the sample page.")));
      EXPECT_TRUE(spoken.waitFor(mark, Kind::focused, [&](const test::Element& e) {
        return e.name == "Stop" && e.description.rfind(where, 0) == 0;
      })) << "the focus on the step's button, Stop while it reads";
      mark = spoken.count();
      cause = dispatch::monotonicNanos();
      ASSERT_TRUE(views::typeKeys({kSpace}));
      EXPECT_TRUE(spoken.waitForSoon(mark, cause, Kind::shown,
                                     notification("The sample page was read. Continue, or read it again.")));
      controls = test::settledControls(bus, app.pid(), [&](const auto& now) {
        return test::find(now, "push button", "Read It to Me") && test::find(now, "push button", "Continue");
      });
      EXPECT_EQ(test::find(controls, "push button", "Skip"), nullptr) << "a read heard, the step is done";
    }

    from = spoken.count();
    if (step + 1 == focusedFirst.size()) break;
    const test::Control* forward = nullptr;
    for (const char* name : forwardNames) {
      if (!forward) forward = test::find(controls, "push button", name);
    }
    ASSERT_NE(forward, nullptr);
    ASSERT_TRUE(test::activate(bus, *forward));
  }
}

}  // namespace
}  // namespace orvak

namespace orvak {
namespace {

// Return presses whichever push button has the focus, as Space does, not the window's default:
// "Skip for Now" on the microphone step skips and "Back" goes back, where Return used to go up to
// the window, which pressed its primary button instead or nothing at all. Every push button of
// the walk is pressed so, the footer's and the try-it step's; the last one, "Start Using Orvak",
// leaves the keyboard in the main window. Escape closes the window, as it closes the other
// windows and dialogs.
TEST(OnboardingWindow, ReturnPressesTheFocusedButtonAndEscapeClosesTheWindow) {
  constexpr unsigned kReturn = 36, kEscape = 9;
  const auto home = test::freshDir("firstrun-keys");
  const std::vector<std::string> env = windowsEnv(home);
  atspi::AtspiBus bus;
  test::SpokenEvents spoken(bus);
  ASSERT_TRUE(spoken.listening());
  const auto showing = [&](pid_t pid, const std::string& title) {
    for (const auto& w : test::windowsOf(bus, pid)) {
      if (w.name == title && w.showing) return true;
    }
    return false;
  };
  // The focus where it was put (the try-it step puts it on its button itself, with no new event).
  const auto hasFocus = [&](const test::Control& c) {
    return test::pollUntil(10, [&] {
      const auto now = test::describe(bus, c.ref);
      return now && now->focused;
    });
  };

  {
    test::ChildProcess app({ORVAK_DEV, "windows", "--onboarding", "--for", "110"}, env, true);
    ASSERT_TRUE(test::pollUntil(30, [] { return views::focusWindowNamed("Welcome to Orvak"); }));
    const auto stepCame = [](int n) {
      const std::string step = "Step " + std::to_string(n) + " of 7";
      return std::pair{Kind::focused, std::function<bool(const test::Element&)>([step](const test::Element& e) {
                         return e.description.rfind(step, 0) == 0;
                       })};
    };
    const auto said = [](const std::string& sentence) {
      return std::pair{Kind::shown, std::function<bool(const test::Element&)>([sentence](const test::Element& e) {
                         return e.role == "notification" && e.name == sentence;
                       })};
    };
    // The button pressed, the focus put on it first, and what shows it was pressed.
    const std::vector<std::pair<std::string, std::pair<Kind, std::function<bool(const test::Element&)>>>> presses = {
        {"Get Started", stepCame(2)},
        {"Continue", stepCame(3)},
        {"Back", stepCame(2)},
        {"Continue", stepCame(3)},
        {"Skip for Now", stepCame(4)},
        {"Continue", stepCame(5)},
        {"Continue", stepCame(6)},
        // The sample read is a few seconds: its Stop may be gone before a loaded machine focuses it.
        {"Read It to Me", said("Reading the sample page.")},
        {"Continue", stepCame(7)}};
    for (const auto& press : presses) {
      // A lambda takes a plain name: clang 14 captures no structured binding.
      const std::string& button = press.first;
      const auto& result = press.second;
      SCOPED_TRACE("Return on " + button);
      const auto controls =
          test::settledControls(bus, app.pid(), [&](const auto& now) { return test::find(now, "push button", button); });
      const test::Control* target = test::find(controls, "push button", button);
      ASSERT_NE(target, nullptr);
      ASSERT_TRUE(test::grabFocus(bus, *target));
      ASSERT_TRUE(hasFocus(*target)) << "the focus on the button";
      const std::size_t mark = spoken.count();
      ASSERT_TRUE(views::typeKeys({kReturn}));
      EXPECT_TRUE(spoken.waitFor(mark, result.first, result.second)) << "Return pressed it";
    }

    const auto controls = test::settledControls(
        bus, app.pid(), [&](const auto& now) { return test::find(now, "push button", "Start Using Orvak"); });
    const test::Control* start = test::find(controls, "push button", "Start Using Orvak");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(test::grabFocus(bus, *start));
    ASSERT_TRUE(hasFocus(*start));
    const std::size_t mark = spoken.count();
    ASSERT_TRUE(views::typeKeys({kReturn}));
    // The focus comes to something of the main window, which a reader says, and no step of setup.
    const auto landed = spoken.waitFor(mark, Kind::focused, [](const test::Element& e) {
      return !e.name.empty() && e.description.rfind("Step ", 0) != 0;
    });
    ASSERT_TRUE(landed) << "the focus landed somewhere a reader says";
    EXPECT_TRUE(test::pollUntil(30, [&] { return showing(app.pid(), "Orvak") && !showing(app.pid(), "Welcome to Orvak"); }))
        << "setup ended in the main window, \"" << landed->name << "\" focused";
  }

  test::ChildProcess app({ORVAK_DEV, "windows", "--onboarding", "--for", "110"}, env, true);
  ASSERT_TRUE(test::pollUntil(30, [] { return views::focusWindowNamed("Welcome to Orvak"); }));
  ASSERT_TRUE(test::pollUntil(30, [&] { return showing(app.pid(), "Welcome to Orvak"); }));
  ASSERT_TRUE(views::typeKeys({kEscape}));
  EXPECT_TRUE(test::pollUntil(30, [&] { return !showing(app.pid(), "Welcome to Orvak"); })) << "Escape closed the window";
}

}  // namespace
}  // namespace orvak
