// Bringing one of our windows in front when the user asked for it through another program: a
// second start from the menu, a terminal or a link. The window manager decides; it lets a window
// take the focus when the request carries the moment the user asked, which the launcher hands the
// program it starts (DESKTOP_STARTUP_ID on X11, "..._TIME<server time>"; XDG_ACTIVATION_TOKEN
// on Wayland).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace orvak::look {

// The launcher's token of the start that asked, for the next bringForward; none forgets it.
void setActivationToken(std::optional<std::string> token);

// The X server time inside a startup id ("host;1234-0_TIME5678" gives 5678); none when it holds
// none.
std::optional<std::uint32_t> startupTime(const std::string& startupId);

// Shows `window` out of its minimised state, raises it and asks the window manager to give it
// the focus (on X11 as a program does, with the token's time when one was handed over). Uses the
// token, once.
void bringForward(QWidget& window);

}  // namespace orvak::look
