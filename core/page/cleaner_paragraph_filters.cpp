// Stages 6 to 8: article and mail furniture dropped paragraph by paragraph, the text laid out,
// and the back matter and quoted replies cut from its end.
#include <algorithm>
#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

namespace {

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != haystack.npos; }

// Mostly capitals: a section label, not a headline.
bool shouty(std::string_view s) {
  // Only letter characters count toward the 80% test, so digits and punctuation are ignored;
  // "WORLD NEWS" has 9 letters, all capitals, and is shouty, while text with no letters never is.
  int letters = 0, upper = 0;
  for (auto g : text::graphemes(s)) {
    if (!text::isLetter(g)) continue;
    ++letters;
    if (text::isUppercase(g)) ++upper;
  }
  return letters > 0 && upper >= 0.8 * letters;
}

// Words are runs between single spaces, and the empty runs left by doubled, leading or trailing
// spaces are not counted: "a  b " gives 2.
int wordCount(std::string_view s) {
  int words = 0;
  std::size_t at = 0;
  while (at <= s.size()) {
    const auto space = s.find(' ', at);
    const auto end = space == std::string_view::npos ? s.size() : space;
    if (end > at) ++words;
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  return words;
}

// Every credit shape holds one of these words, so an ASCII paragraph (where ignoring case is plain
// lower-casing) without any of them need not be searched. Other text always is.
bool mayBeCredit(std::string_view s) {
  // The first byte at or above 0x80 returns true at once, so non-ASCII text always goes on to the
  // full pattern match.
  std::string lower(s);
  for (char& c : lower) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  for (std::string_view word : {"credit", "photo", "image", "illustration", "getty images", "associated press",
                                "reuters/", "afp via"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// Bylines begin with "by".
bool mayBeByline(std::string_view s) { return text::caseFold(text::graphemePrefix(s, 2)) == "by"; }

// Records the paragraph's length in characters and a count of one paragraph under the reason.
void drop(const Para& p, std::string_view reason, DropCounters& dropped) { dropped.add(reason, p.length, 1); }

std::optional<std::string_view> paragraphDropReason(const Para& p, bool article, bool mailPage) {
  const auto& v = vocabulary();
  // The rules are tried in order and the first match gives the reason. On mail pages, a heading is
  // tested as furniture only when it is under 31 characters long or holds an "@".
  if (mailPage && (!p.heading || p.length < 31 || contains(p.text, "@")) && isMailFurniture(p.text)) {
    return "mail-furniture";
  }
  // The length and word checks are cheap, so they run before the pattern match.
  if (p.length <= 120 && mayBeCredit(p.text) && matches(v.creditPattern, p.text)) return "credit";
  if (p.length <= 80 && !p.heading && mayBeByline(p.text) && matches(v.bylinePattern, p.text)) return "byline";
  if (article && p.inHeader && !p.heading && p.length <= 60) return "header-meta";
  return std::nullopt;
}

}  // namespace

void dropKicker(std::vector<Para>& paras, const std::string& strategy, DropCounters& dropped) {
  if (!contains(strategy, "article")) return;
  // Among the first four paragraphs, this finds the first heading that is not shouty and has more
  // than two words. If that heading is first, nothing is dropped. Otherwise the paragraphs before
  // it are dropped, but only when none is longer than 60 characters: "OPINION" before a headline
  // at index 1 is dropped as a kicker.
  for (std::size_t i = 0; i < paras.size() && i < 4; ++i) {
    const Para& p = paras[i];
    if (!p.heading || shouty(p.text) || wordCount(p.text) <= 2) continue;
    if (i == 0) return;
    for (std::size_t k = 0; k < i; ++k) {
      if (paras[k].length > 60) return;
    }
    for (std::size_t k = 0; k < i; ++k) drop(paras[k], "kicker", dropped);
    paras.erase(paras.begin(), paras.begin() + std::ptrdiff_t(i));
    return;
  }
}

void filterParagraphs(std::vector<Para>& paras, const std::string& strategy, bool mailPage, DropCounters& dropped) {
  const bool article = contains(strategy, "article");
  std::vector<Para> kept;
  kept.reserve(paras.size());
  for (Para& p : paras) {
    if (auto reason = paragraphDropReason(p, article, mailPage)) {
      drop(p, *reason, dropped);
    } else {
      kept.push_back(std::move(p));
    }
  }
  paras = std::move(kept);
}

void putFirst(std::vector<Para>& paras, std::string_view content, bool heading) {
  Para p;
  p.text = norm(content);
  // An empty text after normalisation adds no paragraph.
  if (p.text.empty()) return;
  p.length = text::graphemeCount(p.text);
  p.visible = true;
  p.heading = heading;
  paras.insert(paras.begin(), std::move(p));
}

void putSubjectFirst(std::vector<Para>& paras, const std::optional<std::string>& subject) {
  if (subject) putFirst(paras, *subject, true);
}

// Paragraphs are joined by two line feeds, counted as two characters. starts[i] is the character
// offset of paragraph i: lengths 5 and 3 give starts 0 and 7 and chars 10.
Layout layout(const std::vector<Para>& paras) {
  Layout out;
  out.starts.reserve(paras.size());
  std::size_t bytes = 0;
  for (const Para& p : paras) bytes += p.text.size() + 2;
  out.text.reserve(bytes);
  for (const Para& p : paras) {
    if (!out.starts.empty()) {
      out.text += "\n\n";
      out.chars += 2;
    }
    out.starts.push_back(out.chars);
    out.text += p.text;
    out.chars += p.length;
  }
  return out;
}

void cutBackMatter(std::vector<Para>& paras, Layout& text, bool browser, DropCounters& dropped) {
  // Only a heading starting at or after two fifths of the text can open the back matter; 1000
  // characters give 400.
  const int from = text.chars * 2 / 5;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const int start = text.starts[i];
    if (!paras[i].heading || start < from || !isBackMatter(paras[i].text, browser)) continue;
    // With under three characters, from is 0 and a heading at offset 0 could match; cutting there
    // would empty the text, so the function returns.
    if (start < 1) return;
    // The count covers everything from the heading to the end, separators included, and every
    // removed paragraph.
    dropped.add("back-matter", text.chars - start, int(paras.size() - i));
    paras.resize(i);
    text = layout(paras);
    return;
  }
}

void cutQuotedReply(std::vector<Para>& paras, Layout& text, DropCounters& dropped) {
  std::vector<std::string> texts;
  texts.reserve(paras.size());
  for (const Para& p : paras) texts.push_back(p.text);
  const auto cut = replyCut(texts);
  if (!cut) return;
  const auto a = std::size_t(cut->paragraph);
  const int o = cut->offset;
  // A cut at the very start of the text would remove all of it, so nothing is cut.
  if (text.starts[a] + o < 1) return;
  // An offset of zero drops that paragraph and all after it. Otherwise the paragraph keeps its
  // first o characters, trimmed.
  if (o < 1) {
    paras.resize(a);
  } else {
    Para& p = paras[a];
    const std::string_view head = text::graphemePrefix(p.text, o);
    const std::string_view kept = text::trim(head);
    // front is the number of leading blank characters the trim removed, found from how far the
    // trimmed view starts into head.
    const int front = text::graphemeCount(head.substr(0, std::size_t(kept.data() - head.data())));
    p.text = std::string(kept);
    p.length = text::graphemeCount(p.text);
    // Spans and caret move with the characters trimmed from the front, so they never drift.
    std::vector<TextSpan> spans;
    for (const TextSpan& s : p.spans) {
      const int start = std::max(s.start - front, 0);
      // Spans are clipped to the new length and empty ones are dropped: with front 2, the span
      // [1,5) becomes [0,3).
      const int end = std::min(s.end - front, p.length);
      if (start < end) spans.push_back({s.node, start, end});
    }
    p.spans = std::move(spans);
    if (p.caret) p.caret = std::clamp(*p.caret - front, 0, p.length);
    paras.resize(a + 1);
  }
  // Measured on the old layout, from the cut point to the end.
  dropped.addChars("quoted-reply", text.chars - text.starts[a] - o);
  // A kept paragraph that was all blanks is now empty and goes before the layout is rebuilt.
  std::erase_if(paras, [](const Para& p) { return p.text.empty(); });
  text = layout(paras);
}

}  // namespace orvak::Cleaner::detail
