// The key codes the program names: X11 key codes (the kernel's evdev numbers plus 8), the numbering
// every X server on a PC keyboard reports, so the X11 backend passes codes through untouched and
// the simulated desktop speaks the same numbers. Each was checked against the XKB keymap an Xvfb
// serves (`xkbcomp -xkb $DISPLAY`) and /usr/share/X11/xkb/keycodes/evdev; the symbol name in each
// comment is that file's.
//
// These are physical keys: Right Alt is 108 whatever symbol the layout gives it (AltGr on many).
// The settings file keeps the chosen key in an older numbering; app/prefs.cpp converts it there.
#pragma once

#include <cstdint>

namespace orvak::platform {

inline constexpr std::uint16_t kLeftControl = 37;    // <LCTL> Control_L
inline constexpr std::uint16_t kLeftShift = 50;      // <LFSH> Shift_L
inline constexpr std::uint16_t kRightShift = 62;     // <RTSH> Shift_R
inline constexpr std::uint16_t kLeftAlt = 64;        // <LALT> Alt_L
inline constexpr std::uint16_t kCapsLock = 66;       // <CAPS> Caps_Lock
inline constexpr std::uint16_t kRightControl = 105;  // <RCTL> Control_R
inline constexpr std::uint16_t kRightAlt = 108;      // <RALT> Alt_R, ISO_Level3_Shift on many layouts
inline constexpr std::uint16_t kLeftSuper = 133;     // <LWIN> Super_L
inline constexpr std::uint16_t kRightSuper = 134;    // <RWIN> Super_R

// Letter keys by their place on a US layout.
inline constexpr std::uint16_t kA = 38;  // <AC01> a
inline constexpr std::uint16_t kH = 43;  // <AC06> h
inline constexpr std::uint16_t kB = 56;  // <AB05> b

// The key that turns a page.
inline constexpr std::uint16_t kPageDown = 117;  // <PGDN> Next

}  // namespace orvak::platform
