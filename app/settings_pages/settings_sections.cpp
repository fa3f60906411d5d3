/*
 * Holds the small rules behind the Account, Pronunciation and Keys pages. The pronunciation
 * functions read the rules from Prefs, change a copy and store it back.
 */
#include "app/settings_pages/settings_sections.h"

#include <algorithm>

#include "app/prefs.h"
#include "core/text/text.h"
#include "speech/secrets.h"

namespace orvak {

namespace AccountState {

bool signedIn(bool hasToken, bool hasInfo) { return hasToken && hasInfo; }

// Only the presence of '@' counts: "a@" passes, and text without one does not.
bool canSend(const std::string& address) { return address.find('@') != std::string::npos; }

}  // namespace AccountState

namespace PronunciationRules {

std::string trimmed(const std::string& s) { return std::string(text::trim(s, text::TrimSet::whitespaces)); }

bool valid(const std::string& written, const std::string& spoken) {
  return !trimmed(written).empty() && !trimmed(spoken).empty();
}

// Spaces alone, no-break ones too, say nothing: there is nothing to hear in them.
bool canHear(const std::string& written, const std::string& spoken) {
  return !trimmed(written).empty() || !trimmed(spoken).empty();
}

bool add(Prefs& prefs, const std::string& written, const std::string& spoken) {
  if (!valid(written, spoken)) return false;
  // The stored rule keeps the trimmed forms, so " NASA " is kept as "NASA".
  const std::string w = trimmed(written), s = trimmed(spoken);
  auto rules = prefs.pronunciations();
  // The match ignores case, so adding "nasa" drops a stored "NASA" rule. The new rule then goes to
  // the end, which moves that written form to the last place.
  rules.erase(std::remove_if(rules.begin(), rules.end(),
                             [&](const Pronunciation& r) { return text::equalsIgnoringCase(r.written, w); }),
              rules.end());
  prefs.setPronunciations(rules);
  rules.push_back({w, s});
  prefs.setPronunciations(std::move(rules));
  return true;
}

void remove(Prefs& prefs, const Pronunciation& rule) {
  auto rules = prefs.pronunciations();
  // Uses Pronunciation's own equality, unlike add's case-insensitive match on the written form.
  rules.erase(std::remove(rules.begin(), rules.end(), rule), rules.end());
  prefs.setPronunciations(std::move(rules));
}

std::string hearRule(const Pronunciation& rule) { return rule.written + "."; }

std::string hearForm(const std::string& written, const std::string& spoken) {
  return trimmed(spoken).empty() ? written : spoken;
}

std::string caption(const Pronunciation& rule) { return "says “" + rule.spoken + "”"; }

}  // namespace PronunciationRules

namespace KeyStatus {

std::string status(const std::optional<std::string>& source) {
  if (!source) return "No key";
  return "Saved (" + *source + ")";
}

// A missing source compares unequal to the keyring's name, so no key means nothing to remove.
bool canRemove(const std::optional<std::string>& source) { return source == std::string(Secrets::kKeyringSource); }

std::string afterRemove(const std::optional<std::string>& sourceNow) {
  // Given the source read after removing: if the keyring still supplies the key, the removal did
  // not take.
  return canRemove(sourceNow) ? "Couldn't remove the key from the keyring." : "Removed";
}

}  // namespace KeyStatus

}  // namespace orvak
