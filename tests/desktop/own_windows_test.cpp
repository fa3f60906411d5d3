// Orvak's own main window as a screen reader meets it over AT-SPI, on a private desktop: the
// sidebar's pages and the Voice page's controls each name themselves, carry the role of what they
// do (page tabs, radio buttons for one choice among several, a named search field), and come in
// the order they are drawn.
#include <gtest/gtest.h>
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/linux/atspi_bus.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

using test::ChildProcess;

struct Stop {
  std::string role;
  std::string name;
  bool checked = false;
  bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << s.role << " \"" << s.name << "\"" << (s.checked ? " (checked)" : "");
}

bool has(std::uint64_t states, AtspiStateType s) { return (states >> static_cast<unsigned>(s)) & 1u; }

// Every object that takes the keyboard's focus and is on screen, in the tree's order (the order a
// screen reader reads them), below the application of `pid`.
std::vector<Stop> focusStops(atspi::AtspiBus& bus, pid_t pid) {
  const double timeout = 3;
  for (const auto& app : bus.applications(timeout)) {
    if (bus.pidOf(app.bus, timeout) != pid) continue;
    std::vector<Stop> stops;
    std::vector<dbus::ObjectRef> todo{app};
    std::size_t seen = 0;
    while (!todo.empty() && ++seen < 4000) {
      const dbus::ObjectRef o = todo.back();
      todo.pop_back();
      const auto states = atspi::stateBits(bus.call({o.bus, o.path, atspi::kAccessible, "GetState", {}, {}}, timeout).first());
      if (!has(states, ATSPI_STATE_SHOWING) && o.path != app.path) continue;
      if (has(states, ATSPI_STATE_FOCUSABLE)) {
        const auto role = bus.call({o.bus, o.path, atspi::kAccessible, "GetRoleName", {}, {}}, timeout);
        const auto name = bus.call({o.bus, o.path, atspi::kProperties, "Get", {atspi::kAccessible, "Name"}, {}}, timeout);
        stops.push_back({role.first().text() ? *role.first().text() : "?", name.first().text() ? *name.first().text() : "",
                         has(states, ATSPI_STATE_CHECKED)});
      }
      const auto children = bus.call({o.bus, o.path, atspi::kAccessible, "GetChildren", {}, {}}, timeout);
      if (const auto* list = children.first().list()) {
        // Reversed onto the stack, so the first child is read first.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
          if (const auto* child = it->object(); child && child->path != atspi::kNullPath) todo.push_back(*child);
        }
      }
    }
    return stops;
  }
  return {};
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

}  // namespace
}  // namespace orvak
