#include "core/voice/own_speech.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/text/text.h"

namespace orvak::voice {

namespace {

// Lower-case words of letters (apostrophes and digits split them).
std::vector<std::string> letterWords(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  const std::string lower = text::lowercase(text);
  for (const auto grapheme : text::graphemes(lower)) {
    if (text::isLetter(grapheme)) {
      current += grapheme;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }

// Keys that differ by one letter, added, dropped or changed.
bool oneApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1);
  return a.substr(i) == b.substr(i + 1);
}

// The word as it sounds, letter by letter: lower case, a common ending dropped from a longer word,
// a silent first letter dropped, spellings of one sound made one.
std::string spelling(std::string_view word) {
  std::string w = text::lowercase(word);
  if (w.size() > 4) {
    for (const std::string_view ending : {"ing", "ed", "es", "ly", "er", "s"}) {
      if (endsWith(w, ending)) {
        w.resize(w.size() - ending.size());
        break;
      }
    }
  }
  // Silent first letters.
  for (const std::string_view silent : {"kn", "wr", "gn", "ps"}) {
    if (startsWith(w, silent)) {
      w.erase(0, 1);
      break;
    }
  }
  // One sound, several spellings.
  std::string spelt;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    const char next = i + 1 < w.size() ? w[i + 1] : '\0';
    if (c == 'p' && next == 'h') {
      spelt += 'f';
      ++i;
    } else if (c == 'g' && next == 'h') {
      ++i;
    } else if ((c == 't' || c == 's' || c == 'c') && next == 'h') {
      spelt += c == 'c' ? 'k' : c;
      ++i;
    } else if (c == 'c' && next == 'k') {
      spelt += 'k';
      ++i;
    } else if (c == 'c') {
      spelt += (next == 'e' || next == 'i' || next == 'y') ? 's' : 'k';
    } else if (c == 'q') {
      spelt += 'k';
    } else if (c == 'x') {
      spelt += i == 0 ? "s" : "ks";
    } else if (c == 'z') {
      spelt += 's';
    } else {
      spelt += c;
    }
  }
  return spelt;
}

std::string keyOf(const std::string& spelt) {
  std::string key;
  for (std::size_t i = 0; i < spelt.size(); ++i) {
    char c = spelt[i];
    if (i > 0 && (isVowel(c) || c == 'h' || c == 'w')) continue;
    if (i == 0 && isVowel(c)) c = 'a';
    if (!key.empty() && key.back() == c) continue;
    key += c;
  }
  return key;
}

// The first vowel after the first letter, where a key of one or two letters ("sl", "n") is shared
// by too many words to tell them apart: "slow" and "sail", "faster" and "first" are not alike.
char vowelOf(const std::string& spelt) {
  for (std::size_t i = 1; i < spelt.size(); ++i) {
    if (isVowel(spelt[i])) return spelt[i];
  }
  return '\0';
}

struct Sound {
  std::string key;
  char vowel;
  explicit Sound(std::string_view word) {
    const std::string spelt = spelling(word);
    key = keyOf(spelt);
    vowel = vowelOf(spelt);
  }
  bool alike(const Sound& other) const {
    if (key == other.key) return key.size() > 2 || vowel == other.vowel;
    // One letter apart is near enough only for keys long enough to tell words apart.
    return key.size() >= 4 && other.key.size() >= 4 && oneApart(key, other.key);
  }
};

}  // namespace

std::string soundKey(std::string_view word) { return keyOf(spelling(word)); }

bool echoesSpeech(std::string_view transcript, std::string_view spoken) {
  const auto heard = letterWords(transcript);
  if (heard.empty()) return false;
  std::vector<Sound> read;
  for (const auto& w : letterWords(spoken)) read.emplace_back(w);
  const auto soundsRead = [&](const std::string& word) {
    const Sound heardWord(word);
    return std::any_of(read.begin(), read.end(), [&](const Sound& r) { return heardWord.alike(r); });
  };
  const auto alike = static_cast<std::size_t>(std::count_if(heard.begin(), heard.end(), soundsRead));
  return heard.size() <= 3 ? alike == heard.size() : alike * 4 >= heard.size() * 3;
}

}  // namespace orvak::voice
