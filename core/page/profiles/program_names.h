// Programs known by the names they show: the names browsers end their window titles with, cut
// from a page's title (core/page/page_title.h).
#pragma once

#include <array>
#include <string_view>

namespace orvak::ProgramNames {

// The browsers Linux has as their window titles end ("Page — Mozilla Firefox"), a longer name
// before the shorter one it ends with.
inline constexpr std::array<std::string_view, 11> browsersInTitles{
    "Google Chrome", "Chrome", "Mozilla Firefox", "Firefox",  "Microsoft Edge", "Brave Browser",
    "Brave",         "Opera",  "Vivaldi",         "Chromium", "Zen Browser"};

}  // namespace orvak::ProgramNames
