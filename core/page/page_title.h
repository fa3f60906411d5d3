// The short document title shown and stored wherever a page is named, cleaned from the window
// title: without the browser's or application's name, the site's name, e-mail addresses and the
// separator debris window titles carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvak::PageTitle {

// The most of a window title kept wherever it becomes a key, a record or a log line, in bytes.
inline constexpr std::size_t kMaxTitleBytes = 400;
// `title` when it fits in kMaxTitleBytes; else cut after its last whole character that leaves room
// for a closing "…", which says it was cut.
std::string bounded(std::string_view title);

// Never empty: falls back to `app`, then to "Untitled". `app` may be empty; `url` is the page
// address as text, used to recognise a trailing site name.
std::string clean(std::string_view title, std::string_view app, const std::optional<std::string>& url);

}  // namespace orvak::PageTitle
