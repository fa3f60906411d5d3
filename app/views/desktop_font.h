// The desktop's font size, which Orvak's own text follows: a user who set a larger font ("Sans 18")
// reads Orvak's windows at that size too. Read from GNOME's "font-name" through the settings
// portal, else from the X settings' "Gtk/FontName" (Xfce, MATE, Cinnamon, and GNOME's own X
// settings daemon). Scale and DPI are Qt's to follow; this is the font size alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvak::views {

// The size the look's text is designed at, as desktops name their default ("Cantarell 11").
inline constexpr double kUsualFontPoints = 11;
// The largest scale followed: the fixed windows scroll their pages, but a capsule button does not
// grow without end.
inline constexpr double kLargestTextScale = 2.5;

// The text string `name` holds in an _XSETTINGS_SETTINGS property's bytes; none when it is absent,
// not a string, or the bytes end early (they come from another program: every length is checked).
std::optional<std::string> xsettingsString(std::string_view blob, std::string_view name);
// The size in points a font name gives: "Sans 18", "Cantarell Bold 11", "Noto Sans, 10.5"; none
// without one.
std::optional<double> fontPoints(std::string_view fontName);
// The text scale for a desktop font of `points`: 1 at the usual size and below, growing with it
// above, at most kLargestTextScale.
double textScaleFor(double points);

// The desktop's font name now: the portal's, else the X settings'; none when neither answers.
// Needs a QGuiApplication; main thread.
std::optional<std::string> readDesktopFontName();
// look::setTextScale from the desktop's font, when it names one.
void followDesktopFontSize();

}  // namespace orvak::views
