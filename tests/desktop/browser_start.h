// Starting Debian's browsers the way the desktop tests and the benchmarks need them: a profile of
// their own, accessibility on, no first-run pages in front of the page asked for.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/child_process.h"

namespace orvak::test {

// Chromium with the profile folder `profile`, its renderer's accessibility on, showing `url`.
std::unique_ptr<ChildProcess> startChromiumIn(const std::filesystem::path& profile, const std::string& url,
                                              std::vector<std::string> extra = {});
// Firefox ESR with the profile folder `profile` (made to show no first-run page), showing `url`;
// `prefs`, more lines of the profile's user.js; `moreTabs`, addresses opened in tabs after it.
std::unique_ptr<ChildProcess> startFirefoxIn(const std::filesystem::path& profile, const std::string& url,
                                             const std::string& prefs = {},
                                             const std::vector<std::string>& moreTabs = {});

// GNOME Web (WebKitGTK) with the profile folder `profile`, showing `url`.
std::unique_ptr<ChildProcess> startGnomeWebIn(const std::filesystem::path& profile, const std::string& url);

}  // namespace orvak::test
