// Orvak's own windows as a screen reader meets them over AT-SPI, on a private desktop: every
// control names itself and carries the role of what it does (page tabs, radio buttons for one
// choice among several, check boxes for switches and filter chips, checked as their setting is),
// and the controls come in the order they are drawn; a page chosen in the sidebar is spoken.
#include <gtest/gtest.h>
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/linux/atspi_bus.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/screen_reader.h"
#include "tests/overlay_desktop/x_click.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

using test::activate;
using test::ChildProcess;
using test::Control;
using test::find;
using test::settledControls;
using test::Stop;
using test::stopsOf;

std::vector<Stop> focusStops(atspi::AtspiBus& bus, pid_t pid) {
  std::vector<Stop> stops;
  for (const auto& c : test::controlsOf(bus, pid)) {
    if (c.focusable) stops.push_back(c.stop);
  }
  return stops;
}

TEST(OwnWindows, TheVoicePageAndTheSidebarReadAsNamedControlsInTheirOrder) {
  const auto home = test::freshDir("own");
  ChildProcess app({ORVAK_DEV, "windows", "--page", "voice", "--for", "60"},
                   {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                    "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
                   true);
  atspi::AtspiBus bus;
  std::vector<Stop> stops;
  // The window registers and lays itself out a moment after it shows: two reads that agree.
  std::vector<Stop> last;
  const auto deadline = dispatch::monotonicNanos() + 30'000'000'000ULL;
  while (dispatch::monotonicNanos() < deadline) {
    stops = focusStops(bus, app.pid());
    if (!stops.empty() && stops == last) break;
    last = stops;
    dispatch::blockFor(0.5);
  }
  ASSERT_FALSE(stops.empty()) << "the window's controls were found over AT-SPI";
  for (const auto& s : stops) {
    if (s.role == "filler") continue;  // plain containers, not controls
    SCOPED_TRACE(::testing::PrintToString(s));
    EXPECT_FALSE(s.name.empty()) << "every control names itself";
    EXPECT_NE(s.role, "check box") << "nothing here is a check box";
  }
  const auto at = [&](const std::string& role, const std::string& name) {
    const auto it = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.role == role && s.name == name; });
    return it == stops.end() ? -1 : int(it - stops.begin());
  };
  // The sidebar, in its order, its current page checked.
  const std::vector<std::string> pages = {"Highlights", "Pages", "Listened", "Documents", "Account",
                                          "General", "Voice", "Pronunciation", "Help & Shortcuts"};
  int previous = -1;
  for (const auto& page : pages) {
    const int i = at("page tab", page);
    EXPECT_GT(i, previous) << page << " as a page tab, after the one above it";
    previous = i;
  }
  if (const int voice = at("page tab", "Voice"); voice >= 0) {
    EXPECT_TRUE(stops[voice].checked);
  }
  // The Voice page, top to bottom: the vendors, the speeds, the sample button.
  const int natural = at("radio button", "Natural"), onDevice = at("radio button", "On-device");
  const int slow = at("radio button", "0.8× speed"), fast = at("radio button", "2× speed");
  const int sample = at("push button", "Play a Sample");
  EXPECT_GT(natural, previous) << "the page after the sidebar";
  EXPECT_GT(onDevice, natural);
  EXPECT_GT(slow, onDevice) << "the speeds after the voices above them";
  EXPECT_GT(fast, slow);
  EXPECT_GT(sample, fast);
}

// What a screen reader needs of a control, by its role.
struct RoleRule {
  std::string role;
  bool fromSetting = false;  // checked exactly when the setting it stands for is on
  bool oneChosen = false;    // among its siblings of its role, exactly one checked
  bool stateless = false;    // says no state: a button that is checked is a switch or a choice
};
const std::vector<RoleRule> kRoleRules = {
    {"push button", false, false, true},
    {"check box", true, false, false},
    {"radio button", false, true, false},
    {"page tab", false, true, false},
};

