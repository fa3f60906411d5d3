// The rules that make a viewer's PDF text and a text filled to a width readable, on any text:
// - a document's running heads and feet: one verdict per line;
// - the lines of one paragraph joined in place: the text keeps its length and every character
//   but the blanks, breaks and hyphens between joined lines;
// - a PDF's repaired text: valid UTF-8, each character traced to a place in what the viewer gave;
// - a page's lines put in reading order by where they stand: each line once, none lost or added.
#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/column_order.h"
#include "core/page/pdf_text.h"
#include "core/page/running_lines.h"
#include "core/page/wrapped_rows.h"
#include "core/text/text.h"

namespace {

using namespace orvak;

// Pieces that running lines, page numbers and filled paragraphs are made of, so that the bytes
// reach the shapes the rules look for, beside anything else the bytes spell.
constexpr std::array<std::string_view, 14> kPieces = {
    "Page ", "7", "12", "xii", "- 3 -", "Chapter ", "Trust papers", " ", "\n", "re-", "built", "The ", "\u2014 ", "\t"};

std::string lineText(FuzzedDataProvider& in) {
  std::string out;
  for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
    out += in.ConsumeBool() ? std::string(kPieces[in.ConsumeIntegralInRange<std::size_t>(0, kPieces.size() - 1)])
                            : in.ConsumeRandomLengthString(12);
  }
  return text::repairUtf8(out);
}

// Whether `out` is `in` with only the room between joined rows changed: as long in UTF-16, and
// every unit that differs was a blank, a line break or a hyphen and is now a space or invisible.
bool joinedInPlace(std::string_view in, std::string_view out) {
  const icu::UnicodeString a = text::toUtf16(in);
  const icu::UnicodeString b = text::toUtf16(out);
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i) {
    const char16_t was = a.charAt(i);
    const char16_t is = b.charAt(i);
    if (was == is) continue;
    const bool room = u_isWhitespace(was) || was == u'-' || was == u'\u2010';
    if (!room || (is != u' ' && is != u'\u200B')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);

  std::vector<std::string> texts;
  std::vector<Cleaner::PageLine> lines;
  int page = 0;
  for (int n = in.ConsumeIntegralInRange(0, 80); n > 0 && in.remaining_bytes() > 0; --n) {
    if (in.ConsumeIntegralInRange(0, 3) == 0) page += in.ConsumeIntegralInRange(1, 2);
    texts.push_back(lineText(in));
    Cleaner::PageLine line;
    line.page = page;
    if (in.ConsumeBool()) line.top = in.ConsumeIntegralInRange(-50, 1200);
    lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].text = texts[i];
  const std::vector<bool> running = Cleaner::runningLines(lines);
  if (running.size() != lines.size()) __builtin_trap();
  for (const std::string& t : texts) (void)Cleaner::isPageNumberLine(t);

  // Places on a small grid, so that lines meet in rows and columns as a printed page's do; some
  // with no size, as a viewer gives a line it could not place.
  std::vector<Cleaner::PlacedLine> placed;
  for (const std::string& t : texts) {
    const auto at = [&](int most) { return 12.0 * in.ConsumeIntegralInRange(0, most); };
    placed.push_back({t, {at(50), at(100), at(40), in.ConsumeBool() ? 12.0 : at(3)}});
  }
  std::vector<std::size_t> order = Cleaner::columnOrder(placed);
  if (order.size() != placed.size()) __builtin_trap();
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) __builtin_trap();
  }

  const std::string rest = text::repairUtf8(in.ConsumeRemainingBytesAsString());
  if (!joinedInPlace(rest, WrappedRows::joinProse(rest))) __builtin_trap();
  if (!joinedInPlace(rest, WrappedRows::join(rest))) __builtin_trap();

  const icu::UnicodeString raw = text::toUtf16(rest);
  for (const Cleaner::PdfUnit& u : Cleaner::pdfUnits(raw)) {
    if (u.offset < 0 || u.offset >= raw.length()) __builtin_trap();
  }
  const std::string repaired = Cleaner::repairPdfText(rest);
  if (text::repairUtf8(repaired) != repaired) __builtin_trap();
  return 0;
}
