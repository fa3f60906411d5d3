#include "app/capture/document_more.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/cleaner.h"
#include "core/page/cut_paragraphs.h"
#include "core/text/text.h"
#include "core/page/reading_profile.h"

namespace orvak::DocumentMore {

namespace {

constexpr std::string_view kBreak = "\n\n";
constexpr std::size_t kParagraphsLookedBack = 4;

// The paragraphs of a cleaned text with their first characters.
struct Paragraph {
  std::string_view text;
  int start = 0;
};

std::vector<Paragraph> paragraphs(std::string_view text) {
  std::vector<Paragraph> out;
  int chars = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto end = text.find(kBreak, at);
    const std::string_view p = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    out.push_back({p, chars});
    if (end == std::string_view::npos) break;
    chars += text::graphemeCount(p) + static_cast<int>(kBreak.size());
    at = end + kBreak.size();
  }
  return out;
}

// Whether every element whose text makes paragraph `p` of `after` gave text to `before` too: a
// text read already that now shows elsewhere (a footnote read after its paragraph, whose paragraph
// has left the view, is back at its page's foot).
bool readAlready(const Capture& before, const Capture& after, const Paragraph& p) {
  const int end = p.start + text::graphemeCount(p.text);
  bool any = false;
  for (const TextSpan& s : after.clean.spans) {
    if (s.end <= p.start || s.start >= end) continue;
    const auto node = static_cast<std::size_t>(s.node);
    if (node >= after.elements.size() || !after.elements[node]) return false;
    const bool read = std::any_of(before.clean.spans.begin(), before.clean.spans.end(), [&](const TextSpan& b) {
      return static_cast<std::size_t>(b.node) < before.elements.size() &&
             before.elements[static_cast<std::size_t>(b.node)] == after.elements[node];
    });
    if (!read) return false;
    any = true;
  }
  return any;
}

// Whether a space set between `before` and `after` stays a character of its own: not after a
// character that prefixes what follows it (an Arabic number sign), nor before a mark that would
// join it (an accent a viewer gave apart at its line's start).
bool spaceStandsApart(std::string_view before, std::string_view after) {
  // Only the last character of `before` can take the space into itself.
  std::size_t from = before.size() > 16 ? before.size() - 16 : 0;
  while (from < before.size() && (static_cast<unsigned char>(before[from]) & 0xC0) == 0x80) ++from;
  const std::string tail(before.substr(from));
  const std::string joined = tail + " " + std::string(text::graphemePrefix(after, 1));
  return text::graphemeCount(joined) == text::graphemeCount(tail) + 2;
}

}  // namespace

bool readsOn(const Capture& capture) {
  return capture.profile->showsPartOfDocument || capture.runsPastView || capture.partFollows;
}

bool goesOn(const Capture& capture) {
  return readsOn(capture) && (!capture.profile->drawsPagesNearView || capture.nextPage);
}

const TextSpan* lastRead(const CleanResult& clean) {
  const auto last = std::max_element(clean.spans.begin(), clean.spans.end(),
                                     [](const TextSpan& a, const TextSpan& b) { return a.end < b.end; });
  return last == clean.spans.end() ? nullptr : &*last;
}

std::optional<Frame> viewRunOnto(const CleanResult& clean, const std::vector<AXNode>& nodes) {
  const TextSpan* last = lastRead(clean);
  if (!last || static_cast<std::size_t>(last->node) >= nodes.size()) return std::nullopt;
  const AXNode& text = nodes[static_cast<std::size_t>(last->node)];
  if (text.role == Role::textArea || !text.frame) return std::nullopt;
  for (auto up = text.parent; up && static_cast<std::size_t>(*up) < nodes.size();
       up = nodes[static_cast<std::size_t>(*up)].parent) {
    const AXNode& view = nodes[static_cast<std::size_t>(*up)];
    if (view.role != Role::scrollArea) continue;
    if (!view.frame) return std::nullopt;
    const double textFoot = (*text.frame)[1] + (*text.frame)[3];
    const double viewFoot = (*view.frame)[1] + (*view.frame)[3];
    // A line's height short of the foot, or past it: what follows may not be shown yet.
    return textFoot + (*text.frame)[3] >= viewFoot ? std::optional(*view.frame) : std::nullopt;
  }
  return std::nullopt;
}

bool wanted(const Capture& capture, int heardUpTo) {
  return goesOn(capture) && capture.clean.chars - heardUpTo < kAheadChars;
}

