#include "core/page/cut_paragraphs.h"

#include <cmath>

#include "core/text/text.h"

namespace orvak::CutParagraphs {

namespace {

// Most space a writer puts between two paragraphs of one column, in pixels; a page's end puts
// its margins, and a column's end its height, between the parts of a paragraph it cuts.
constexpr double kParagraphSpacing = 40;

bool sane(const std::optional<Frame>& f) { return f && (*f)[2] > 1 && (*f)[3] > 1; }

// Whether `lower` starts right below `upper`, in the same column: nothing cuts between them.
bool rightBelow(const Frame& upper, const Frame& lower) {
  const double gap = lower[1] - (upper[1] + upper[3]);
  const bool sameColumn = lower[0] < upper[0] + upper[2] && upper[0] < lower[0] + lower[2];
  return sameColumn && gap >= -2 && gap < kParagraphSpacing;
}

}  // namespace

bool endsAtAWrap(std::string_view text) {
  const std::string_view kept = text::trimEnd(text, text::TrimSet::whitespaces);
  if (kept.empty() || kept.size() == text.size()) return false;
  // A line break or a run of blanks is the writer's own.
  const std::string_view blank = text.substr(kept.size());
  return blank == " " || blank == "\u00A0";
}

bool continuesSentence(std::string_view previous, std::string_view next) {
  const std::string_view end = text::trimEnd(previous, text::TrimSet::whitespaces);
  const std::string_view start = text::trim(next, text::TrimSet::whitespaces);
  if (end.empty() || start.empty()) return false;
  const auto chars = text::graphemes(end);
  const std::string_view lastChar = chars.back();
  for (std::string_view closing : {".", "!", "?", ":", ";", "\u201D", "\u2019", "\"", ")"}) {
    if (lastChar == closing) return false;
  }
  const std::string_view firstChar = text::graphemePrefix(start, 1);
  return text::isLetter(firstChar) && text::lowercase(firstChar) == firstChar;
}

bool goesOn(const AXNode& previous, const AXNode& next, bool endsAtWraps) {
  if (!previous.text || !next.text || text::trim(*next.text).empty()) return false;
  if (previous.role == Role::heading || next.role == Role::heading) return false;
  if (previous.parent != next.parent) return false;
  if (continuesSentence(*previous.text, *next.text)) return true;
  if (!endsAtWraps || !endsAtAWrap(*previous.text)) return false;
  return !(sane(previous.frame) && sane(next.frame) && rightBelow(*previous.frame, *next.frame));
}

}  // namespace orvak::CutParagraphs
