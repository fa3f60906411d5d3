/*
 * Filters and labels the natural voice catalogue for the picker. ICU handles case mapping,
 * word-wise capitalisation and language names, in the default locale. accents builds the menu's
 * capitalised entries, and items lowercases the chosen one again to compare it with the
 * catalogue's raw accents.
 */
#include "app/settings_pages/voice_picker_model.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "core/text/text.h"

namespace orvak::VoicePickerModel {
namespace {

bool speaksEnglish(const VoiceCatalogItem& v) {
  // Only an exact "en" entry counts; a tag such as "en-GB" does not.
  return std::find(v.languages.begin(), v.languages.end(), "en") != v.languages.end();
}

std::string lowerCased(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getDefault()).toUTF8String(out);
  return out;
}

}  // namespace

std::string capitalised(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  // If the word break iterator cannot be made, the text comes back unchanged.
  if (U_SUCCESS(status)) s.toTitle(words.get(), icu::Locale::getDefault());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::vector<VoiceCatalogItem> items(const VoiceCatalogList& list, const Filters& f) {
  std::vector<VoiceCatalogItem> out;
  // The menu offers "British" from accents; lowercasing gives "british" to match the voice's
  // stored accent.
  const std::string accent = f.accent == kAnyAccent ? std::string() : lowerCased(f.accent);
  for (const auto& v : list.voices) {
    if (!f.query.empty() && !text::containsIgnoringCase(v.name + " " + v.description + " " + v.accent, f.query))
      continue;
    // Women requires "female"; any other choice besides Anyone requires "male".
    if (f.who != kAnyone && v.gender != (f.who == kWomen ? "female" : "male")) continue;
    if (f.accent != kAnyAccent && v.accent != accent) continue;
    if (!f.showAll && !speaksEnglish(v)) continue;
    out.push_back(v);
  }
  return out;
}

std::vector<std::string> accents(const VoiceCatalogList& list) {
  std::vector<std::string> raw;
  for (const auto& v : list.voices) {
    if (speaksEnglish(v) && !v.accent.empty()) raw.push_back(v.accent);
  }
  std::sort(raw.begin(), raw.end());
  // unique only drops adjacent duplicates, hence the sort first. Capitalising comes after, so the
  // menu follows the raw accents' order.
  raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
  std::vector<std::string> out;
  for (const auto& a : raw) out.push_back(capitalised(a));
  return out;
}

std::optional<std::string> tag(const VoiceCatalogItem& v) {
  if (!v.languages.empty() && !speaksEnglish(v)) {
    const std::string& code = v.languages.front();
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
    std::string out;
    name.toUTF8String(out);
    // A code that ICU gives no name for is shown as the code itself.
    return out.empty() ? code : out;
  }
  if (!v.accent.empty() && v.accent != "american") return capitalised(v.accent);
  return std::nullopt;
}

std::string previewIcon(const std::string& id, const std::optional<std::string>& playing,
                        const std::optional<std::string>& loadingPreview) {
  // Playing is checked first, so a row that is both playing and loading shows stop.
  if (playing == id) return "stop-solid";
  if (loadingPreview == id) return "ellipsis";
  return "play-solid";
}

}  // namespace orvak::VoicePickerModel
