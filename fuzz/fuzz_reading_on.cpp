// Reading on through a document: a later walk's text placed after what was read
// (DocumentMore::continued), on walks made from bytes. A document of paragraphs is read in two
// walks: the first shows a stretch of it (its last paragraph perhaps cut by a page's end), the
// second a stretch that may start anywhere up to the first one's end, may show a note read
// already at another place, and knows its elements only in part. Whatever is added, the read's
// text must go on from what was read, its length must count its characters, and every span, heading
// and page to draw must point inside it; a second walk that shows nothing new adds nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/document_more.h"
#include "core/text/text.h"
#include "platform/sim/numbered_element.h"
#include "core/page/reading_profile.h"

namespace {

using namespace orvak;

// Words that repeat, so that walks share paragraphs and prefixes of them, beside anything the
// bytes spell; among them characters that join what stands beside them into one (an accent after
// a letter, an Arabic number sign before anything but a line break).
constexpr std::array<std::string_view, 12> kWords = {"The ", "harbour ", "wall ", "was ", "rebuilt", ". ",
                                                     "1", "Note ", "\u00e9", " ", "\u0301", "\u0600"};

struct WalkedParagraph {
  std::string text;
  int id = 0;           // its place in the document: the element it comes from
  bool known = false;   // whether the walk holds that element
  bool heading = false;
};

// `text` as the cleaner gives a paragraph: no paragraph break inside it or line break at its end
// (the next paragraph would take it), trimmed of horizontal space, never empty.
std::string asCleaned(std::string_view text) {
  text = text::trim(text, text::TrimSet::whitespaces);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text = text::trimEnd(text.substr(0, text.size() - 1), text::TrimSet::whitespaces);
  }
  return text.empty() ? std::string("The") : std::string(text);
}

std::string paragraphText(FuzzedDataProvider& in) {
  std::string out;
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    out += in.ConsumeIntegralInRange(0, 7) > 0
               ? std::string(kWords[in.ConsumeIntegralInRange<std::size_t>(0, kWords.size() - 1)])
               : in.ConsumeRandomLengthString(8);
  }
  std::string text = text::repairUtf8(out);
  for (auto at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n")) text.replace(at, 2, " ");
  return asCleaned(text);
}

Capture captureOf(const std::vector<WalkedParagraph>& paragraphs) {
  Capture c;
  c.profile.edit().showsPartOfDocument = true;
  int at = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) {
      c.clean.text += "\n\n";
      at += 2;
    }
    const WalkedParagraph& p = paragraphs[i];
    const int length = text::graphemeCount(p.text);
    c.clean.text += p.text;
    c.clean.spans.push_back({static_cast<int>(i), at, at + length});
    if (p.heading) c.clean.headingStarts.push_back(at);
    c.clean.visibleSpans.push_back({at, at + length});
    c.nodeTexts.emplace_back(p.text);
    c.elements.push_back(p.known ? sim::NumberedElement::make(p.id) : ax::Element());
    at += length;
  }
  c.clean.chars = text::graphemeCount(c.clean.text);
  return c;
}

// Says what broke, and on which walks, for whoever replays the finding; then stops.
[[noreturn]] void fail(const char* what, const Capture& before, const Capture& after) {
  std::fprintf(stderr, "%s\nfirst walk:  \"%s\"\nsecond walk: \"%s\"\n", what, before.clean.text.c_str(),
               after.clean.text.c_str());
  __builtin_trap();
}

bool inside(int from, int to, int chars) { return 0 <= from && from <= to && to <= chars; }

// Whether `c` holds together: its length counts its text, and its spans, headings, visible
// stretches and next page point inside it, each span at text its node holds.
bool wellFormed(const Capture& c) {
  if (c.clean.chars != text::graphemeCount(c.clean.text)) return false;
  if (c.nodeTexts.size() != c.elements.size()) return false;
  for (const TextSpan& s : c.clean.spans) {
    if (!inside(s.start, s.end, c.clean.chars)) return false;
    if (s.node < 0 || static_cast<std::size_t>(s.node) >= c.elements.size()) return false;
    const auto& held = c.nodeTexts[static_cast<std::size_t>(s.node)];
    const std::string_view spanned = text::graphemeSubstring(c.clean.text, s.start, s.end - s.start);
    if (held && held->find(spanned) == std::string::npos) return false;
  }
  for (const int h : c.clean.headingStarts) {
    if (!inside(h, h, c.clean.chars)) return false;
  }
  for (const auto& v : c.clean.visibleSpans) {
    if (!inside(v[0], v[1], c.clean.chars)) return false;
  }
  return !c.nextPage || (*c.nextPage >= 0 && static_cast<std::size_t>(*c.nextPage) < c.elements.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<WalkedParagraph> document;
  for (int n = in.ConsumeIntegralInRange(1, 14); n > 0; --n) {
    WalkedParagraph p;
    p.text = paragraphText(in);
    p.id = static_cast<int>(document.size());
    p.heading = in.ConsumeIntegralInRange(0, 4) == 0;
    document.push_back(std::move(p));
  }
  const auto known = [&](WalkedParagraph p) {
    p.known = in.ConsumeIntegralInRange(0, 5) > 0;
    return p;
  };

  // The first walk: the document's first paragraphs, the last perhaps cut short.
  const auto shown = in.ConsumeIntegralInRange<std::size_t>(1, document.size());
  std::vector<WalkedParagraph> first;
  for (std::size_t i = 0; i < shown; ++i) first.push_back(known(document[i]));
  if (in.ConsumeBool()) {
    WalkedParagraph& last = first.back();
    last.text = asCleaned(text::graphemeSubstring(last.text, 0, in.ConsumeIntegralInRange(1, text::graphemeCount(last.text))));
  }

  // The second walk: from anywhere up to the first one's end, to anywhere past it, perhaps with
  // a paragraph read already shown again among the new ones (a note back at its page's foot).
  const auto from = in.ConsumeIntegralInRange<std::size_t>(0, shown);
  const auto to = in.ConsumeIntegralInRange<std::size_t>(from, document.size());
  std::vector<WalkedParagraph> second;
  for (std::size_t i = from; i < to; ++i) second.push_back(known(document[i]));
  if (in.ConsumeBool()) {
    const auto again = in.ConsumeIntegralInRange<std::size_t>(0, shown - 1);
    const auto at = in.ConsumeIntegralInRange<std::size_t>(0, second.size());
    second.insert(second.begin() + static_cast<std::ptrdiff_t>(at), known(document[again]));
  }

  const Capture before = captureOf(first);
  Capture after = captureOf(second);
  if (!after.elements.empty() && in.ConsumeBool()) {
    after.nextPage = in.ConsumeIntegralInRange<std::int64_t>(0, static_cast<std::int64_t>(after.elements.size()) - 1);
  }

  if (DocumentMore::continued(before, before)) fail("the same walk again added text", before, before);
  const std::optional<Capture> more = DocumentMore::continued(before, after);
  if (!more) return 0;
  if (!more->clean.text.starts_with(before.clean.text) || more->clean.chars <= before.clean.chars) {
    fail("the text read does not go on from the first walk's", before, after);
  }
  if (more->elements.size() != before.elements.size() + after.elements.size()) fail("elements lost", before, after);
  if (!wellFormed(*more)) fail("a length, span, heading or page points outside the text", before, after);
  return 0;
}
