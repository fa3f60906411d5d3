// Hearing that a system tray came, instead of looking for one again and again: the
// StatusNotifierWatcher's name gaining an owner on the session bus, and an XEmbed tray taking
// its selection (it says so to every client with a MANAGER message on the root window).
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace orvak::views::menu {

// Whether an XEmbed tray holds the screen's "_NET_SYSTEM_TRAY_S<screen>" selection now.
bool xembedTray();

// Calls `appeared` on the main thread whenever a tray of either kind may have come, for as long
// as the returned object lives; none when neither the session bus nor an X server is there to
// tell.
std::unique_ptr<QObject> watchTrays(std::function<void()> appeared);

}  // namespace orvak::views::menu