// Plain containers that take the focus to pass it on; they are not read as controls.
bool container(const std::string& role) { return role == "filler" || role == "panel" || role == "scroll pane"; }

// Checks `controls` against the table: every control says its name, switches and chips their
// setting, and each choice group has one choice made. `settings` holds what each switch and chip
// stands for, by name.
void expectReadable(const std::vector<Control>& controls, const std::map<std::string, bool>& settings) {
  std::map<std::pair<std::string, std::string>, int> chosen;  // (role, parent) -> checked ones
  for (const auto& c : controls) {
    SCOPED_TRACE(::testing::PrintToString(c.stop));
    if (container(c.stop.role)) continue;
    EXPECT_FALSE(c.stop.name.empty()) << "every control names itself";
    const auto rule = std::find_if(kRoleRules.begin(), kRoleRules.end(), [&](const RoleRule& r) { return r.role == c.stop.role; });
    if (rule == kRoleRules.end()) continue;
    if (rule->stateless) {
      EXPECT_FALSE(c.stop.checked) << "a push button's state is read without it";
    }
    if (rule->fromSetting) {
      const auto setting = settings.find(c.stop.name);
      if (setting == settings.end()) {
        ADD_FAILURE() << "a switch or chip the test knows no setting for";
      } else {
        EXPECT_EQ(c.stop.checked, setting->second) << "checked as its setting is";
      }
    }
    if (rule->oneChosen) chosen[{c.stop.role, c.parent}] += c.stop.checked ? 1 : 0;
  }
  for (const auto& [group, checked] : chosen) {
    EXPECT_EQ(checked, 1) << "one choice made among the " << group.first << "s below " << group.second;
  }
}

// Runs the workbench with `args` in `env` and waits, bounded, for it to end.
void runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ChildProcess run(args, env);
  while (run.readLine(30)) {
  }
}