std::optional<Capture> continued(const Capture& before, const Capture& after) {
  const auto old = paragraphs(before.clean.text);
  const auto fresh = paragraphs(after.clean.text);
  if (old.empty() || fresh.empty()) return std::nullopt;
  // The last paragraph read so far, found again in the new walk: what follows it is new. The last
  // time it occurs counts, since a document may repeat a paragraph. A paragraph the program had
  // shown only the first part of (cut by a page's end) may come whole now: its rest is new. Where
  // the view no longer shows the last paragraph (a footnote at a page's foot), the one before it
  // is looked for, and what follows that was read already is passed over.
  std::optional<int> from;  // the first new character in `after`
  bool grown = false;       // `from` lies inside the last paragraph read, grown since
  const std::size_t back = std::min<std::size_t>(old.size(), kParagraphsLookedBack);
  for (std::size_t k = 0; k < back && !from; ++k) {
    const std::string_view last = old[old.size() - 1 - k].text;
    if (text::trim(last).empty()) continue;
    for (std::size_t i = fresh.size(); i-- > 0;) {
      if (!fresh[i].text.starts_with(last)) continue;
      std::string_view rest = fresh[i].text.substr(last.size());
      if (!text::trim(rest).empty()) {
        if (k > 0) break;  // a paragraph read since has grown: nothing is sure
        const std::size_t lead = rest.size() - text::trimStart(rest).size();
        // Counted in the new walk's text: a character that prefixes what follows it (an Arabic
        // number sign) makes one with the space after it there, where the cut text ended before it.
        from = fresh[i].start + text::graphemeCount(fresh[i].text.substr(0, last.size() + lead));
        grown = true;
        break;
      }
      std::size_t j = i + 1;
      const auto readSince = [&](std::string_view p) {
        for (std::size_t r = old.size() - k; r < old.size(); ++r) {
          if (!old[r].text.empty() && (p.starts_with(old[r].text) || old[r].text.starts_with(p))) return true;
        }
        return false;
      };
      while (j < fresh.size() && readSince(fresh[j].text)) ++j;
      if (j < fresh.size()) from = fresh[j].start;
      break;
    }
  }
  if (!from) return std::nullopt;
  // What follows, paragraph by paragraph, but for what was read already and shows again elsewhere.
  std::vector<text::GraphemeRange> parts;
  for (const Paragraph& p : fresh) {
    const int end = p.start + text::graphemeCount(p.text);
    if (end <= *from) continue;
    if (p.start >= *from && readAlready(before, after, p)) continue;
    parts.push_back({std::max(p.start, *from), end});
  }
  if (parts.empty()) return std::nullopt;
  return appended(before, after, parts, grown && parts.front().start == *from);
}

std::optional<Capture> continuedAt(const Capture& before, const Capture& after, const std::vector<ax::Element>& along) {
  const TextSpan* last = lastRead(before.clean);
  if (!last) return std::nullopt;
  // The first span of the first text of `along` that `after` shows.
  const TextSpan* first = nullptr;
  std::size_t shown = 0;
  for (; shown < along.size() && !first; ++shown) {
    for (const TextSpan& s : after.clean.spans) {
      const auto node = static_cast<std::size_t>(s.node);
      if (node < after.elements.size() && after.elements[node] == along[shown] && (!first || s.start < first->start)) {
        first = &s;
      }
    }
  }
  if (!first) return std::nullopt;
  const int from = first->start;
  std::vector<text::GraphemeRange> parts;
  for (const Paragraph& p : paragraphs(after.clean.text)) {
    const int end = p.start + text::graphemeCount(p.text);
    if (end <= from) continue;
    if (p.start >= from && readAlready(before, after, p)) continue;
    parts.push_back({std::max(p.start, from), end});
  }
  if (parts.empty()) return std::nullopt;
  // Whether the paragraph read last was cut where the view's new text starts: only the text right
  // after it can be its rest.
  const auto textOf = [](const Capture& c, int node) -> std::optional<std::string> {
    const auto n = static_cast<std::size_t>(node);
    return n < c.nodeTexts.size() ? c.nodeTexts[n] : std::nullopt;
  };
  const auto cutText = textOf(before, last->node);
  const auto restText = textOf(after, first->node);
  bool cut = false;
  if (shown == 1 && cutText && restText && parts.front().start == from) {
    AXNode cutNode;
    cutNode.text = cutText;
    AXNode restNode;
    restNode.text = restText;
    cut = CutParagraphs::goesOn(cutNode, restNode, before.profile->cutTextsEndAtWraps);
  }
  return appended(before, after, parts, cut);
}

