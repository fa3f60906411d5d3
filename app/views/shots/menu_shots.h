// The status menu's pictures for review: the icon in its three states (`--phase` for a read),
// the header and the whole menu, reading and idle.
#pragma once

#include <vector>

#include "app/menu/menu_model.h"
#include "app/views/shots/shots.h"

namespace orvak::views::menu {

std::vector<Shot> menuShots();

// The sample state the pictures and `orvak-dev menu` show: access granted, voice commands on, an
// Inworld key, the library open; `reading` or `paused` at sentence 14 of 52 of "The quiet history
// of maps" in Firefox.
orvak::menu::Snapshot sampleSnapshot(bool reading, bool paused);

}  // namespace orvak::views::menu