TEST(OwnWindows, EveryControlOfEveryWindowSaysItsNameRoleAndState) {
  const auto home = test::freshDir("roles");
  const std::vector<std::string> env = {
      "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
  // Some settings away from their defaults, so that a state stuck at either value shows; a
  // library with notes in it, so that the highlights show their filter chips.
  const std::map<std::string, std::string> stored = {
      {"sound", "false"}, {"focusMode", "true"}, {"rememberListening", "false"}, {"launchAtLogin", "false"}};
  for (const auto& [key, value] : stored) runToEnd({ORVAK_DEV, "defaults", "write", key, "-bool", value}, env);
  runToEnd({ORVAK_DEV, "defaults", "write", "appearance", "-string", "dark"}, env);
  runToEnd({ORVAK_DEV, "library", "sample", std::string(ORVAK_SOURCE_DIR) + "/resources/samples/library.json"}, env);
  const std::map<std::string, bool> settings = {
      {"Highlight as it reads", true}, {"Follow each word", true}, {"Focus mode", true},
      {"Listen without holding the key", false}, {"Sounds", false}, {"Show Orvak in the task bar", true},
      {"Open at login", false}, {"Open Orvak at login", false}, {"Remember what I listen to", false},
      // The library's filter chips: the filter shown is the first.
      {"All", true}, {"With your words", false}, {"This week", false}};

  atspi::AtspiBus bus;
  {
    SCOPED_TRACE("the main window and the first-run window");
    ChildProcess app({ORVAK_DEV, "windows", "--page", "library", "--onboarding", "--for", "90"}, env, true);
    auto controls = settledControls(bus, app.pid(), [](const auto& c) { return find(c, "page tab", "General"); });
    ASSERT_FALSE(controls.empty()) << "the windows' controls were found over AT-SPI";
    std::vector<std::string> tabs;
    for (const auto& c : controls) {
      if (c.stop.role == "page tab") tabs.push_back(c.stop.name);
    }
    EXPECT_GE(tabs.size(), 9u) << "the sidebar's pages";
    for (const auto& tab : tabs) {
      SCOPED_TRACE("page " + tab);
      if (const Control* c = find(controls, "page tab", tab)) {
        EXPECT_TRUE(activate(bus, *c)) << tab;
      }
      controls = settledControls(bus, app.pid(), [&](const auto& now) {
        const Control* t = find(now, "page tab", tab);
        return t && t->stop.checked;
      });
      ASSERT_FALSE(controls.empty()) << "the page showed, its tab checked";
      expectReadable(controls, settings);
      if (tab == "General") {
        // The appearance is one choice of three, the stored one made.
        for (const char* choice : {"Light", "Dark", "Match System"}) {
          const Control* c = find(controls, "radio button", choice);
          EXPECT_TRUE(c && c->stop.checked == (std::string(choice) == "Dark")) << choice;
        }
      }
    }

    {
      SCOPED_TRACE("the first-run window, step by step");
      // Forward through its steps as a screen reader user would, passing over what would ask
      // the desktop for more (the microphone, the key test), up to the last step.
      int steps = 0;
      for (; steps < 8 && !find(controls, "push button", "Start Using Orvak"); ++steps) {
        const Control* forward = nullptr;
        for (const char* name : {"Skip for Now", "Skip", "Get Started", "Continue"}) {
          if ((forward = find(controls, "push button", name))) break;
        }
        ASSERT_NE(forward, nullptr) << "a way forward on step " << steps;
        const auto before = stopsOf(controls);
        EXPECT_TRUE(activate(bus, *forward));
        controls = settledControls(bus, app.pid(), [&](const auto& now) { return stopsOf(now) != before; });
        ASSERT_FALSE(controls.empty()) << "the next step showed";
        expectReadable(controls, settings);
      }
      EXPECT_GE(steps, 3) << "the steps walked";
      EXPECT_NE(find(controls, "check box", "Open Orvak at login"), nullptr) << "the last step's switch";
    }

    SCOPED_TRACE("a switch turned by a screen reader");
    const Control* general = find(controls, "page tab", "General");
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(activate(bus, *general));
    controls = settledControls(bus, app.pid(), [](const auto& now) { return find(now, "check box", "Sounds"); });
    const Control* sounds = find(controls, "check box", "Sounds");
    ASSERT_NE(sounds, nullptr);
    EXPECT_TRUE(activate(bus, *sounds));
    controls = settledControls(bus, app.pid(), [](const auto& now) {
      const Control* c = find(now, "check box", "Sounds");
      return c && c->stop.checked;
    });
    EXPECT_FALSE(controls.empty()) << "the switch reads as checked once turned on";
  }
  {
    SCOPED_TRACE("the pill, paused");
    ChildProcess pill({ORVAK_DEV, "pill", "demo", "paused"}, env, true);
    const auto controls = settledControls(bus, pill.pid(), [](const auto& c) {
      return std::count_if(c.begin(), c.end(), [](const Control& x) { return x.stop.role == "push button"; }) >= 4;
    });
    ASSERT_FALSE(controls.empty()) << "the pill's buttons were found over AT-SPI";
    expectReadable(controls, settings);
  }
}

// Choosing a page in the sidebar leaves the focus on its tab: the page that came is spoken, within
// a second of the choice, however long the page then takes to build. On the
// Listened page a screen reader meets each row's buttons by their row, and the drop-down list by
// what it keeps rather than by its value.
TEST(OwnWindows, APageChosenInTheSidebarIsSpokenAndTheListenedRowsButtonsSayTheirRow) {
  const auto home = test::freshDir("pages");
  const std::vector<std::string> env = {
      "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
  runToEnd({ORVAK_DEV, "library", "sample", std::string(ORVAK_SOURCE_DIR) + "/resources/samples/library.json"}, env);
  atspi::AtspiBus bus;
  // Listening before the program starts: it asks then which events anyone wants.
  test::SpokenEvents spoken(bus);
  ASSERT_TRUE(spoken.listening());
  ChildProcess app({ORVAK_DEV, "windows", "--page", "library", "--for", "90"}, env, true);
  auto controls = settledControls(bus, app.pid(), [](const auto& now) { return find(now, "page tab", "Listened"); });
  ASSERT_FALSE(controls.empty()) << "the main window's controls were found over AT-SPI";

  for (const std::string page : {"Listened", "General", "Help & Shortcuts"}) {
    SCOPED_TRACE(page);
    const Control* tab = find(controls, "page tab", page);
    ASSERT_NE(tab, nullptr);
    const std::size_t mark = spoken.count();
    const std::uint64_t cause = dispatch::monotonicNanos();
    ASSERT_TRUE(activate(bus, *tab));
    EXPECT_TRUE(spoken.waitForSoon(mark, cause, test::SpokenEvents::Event::Kind::shown, [&](const test::Element& e) {
      return e.role == "notification" && e.name == page + " page";
    })) << "\"" << page << " page\" spoken at once";
    controls = settledControls(bus, app.pid(), [&](const auto& now) {
      const Control* t = find(now, "page tab", page);
      return t && t->stop.checked;
    });
    ASSERT_FALSE(controls.empty()) << "the page showed, its tab checked";
    if (page != "Listened") continue;
    int rowButtons = 0;
    for (const auto& c : controls) {
      for (const std::string action : {"Resume", "Ask about it", "Open again"}) {
        if (c.stop.role != "push button" || !c.stop.name.starts_with(action)) continue;
        ++rowButtons;
        EXPECT_GT(c.stop.name.size(), action.size() + 2) << c.stop.name;
        EXPECT_EQ(c.stop.name.substr(action.size(), 2), ": ") << c.stop.name << ": the row's title after the action";
      }
    }
    EXPECT_GE(rowButtons, 2) << "the sample's rows and their buttons";
    EXPECT_NE(find(controls, "combo box", "Keep page text for"), nullptr) << ::testing::PrintToString(stopsOf(controls));
  }
}

// Return presses the push button that has the focus, as Space does, in the main window: a page's
// button that opens a dialog ("Add an App…") and the dialog's own button ("Cancel"), where Return
// used to go up to the window and press nothing.
TEST(OwnWindows, ReturnPressesTheFocusedButtonOfTheMainWindowAndItsDialogs) {
  constexpr unsigned kReturn = 36;
  const auto home = test::freshDir("main-return");
  const std::vector<std::string> env = {
      "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
  atspi::AtspiBus bus;
  ChildProcess app({ORVAK_DEV, "windows", "--page", "general", "--for", "90"}, env, true);
  const auto showing = [&](const std::string& title) {
    for (const auto& w : test::windowsOf(bus, app.pid())) {
      if (w.name == title && w.showing) return true;
    }
    return false;
  };
  // Return on the button `name` (of the window in front, which the test desktop's missing window
  // manager leaves to the test to focus); whether `done` then came true.
  const auto returnOn = [&](const char* window, const std::string& name, const std::function<bool()>& done) {
    if (!test::pollUntil(30, [&] { return views::focusWindowNamed(window); })) {
      return ::testing::AssertionFailure() << "no window " << window;
    }
    // The page may still lay itself out anew as it settles: the button as it is now, each try.
    const bool focused = test::pollUntil(30, [&] {
      const auto controls = test::controlsOf(bus, app.pid());
      const Control* button = find(controls, "push button", name);
      if (button == nullptr || !test::grabFocus(bus, *button)) return false;
      const auto now = test::describe(bus, button->ref);
      return now && now->focused;
    });
    if (!focused) return ::testing::AssertionFailure() << name << " took no focus";
    if (!views::typeKeys({kReturn})) return ::testing::AssertionFailure() << "no key typed";
    if (!test::pollUntil(30, done)) return ::testing::AssertionFailure() << "Return on " << name << " did nothing";
    return ::testing::AssertionSuccess();
  };

  EXPECT_TRUE(returnOn("Orvak", "Add an App\u2026", [&] { return showing("Add an App"); }));
  EXPECT_TRUE(returnOn("Add an App", "Cancel", [&] { return !showing("Add an App"); }));
}

}  // namespace
}  // namespace orvak
