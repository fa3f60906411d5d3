// What is known of the program in front, and the family of programs it reads as: what a header
// holding a read's program needs, without the reading profile's traits (core/page/reading_profile.h),
// so that a trait changed rebuilds only the files that read traits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvak {

enum class ProgramFamily : std::uint8_t { other, webPage, mail, documentEditor, pdfViewer, textView, terminal };

// "webPage", "documentEditor" ... for logs and dumps.
std::string_view name(ProgramFamily family);

// What is known of the program in front when its profile is chosen.
struct ProgramFacts {
  // The desktop entry id (or the window class in lower case), as platform/workspace.h gives it.
  std::optional<std::string> desktopId;
  // What the program's accessibility bridge calls its toolkit ("GTK", "Qt", "Chromium", "Gecko",
  // "VCL" ...) and the toolkit's version ("3.24.38", "6.4.2").
  std::optional<std::string> toolkit;
  std::optional<std::string> toolkitVersion;
  // The file name of the program's executable ("soffice.bin", "firefox-esr").
  std::optional<std::string> executable;
  // Entry names of the executable's folder (platform/workspace.h): a Chromium browser's or an
  // Electron program's marks.
  std::vector<std::string> frameworks;
  // The file names of the web engines' libraries the program has mapped ("libwebkit2gtk-4.1.so.0",
  // `WebEngines`): what a program shows its pages through, which may be one part of it only.
  std::vector<std::string> webEngines;
  // The address of the document shown, once a walk found one: a browser showing a PDF reads it
  // with a PDF viewer's profile.
  std::optional<std::string> url;

  bool operator==(const ProgramFacts&) const = default;
};

// The libraries of the web engines a program may show its pages through, by the start of their
// file names: the workspace looks for them among those a program mapped (platform/linux/proc_apps.h),
// and the profiles know the engine's pages by them.
namespace WebEngines {
inline constexpr std::array<std::string_view, 2> webKitGtk{"libwebkit2gtk-", "libwebkitgtk-"};
inline constexpr std::array<std::string_view, 2> qtWebEngine{"libQt5WebEngineCore.", "libQt6WebEngineCore."};
}  // namespace WebEngines

// The traits a program reads with (core/page/reading_profile.h).
struct ReadingProfile;

}  // namespace orvak
