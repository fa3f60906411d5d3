// A GTK 3 editor (mousepad) on a Wayland test desktop, as a Wayland client or through XWayland,
// with a home of its own and one short document open.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/desktop/child_process.h"

namespace orvak::test {

inline const std::string kEditorText =
    "The ferry leaves at noon from the stone pier.\n\nIt crosses the bay in forty minutes when the wind is calm.\n";

struct WaylandEditor {
  std::filesystem::path home;
  std::unique_ptr<ChildProcess> process;
  pid_t pid() const { return process->pid(); }
};

// `backend`: "wayland" or "x11" (GDK_BACKEND).
WaylandEditor startEditor(const std::string& backend);

}  // namespace orvak::test
