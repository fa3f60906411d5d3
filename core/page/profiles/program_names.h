// Programs known by the names they show or run under: the names browsers end their window titles
// with, cut from a page's title (core/page/page_title.h); the programs that record during calls,
// whose recording pauses a read (app/audio/audio_route.h).
#pragma once

#include <array>
#include <string_view>

namespace orvak::ProgramNames {

// Browsers as their window titles end ("Page — Mozilla Firefox"), a longer name before the
// shorter one it ends with.
inline constexpr std::array<std::string_view, 15> browsersInTitles{
    "Google Chrome", "Chrome",   "Safari",   "Mozilla Firefox", "Firefox",     "Microsoft Edge", "Arc",       "Brave Browser",
    "Brave",         "Opera",    "Vivaldi",  "Chromium",        "Orion",       "Zen Browser",    "DuckDuckGo"};

// A program that records during calls (or a browser that may be in one), by the prefix of its
// lower-cased binary or application name (spaces read as dashes), with the name shown to the user.
struct Recorder {
  std::string_view prefix;
  std::string_view displayName;
};

// Call and meeting programs first, then browsers.
inline constexpr std::array<Recorder, 30> recorders{{
    {"zoom", "Zoom"},
    {"teams", "Microsoft Teams"},
    {"ms-teams", "Microsoft Teams"},
    {"microsoft-teams", "Microsoft Teams"},
    {"slack", "Slack"},
    {"discord", "Discord"},
    {"skype", "Skype"},
    {"webex", "Webex"},
    {"ciscocollabhost", "Webex"},
    {"telegram", "Telegram"},
    {"whatsapp", "WhatsApp"},
    {"signal", "Signal"},
    {"element-desktop", "Element"},
    {"jitsi", "Jitsi Meet"},
    {"mumble", "Mumble"},
    {"gnome-calls", "Calls"},
    {"linphone", "Linphone"},
    {"ringcentral", "RingCentral"},
    {"bluejeans", "BlueJeans"},
    {"firefox", "Firefox"},
    {"chrome", "Google Chrome"},
    {"google-chrome", "Google Chrome"},
    {"chromium", "Chromium"},
    {"brave", "Brave"},
    {"msedge", "Microsoft Edge"},
    {"microsoft-edge", "Microsoft Edge"},
    {"opera", "Opera"},
    {"vivaldi", "Vivaldi"},
    {"epiphany", "Web"},
    {"librewolf", "LibreWolf"},
}};

}  // namespace orvak::ProgramNames