void cutAtFlowGap(Capture& c, int from, const FlowOf& flowOf) {
  std::vector<TextSpan> spans = c.clean.spans;
  std::erase_if(spans, [&](const TextSpan& s) { return s.end <= from; });
  std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
  // The texts in the order read, each with the end of its last span.
  std::vector<std::pair<std::size_t, int>> texts;
  for (const TextSpan& s : spans) {
    const auto node = static_cast<std::size_t>(s.node);
    const auto seen = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == node; });
    if (seen == texts.end()) {
      texts.emplace_back(node, s.end);
    } else {
      seen->second = std::max(seen->second, s.end);
    }
  }
  for (std::size_t k = 0; k + 1 < texts.size(); ++k) {
    const auto [node, end] = texts[k];
    if (node >= c.elements.size() || !c.elements[node]) continue;
    const auto next = flowOf(c.elements[node]);
    if (!next || std::find(c.elements.begin(), c.elements.end(), *next) != c.elements.end()) continue;
    const std::size_t byte = text::graphemePrefix(c.clean.text, end).size();
    const auto paragraphEnd = c.clean.text.find(kBreak, byte);
    if (paragraphEnd != std::string::npos) {
      cutAt(c, text::graphemeCount(std::string_view(c.clean.text).substr(0, paragraphEnd)));
    }
    return;
  }
}

void cutAt(Capture& c, int chars) {
  c.clean.text.resize(text::graphemePrefix(c.clean.text, chars).size());
  c.clean.chars = chars;
  std::erase_if(c.clean.spans, [&](const TextSpan& s) { return s.start >= chars; });
  for (TextSpan& s : c.clean.spans) s.end = std::min(s.end, chars);
  std::erase_if(c.clean.visibleSpans, [&](const auto& v) { return v[0] >= chars; });
  for (auto& v : c.clean.visibleSpans) v[1] = std::min(v[1], chars);
  std::erase_if(c.clean.headingStarts, [&](int h) { return h >= chars; });
}

std::optional<Capture> atEnd(const Capture& before, const Capture& shown, const std::vector<AXNode>& nodes) {
  const auto held = shown.clean.droppedPiecesByReason.find("footnote-ahead");
  if (held == shown.clean.droppedPiecesByReason.end() || held->second < 1) return std::nullopt;
  ReadingProfile whole = *shown.profile;
  whole.showsPartOfDocument = false;
  Capture ended = shown;
  ended.clean = Cleaner::clean(nodes, shown.windowFrame, whole, shown.url, before.clean.runningLines);
  return continued(before, ended);
}

std::optional<Capture> nextPart(const Capture& before, const Capture& after) {
  if (text::trim(after.clean.text).empty()) return std::nullopt;
  return appended(before, after, {{0, after.clean.chars}},
                  CutParagraphs::continuesSentence(before.clean.text, after.clean.text));
}

std::optional<Capture> turned(const Capture& before, const Capture& after) {
  if (text::trim(after.clean.text).empty() || before.clean.text.ends_with(after.clean.text)) return std::nullopt;
  return appended(before, after, {{0, after.clean.chars}});
}

Capture appended(const Capture& before, const Capture& after, const std::vector<text::GraphemeRange>& parts,
                 bool continuesParagraph) {
  Capture c = before;
  const int nodes = static_cast<int>(before.elements.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto [from, to] = parts[k];
    const std::string_view part = text::graphemeSubstring(after.clean.text, from, to - from);
    // A rest that a space would fuse with what stands before it goes on after a paragraph break:
    // as one character, every offset past them would be one off.
    const bool goesOn = k == 0 && continuesParagraph && spaceStandsApart(c.clean.text, part);
    const std::string_view joint = goesOn ? std::string_view(" ") : kBreak;
    c.clean.text += joint;
    const int shift = c.clean.chars + static_cast<int>(joint.size()) - from;
    c.clean.text += part;
    c.clean.chars += static_cast<int>(joint.size()) + (to - from);
    for (const TextSpan& s : after.clean.spans) {
      if (s.end > from && s.start < to) {
        c.clean.spans.push_back({s.node + nodes, std::max(s.start, from) + shift, std::min(s.end, to) + shift});
      }
    }
    for (const auto& v : after.clean.visibleSpans) {
      if (v[1] > from && v[0] < to) c.clean.visibleSpans.push_back({std::max(v[0], from) + shift, std::min(v[1], to) + shift});
    }
    for (int h : after.clean.headingStarts) {
      if (h >= from && h < to) c.clean.headingStarts.push_back(h + shift);
    }
  }
  c.partFollows = after.partFollows;
  // What `after` was cleaned knowing (before's running lines among them) and what it showed besides.
  c.clean.runningLines = after.clean.runningLines;
  // The page to draw next is the one past what `after` shows.
  c.nextPage = after.nextPage ? std::optional(*after.nextPage + nodes) : std::nullopt;
  c.elements.insert(c.elements.end(), after.elements.begin(), after.elements.end());
  c.nodeTexts.insert(c.nodeTexts.end(), after.nodeTexts.begin(), after.nodeTexts.end());
  c.rawChars += after.rawChars;
  c.nodes += after.nodes;
  return c;
}

}  // namespace orvak::DocumentMore
