// Programs the profiles know by identifier, as the workspace names them (platform/workspace.h):
// by the desktop entry id, which Flatpak programs share with their application id, or by the
// window class in lower case when no entry is found. Matched through `AppIds::isOneOf` alone,
// which takes any letter case and the ".desktop" ending.
#pragma once

#include <array>
#include <string_view>

#include "core/page/app_ids.h"

namespace orvak::AppIds {

// Browsers built on Chromium. The capture knows them by the marks of their executable's folder
// too; a sandboxed browser's folder cannot be seen from outside (Flatpak, Snap).
inline constexpr std::array<std::string_view, 14> chromiumBrowsers = {
    "chromium", "chromium-browser", "org.chromium.Chromium", "google-chrome", "google-chrome-stable",
    "google-chrome-beta", "brave-browser", "microsoft-edge", "microsoft-edge-stable", "com.microsoft.Edge",
    "vivaldi-stable", "com.vivaldi.Vivaldi", "io.github.ungoogled_software.ungoogled_chromium",
    "ungoogled-chromium"};

// Browsers built on WebKit, whose pages the capture waits on for 200 characters of text.
inline constexpr std::array<std::string_view, 3> webkitBrowsers = {"org.gnome.Epiphany", "epiphany",
                                                                   "epiphany-browser"};

// Browsers built on Gecko. (The Flatpak id of Firefox is its reverse domain name.)
inline constexpr std::array<std::string_view, 5> geckoBrowsers = {
    "org.mozilla.firefox", "firefox", "firefox-esr", "librewolf", "io.gitlab.librewolf-community"};

inline constexpr std::array<std::string_view, 11> pdfViewers = {
    "org.gnome.Evince", "evince", "org.kde.okular", "okular", "org.gnome.Papers", "papers", "xreader", "atril",
    "qpdfview", "org.pwmt.zathura", "zathura"};

inline constexpr std::array<std::string_view, 11> mailClients = {
    "org.mozilla.Thunderbird", "thunderbird", "org.gnome.Evolution", "evolution", "org.kde.kmail2", "kmail2",
    "kmail", "org.gnome.Geary", "geary", "claws-mail", "sylpheed"};

}  // namespace orvak::AppIds
