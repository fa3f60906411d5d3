/*
 * Turns settings state into what the settings pages show, and applies changes to the never-read
 * list. The caption functions build their text from the arguments they are given. frame takes only
 * the page's headline from MainModel::info. The never-read functions read the list from Prefs,
 * change a copy and store it back.
 */
#include "app/settings_pages/general_settings.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/hotkey/modifier_tap.h"
#include "app/prefs.h"
#include "core/base/paths.h"
#include "core/text/text.h"
#include "platform/desktop_entries.h"

namespace orvak::GeneralSettings {

namespace fs = std::filesystem;
using P = MainModel::Page;

Frame frame(MainModel::Page page) {
  const auto& h = MainModel::info(page).headline;
  // Every page shares the headline text and optional emphasis from its MainModel info, and the
  // emphasis is copied into the frame's glow. Only the eyebrow and the content vary by page.
  auto from = [&](const char* eyebrow, Content content) {
    return Frame{eyebrow, std::string(h.text),
                 h.emphasis ? std::optional<std::string>(std::string(*h.emphasis)) : std::nullopt, content};
  };
  switch (page) {
    case P::account:
      return from("Account", Content::account);
    case P::general:
      return from("Settings", Content::general);
    case P::voice:
      return from("Settings", Content::voice);
    case P::pronunciation:
      return from("Settings", Content::pronunciation);
    case P::keys:
      return from("Settings", Content::keys);
    case P::advanced:
      return from("Settings", Content::advanced);
    case P::help:
      return from("Help", Content::help);
    // The library-side pages fall through to the fixed frame below, as does any value outside the
    // enumeration.
    case P::library:
    case P::pages:
    case P::listened:
    case P::documents:
      break;
  }
  return Frame{"Orvak", "Library", std::nullopt, Content::general};
}

std::string listenCaption(bool alwaysOn, std::uint16_t hotkeyCode) {
  if (alwaysOn) return "Best in a quiet room. Speech nearby (TV, people, a call) pauses reading.";
  // The key's name comes from the modifier choice that matches the hotkey code.
  return "Off. Hold " + ModifierTap::Choice::with(hotkeyCode).name + " and speak.";
}

std::string loginCaption(bool canRegister) {
  return canRegister ? "So the key always works." : "Takes effect once Orvak is installed.";
}

std::string capturesCaption(const fs::path& captures, const fs::path& home) {
  return "Includes the screen text. For improving the reading rules. Stays in " +
         OrvakPaths::shownFromHome(captures, home) + " on this computer.";
}

std::string lastReadCaption(const std::optional<ReadTiming>& last) {
  if (!last || !last->firstAudioSampleMs) return "Nothing read yet";
  const double ms = *last->firstAudioSampleMs;
  // A whole-millisecond count of anything else would be undefined.
  if (!std::isfinite(ms) || ms < 0 || ms >= 1e15) return "Nothing read yet";
  // The cast truncates toward zero, so 412.9 ms reads as "First sound after 412 ms", followed by
  // the engine's name.
  return "First sound after " + std::to_string(static_cast<long long>(ms)) + " ms · " + last->engine;
}

std::string micText(platform::MicAccess access) {
  switch (access) {
    case platform::MicAccess::granted:
      return "On";
    case platform::MicAccess::denied:
      return "Off";
    case platform::MicAccess::notAsked:
      break;
  }
  // Reached for notAsked, and for any value outside the enumeration.
  return "Not asked";
}

bool showsOpenSetup(bool accessibility, platform::MicAccess mic) {
  // The setup button shows while either permission is missing. A microphone that was never asked
  // counts the same as a denied one.
  return !accessibility || mic != platform::MicAccess::granted;
}

std::string displayName(const std::string& appId) {
  if (const auto entry = platform::findDesktopEntry(appId, "", "")) return entry->name;
  // Without a desktop entry for the id, the raw id is shown.
  return appId;
}

void removeNeverRead(Prefs& prefs, const std::string& appId) {
  auto list = prefs.neverReadApps();
  list.erase(std::remove(list.begin(), list.end(), appId), list.end());
  // Stores even when appId was absent, leaving the list unchanged.
  prefs.setNeverReadApps(std::move(list));
}

std::vector<std::string> addNeverRead(Prefs& prefs, const std::vector<std::string>& chosen) {
  std::vector<std::string> added;
  for (const auto& id : chosen) {
    if (id.empty()) continue;
    // Read again on each pass, so an id repeated in chosen is already listed after its first
    // store: {"a","a"} adds "a" once.
    const auto& list = prefs.neverReadApps();
    if (std::find(list.begin(), list.end(), id) != list.end()) continue;
    auto next = list;
    next.push_back(id);
    prefs.setNeverReadApps(std::move(next));
    added.push_back(id);
  }
  return added;
}

std::vector<platform::InstalledApplication> matchingApps(const std::vector<platform::InstalledApplication>& apps,
                                                         std::string_view query) {
  // The query is trimmed first, so "  web " matches an application whose generic name is "Web
  // Browser".
  const std::string_view q = text::trim(query);
  if (q.empty()) return apps;
  std::vector<platform::InstalledApplication> out;
  for (const auto& app : apps) {
    if (text::containsIgnoringCase(app.name, q) || text::containsIgnoringCase(app.genericName, q) ||
        text::containsIgnoringCase(app.id, q)) {
      out.push_back(app);
    }
  }
  return out;
}

}  // namespace orvak::GeneralSettings
