// Where the desktop portal's interfaces live on the session bus.
#pragma once

namespace orvak::shell::portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";

}  // namespace orvak::shell::portal
