/*
 * Turns a window title into a short document title, and separately caps a title's length in bytes.
 * `clean` runs its steps in a fixed order. It cuts the application's and the browsers' names that
 * follow a separator, cuts a trailing e-mail address and blanks any other, and drops up to two
 * trailing site names. Last, it collapses whitespace runs and strips separator characters and
 * blanks from both ends. `bounded` does not use the other helpers; it cuts at a grapheme boundary
 * and appends an ellipsis.
 */
#include "core/page/page_title.h"

#include <array>
#include <vector>

#include "core/page/profiles/program_names.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "core/text/url.h"

namespace orvak::PageTitle {

std::string bounded(std::string_view title) {
  if (title.size() <= kMaxTitleBytes) return std::string(title);
  constexpr std::string_view ellipsis = "\u2026";
  // The ellipsis U+2026 takes three UTF-8 bytes, so 397 bytes remain for the title itself.
  constexpr std::size_t room = kMaxTitleBytes - ellipsis.size();
  // The characters of a stretch one byte longer than the room, started at a character: the last
  // may want marks beyond the stretch, so it never counts, and all the others fit.
  std::size_t stretch = room + 1;
  while (stretch > 0 && (static_cast<unsigned char>(title[stretch]) & 0xC0) == 0x80) --stretch;
  const auto characters = text::graphemes(title.substr(0, stretch));
  // Keeps through the end of the second-to-last grapheme of the stretch; with fewer than two
  // graphemes nothing is kept and the result is the ellipsis alone.
  const std::size_t kept =
      characters.size() < 2 ? 0 : static_cast<std::size_t>(characters[characters.size() - 2].data() - title.data()) +
                                      characters[characters.size() - 2].size();
  return std::string(title.substr(0, kept)) + std::string(ellipsis);
}

namespace {

// Each separator has a space on both sides, so a hyphen inside a word such as "e-mail" never
// matches.
constexpr std::array<std::string_view, 5> separators{" - ", " \u2014 ", " \u2013 ", " | ", " \u00B7 "};

// Compared whole, ignoring case, with the text after the rightmost separator.
constexpr std::array<std::string_view, 15> siteNames{
    "Google Docs", "Google Sheets", "Google Slides", "Google Drive", "Gmail",         "Outlook", "Notion", "Medium",
    "Substack",    "YouTube",       "Wikipedia",     "Google Search", "LinkedIn",     "X",       "Reddit"};

// Needs whitespace before the separator and an address after it, with a top-level part of two or
// more letters.
const text::Regex& trailingEmail() {
  static const text::Regex r =
      text::Regex::cached(R"(\s[-—–|·]\s+[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
  return r;
}
// The separator and surrounding blanks are optional, so this matches an address anywhere in the
// text.
const text::Regex& anyEmail() {
  static const text::Regex r =
      text::Regex::cached(R"(\s*[-—–|·]?\s*[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\s*)");
  return r;
}
const text::Regex& whiteRun() {
  static const text::Regex r = text::Regex::cached(R"(\s{2,})");
  return r;
}

// Cuts `t` before the last separator + `name` that is a whole name: followed by the end, or by
// something other than a letter (" - Arc" must not cut " - Arcade Fire").
void cutName(std::string& t, std::string_view name) {
  for (const auto sep : separators) {
    const std::string needle = std::string(sep) + std::string(name);
    // Walks backward through each occurrence; the test for zero stops the walk before `at - 1`
    // would wrap around.
    for (auto at = t.rfind(needle); at != std::string::npos; at = at == 0 ? std::string::npos : t.rfind(needle, at - 1)) {
      const std::string_view after = std::string_view(t).substr(at + needle.size());
      // For "Song - Arcade Fire" with name "Arc", `after` is "ade Fire" and begins with a letter,
      // so nothing is cut.
      if (after.empty() || !text::isLetter(text::graphemePrefix(after, 1))) {
        // After a cut, the remaining separators are searched in the shortened text.
        t.resize(at);
        break;
      }
    }
  }
}

// An absent or unparseable address gives an empty host, which turns off the host test in
// `isSiteSuffix`.
std::string lowerHost(const std::optional<std::string>& address) {
  if (!address) return {};
  const auto parsed = url::parse(*address);
  return parsed ? text::lowercase(parsed->host) : std::string();
}

bool isSiteSuffix(std::string_view tail, const std::string& host) {
  for (const auto site : siteNames) {
    if (text::equalsIgnoringCase(tail, site)) return true;
  }
  const std::string lower = text::lowercase(tail);
  if (!host.empty()) {
    std::string squeezed;
    for (const char c : lower) {
      if (c != ' ') squeezed += c;
    }
    // For example, "Ars Technica" squeezes to "arstechnica", which the host "arstechnica.com"
    // contains; a tail of one or two graphemes never matches this way.
    if (text::graphemeCount(squeezed) > 2 && host.find(squeezed) != std::string::npos) return true;
  }
  return lower.ends_with(".com") || lower.ends_with(".org");
}

// Removes a trailing " <sep> site" (at most twice: "Doc - Site - Site.com").
void cutSiteSuffixes(std::string& t, const std::string& host) {
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t best = std::string::npos;
    std::size_t bestLength = 0;
    for (const auto sep : separators) {
      // Takes the rightmost separator of any kind, whichever is found last in the text.
      const auto at = t.rfind(sep);
      if (at != std::string::npos && (best == std::string::npos || at > best)) {
        best = at;
        bestLength = sep.size();
      }
    }
    if (best == std::string::npos) return;
    const std::string_view tail = text::trim(std::string_view(t).substr(best + bestLength), text::TrimSet::whitespaces);
    // A separator at position zero would leave nothing, so that tail is kept.
    if (!isSiteSuffix(tail, host) || best == 0) return;
    t.resize(best);
  }
}

bool isDebris(std::string_view g) {
  return g == "-" || g == "\u2014" || g == "\u2013" || g == "|" || g == "\u00B7" ||
         text::trim(g, text::TrimSet::whitespaces).empty();
}

std::string trimDebris(std::string_view s) {
  const std::vector<std::string_view> chars = text::graphemes(s);
  std::size_t a = 0;
  std::size_t b = chars.size();
  while (a < b && isDebris(chars[a])) ++a;
  while (b > a && isDebris(chars[b - 1])) --b;
  if (a == b) return {};
  // Relies on the graphemes being views into `s`, so the kept span is one contiguous slice from
  // the first kept grapheme to the end of the last.
  return std::string(chars[a].data(), std::size_t(chars[b - 1].data() + chars[b - 1].size() - chars[a].data()));
}

}  // namespace

std::string clean(std::string_view title, std::string_view app, const std::optional<std::string>& url) {
  std::string t(text::trim(title));

  // The application's name is cut before the browsers' names; a browser name left exposed by that
  // cut is then removed too.
  if (!app.empty()) cutName(t, app);
  for (const auto b : ProgramNames::browsersInTitles) cutName(t, b);

  const icu::UnicodeString t16 = text::toUtf16(t);
  // The match runs on UTF-16, and its start is converted back through the same UTF-16 text; a
  // match at zero is left for the next step to blank out.
  if (const auto m = trailingEmail().findFirst(t16); m && m->range().start > 0) {
    t = text::toUtf8(t16, 0, m->range().start);
  }
  t = anyEmail().replaceAll(std::string_view(t), std::string_view(" "));

  cutSiteSuffixes(t, lowerHost(url));

  // Runs of two or more blanks become one space before the ends are trimmed.
  t = trimDebris(whiteRun().replaceAll(std::string_view(t), std::string_view(" ")));
  if (!t.empty()) return t;
  if (!app.empty()) return std::string(app);
  return "Untitled";
}

}  // namespace orvak::PageTitle
