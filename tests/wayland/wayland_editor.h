// Editors on a Wayland test desktop, each with a home of its own and one short document open: a
// GTK 3 one (mousepad), as a Wayland client or through XWayland, and a GTK 4 one
// (gnome-text-editor), whose windows forward no keys to the accessibility service.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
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

// `backend`: "wayland" or "x11" (GDK_BACKEND); `text`: the document's.
WaylandEditor startEditor(const std::string& backend, const std::string& text = kEditorText);
// gnome-text-editor as a Wayland client.
WaylandEditor startGtk4Editor();
// On today's desktops (scripts/with-desktop's gnome48 and kwin6), the Debian 13 root's own
// gnome-text-editor, started inside the root with its document in the desktop's folder, which the
// root sees at the same path: its GTK 4 tells where its text lies, where Debian 12's GTK 4.8 tells
// nothing. None on other desktops.
std::optional<WaylandEditor> startRootGtk4Editor();
// Firefox as a Wayland client showing `html`, a window of 900x600 (where the compositor leaves the
// size to it), with a home and profile of its own.
WaylandEditor startWaylandFirefox(const std::string& html);

}  // namespace orvak::test
