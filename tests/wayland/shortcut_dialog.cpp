/*
 * Accepts GNOME's shortcut dialog as a user would. It finds the dialog's process by scanning
 * command lines under /proc, then searches that application's accessibility tree depth-first for a
 * button titled "Add" and presses it. buttonIn checks each node's role and title before it
 * descends, and stops after the given number of levels.
 */
#include "tests/wayland/shortcut_dialog.h"

#include <filesystem>

#include "core/base/read_file.h"
#include "core/page/role.h"
#include "platform/linux/atspi_desktop.h"

namespace orvak::test {
namespace {

// The button titled `title` in `element`'s tree, looked for `depth` levels down.
std::optional<ax::Element> buttonIn(const ax::Element& element, const std::string& title, int depth) {
  const auto role = element.attribute(ax::attr::role);
  const auto* r = role.ok() ? role.value.as<Role>() : nullptr;
  const auto name = element.attribute(ax::attr::title);
  const auto* n = name.ok() ? name.value.as<std::string>() : nullptr;
  // A node matches only when both its role and its title read back. A failed attribute just means
  // no match here.
  if (r && *r == Role::button && n && *n == title) return element;
  // At depth 0 the node itself is still checked, so the 16 passed below reaches the application
  // and 16 levels beneath it.
  if (depth == 0) return std::nullopt;
  const auto children = element.attribute(ax::attr::children);
  const auto* list = children.ok() ? children.value.as<ax::ElementList>() : nullptr;
  if (!list) return std::nullopt;
  for (const auto& child : *list) {
    if (auto found = buttonIn(child, title, depth - 1)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<pid_t> processRunning(const std::string& part) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while its command line is read: it then holds nothing.
    const std::string line = readWholeFile(entry.path() / "cmdline").value_or("");
    // The first entry in the iterator's order whose command line holds `part` anywhere wins.
    if (line.find(part) != std::string::npos) return static_cast<pid_t>(std::stoi(name));
  }
  return std::nullopt;
}

bool acceptedTheShortcutDialog(atspi::AtspiDesktop& ax) {
  const auto dialog = processRunning("global-shortcuts-provider");
  if (!dialog) return false;
  const auto add = buttonIn(ax.application(*dialog), "Add", 16);
  // False when no dialog runs, no "Add" button lies within reach, or the press fails.
  return add && add->performAction(ax::action::press) == ax::Error::success;
}

}  // namespace orvak::test
