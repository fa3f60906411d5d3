// The text of a PDF as a viewer gives it, made readable: a viewer gives the page's lines as they
// are printed, hyphenated words in halves, ligatures as single characters (or, where the font
// does not say what they are, as the control characters of TeX's font encoding), page numbers and
// footnote marks among the words.
//
// - A hyphen at a line's end between letters joins the word ("re-" + "built" is "rebuilt"),
//   and so do a soft hyphen and the U+0002 Chromium's viewer puts where a line ends in one. The
//   hyphen stays where the word is a compound, as far as the text itself tells without a
//   dictionary: the piece after it is capitalised ("Anglo-" + "Saxon"), a digit stands on either
//   side ("1990-" + "2000"), or the text holds the compound unbroken on one line elsewhere
//   ("well-known"). Otherwise the word is joined: a break at a compound's own hyphen is far rarer
//   than one a typesetter made.
// - Ligature characters (U+FB00..U+FB06) and the control characters U+001B..U+001F (the ff, fi,
//   fl, ffi and ffl of TeX's T1 encoding, which Chromium's viewer gives for fonts without a
//   character map) read as their letters.
// - A line end inside a paragraph is a space, but for one after a capital standing alone that is
//   no word ("T" + "able": a viewer broke the word after a kerned capital; "A" and "I" are words).
// - A line that holds only a page number ("-2-", "14") is left out.
// - A footnote mark printed after a word's punctuation ("season.1") is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace orvak::Cleaner {

struct PdfUnit {
  char32_t c = 0;
  int offset = 0;  // UTF-16 offset in the input of the code point it comes from
};

// The repaired text's code points, each with where it came from in `text`.
std::vector<PdfUnit> pdfUnits(const icu::UnicodeString& text);

// The repaired text.
std::string repairPdfText(std::string_view text);

}  // namespace orvak::Cleaner
