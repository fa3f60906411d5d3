// Turns a character range of the cleaned text being read into the screen
// rectangles of the text it came from, one per visual line, by asking the
// captured elements for the bounds of UTF-16 ranges.
//
// The cleaned text is not the elements' raw text: each span says which element
// a stretch of it came from, and `Cleaner::normMap` normalises an element's raw
// text the same way the cleaner did and maps every normalised character back to
// a UTF-16 offset. Accessibility calls go to another process and are slow, so a
// one-line range costs one call, several lines at most two plus one per word
// (up to 120), and a block-measured document measures each block once,
// character by character.
//
// Not thread-safe: one measurer belongs to one highlighter's serial queue, and
// its caches are used without locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/page/clean_result.h"
#include "core/text/grapheme_text.h"
#include "core/text/text.h"
#include "platform/ax.h"

namespace orvak {

// A run of characters of a block-measured document that share one box: the
// anchor's top and height. Its lines are found where the left edge jumps back,
// each taking an equal share of `h`.
struct PDFBlock {
  struct Char {
    double x0 = 0;
    double x1 = 0;
    int line = 0;
    bool operator==(const Char&) const = default;
  };
  int start = 0;  // half-open UTF-16 range of the raw text
  int end = 0;
  double y = 0;
  double h = 0;
  int lines = 1;
  std::map<int, Char> chars;  // by UTF-16 offset
  bool operator==(const PDFBlock&) const = default;
};

class HighlightMeasurer {
 public:
  // Bounds on one block: probes walking back from the anchor, and probes in
  // all.
  static constexpr int kBackProbes = 6000;
  static constexpr int kBlockProbes = 11999;
  // Several-line ranges with more words than this are given as their one
  // bounding rectangle.
  static constexpr int kMaxWords = 120;

  // `pdf`: measured block by block. `pdfText`: the text of a document viewer, which the cleaner
  // normalised as a PDF's (lines joined), measured on the general path unless `pdf` says otherwise.
  HighlightMeasurer(std::vector<ax::Element> elements, std::vector<std::optional<std::string>> nodeTexts,
                    std::vector<TextSpan> spans, bool pdf, bool pdfText = false);

  // A text view that places each character at the top of its line with no height, right of where
  // it is drawn by the width of the view's margin (its line numbers and marks), and measures a
  // range with the character after it: its ranges are measured character by character, each line
  // as tall as the distance between two lines, shifted back by the margin.
  void setMeasuresByCharacterTops(bool on) { characterTops_ = on; }
  // A text view that measures one character at a time but no range: its ranges are measured by
  // their words' first and last characters, merged per line; what lies outside the view gives
  // no band.
  void setMeasuresByCharacters(bool on) { characters_ = on; }

  // The cleaned text's characters, the index space of every range; absent, each
  // span is assumed to start at the beginning of its element's normalised text.
  void setSpokenText(std::shared_ptr<const text::GraphemeText> characters) { spokenText_ = std::move(characters); }

  // The rectangles of cleaned-text range `range`, merged per line; empty when
  // nothing measures.
  std::vector<ax::Rect> measure(text::GraphemeRange range);

  // The element (its index) and the UTF-16 offset in its raw text that the cleaned text's
  // character `offset` came from; none when no span holds it or its place is not found.
  std::optional<std::pair<int, int>> sourceOf(int offset);

  // Where the span's text begins among `normalised` (the element's normalised
  // characters).
  std::optional<int> locate(const TextSpan& span, const text::GraphemeText& normalised);
  // General path: the line rectangles of UTF-16 range [a, b) of `element`.
  std::vector<ax::Rect> lineRects(const ax::Element& element, int a, int b);
  // Character-top path: the line rectangles of [a, b) of element number `index`; none while the
  // range is off screen.
  std::vector<ax::Rect> topRects(const ax::Element& element, int index, int a, int b);
  // Character path: the line rectangles of [a, b) of element number `index`, from its words'
  // first and last characters.
  std::vector<ax::Rect> charRects(const ax::Element& element, int index, int a, int b);
  // Block path: the line rectangles of [a, b) of element number `index`.
  std::vector<ax::Rect> pdfRects(const ax::Element& element, int index, int a, int b);
  std::optional<PDFBlock> pdfBlock(const ax::Element& element, int index, int a, const std::u16string& units);
  // The rectangle of the one character at `offset`, when it has a positive
  // width and height.
  std::optional<ax::Rect> pdfCharRect(const ax::Element& element, int offset);

  // Rectangles on one line (centres within max(3, 0.3 × height), at most 80
  // points apart) become their union.
  static std::vector<ax::Rect> mergeLines(const std::vector<ax::Rect>& rects);

  // Accessibility requests made so far (for the workbench and the benchmark).
  std::int64_t requests() const { return requests_; }
  // Blocks built so far on the block path (the first two are logged).
  int pdfBlockLogs() const { return pdfBlockLogs_; }

 private:
  struct NormEntry {
    text::GraphemeText chars;        // the normalised text
    std::vector<int> utf16;          // per character plus a final entry: UTF-16 offset
                                     // in the raw text
  };
  std::optional<ax::Rect> bounds(const ax::Element& element, int location, int length);
  // What the character-top path learns once per element: where it is, how far apart its lines
  // are, and how far right of the drawn text its characters are placed.
  struct TopGeometry {
    ax::Rect frame;
    double pitch = 0;
    double shift = 0;
  };
  std::optional<TopGeometry> topGeometry(const ax::Element& element, int index, int a);
  const NormEntry& normFor(int index, const std::string& raw);
  // The first and last characters of each word of UTF-16 range [a, b) of the raw text (at most
  // kMaxWords words).
  std::vector<int> wordEnds(int a, int b) const;

  std::vector<ax::Element> elements_;
  std::vector<std::optional<std::string>> nodeTexts_;
  std::vector<TextSpan> spans_;
  bool pdf_;
  bool pdfText_;
  bool characterTops_ = false;
  bool characters_ = false;
  std::unordered_map<int, ax::Rect> frames_;  // the character path's elements, by index
  std::unordered_map<int, TopGeometry> topGeometries_;
  std::shared_ptr<const text::GraphemeText> spokenText_;

  std::unordered_map<int, NormEntry> maps_;
  std::unordered_map<std::string, int> spanOffsets_;
  std::unordered_map<int, std::vector<PDFBlock>> pdfBlocks_;
  std::optional<std::u16string> rawText_;
  int pdfBlockLogs_ = 0;
  std::int64_t requests_ = 0;
};

}  // namespace orvak
