#include <gtest/gtest.h>

#include "core/page/pdf_text.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

void expectRepairs(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(orvak::Cleaner::repairPdfText(c.in), c.out) << c.in;
}

TEST(PdfTextTest, AHyphenAtALinesEndJoinsTheWordUnlessTheWordIsACompound) {
  expectRepairs({
      {"was re-\nbuilt in", "was rebuilt in"},
      {"was re-  \n  built", "was rebuilt"},        // blanks around the line end
      {"harbour of\u0002fice", "harbour office"},     // Chromium's viewer: no line end, U+0002
      {"harbour of\u00AD\nfice", "harbour office"},   // a soft hyphen
      {"har\u2010\nbour", "harbour"},                 // the Unicode hyphen
      {"the Anglo-\nSaxon poem", "the Anglo-Saxon poem"},  // capitalised after: a compound
      {"the years 1990-\n2000", "the years 1990-2000"},    // digits
      {"a well-known house. The well-\nknown painting", "a well-known house. The well-known painting"},
      {"the well-known pain\u0002ting of a well\u0002known house", "the well-known painting of a well-known house"},
      {"the well-\nknown house", "the wellknown house"},   // nothing in the text says it is a compound
      {"bread and -\nbutter", "bread and - butter"},        // not a word's hyphen: a space
      {"ends in a hyphen-", "ends in a hyphen-"},           // the last line keeps it
  });
}

TEST(PdfTextTest, LigaturesReadAsTheirLetters) {
  expectRepairs({
      {"\uFB01shing o\uFB03ce", "fishing office"},
      {"\uFB00 \uFB02 \uFB04 \uFB06", "ff fl ffl st"},
      // The control characters of TeX's T1 encoding that Chromium's viewer gives for them.
      {"e\u001Bort \u001Cshing \u001Dock o\u001Ece ba\u001Fe", "effort fishing flock office baffle"},
      {"bell\u0007 rings", "bell rings"},  // other control characters are no text
  });
}

TEST(PdfTextTest, ALineEndInsideAParagraphIsASpace) {
  expectRepairs({
      {"loading on the\nserver.", "loading on the server."},
      {"A\nsmall plaque", "A small plaque"},
      {"and I\nsaw it", "and I saw it"},
      {"in T\nable 2", "in Table 2"},  // a word broken after a kerned capital
      {"NASA\nreport", "NASA report"},
      {"lines of\r\nChromium", "lines of Chromium"},
      {"one\u2028two", "one two"},
  });
}

TEST(PdfTextTest, PageNumbersAndFootnoteMarksAreLeftOut) {
  expectRepairs({
      {"after a pause of\n-2-\nnine days.", "after a pause of nine days."},
      {"after a pause of\n14\nnine days.", "after a pause of nine days."},
      {"after a pause of\n\u2014 3 \u2014\nnine days.", "after a pause of nine days."},
      {"the building season.1\nShe wrote", "the building season. She wrote"},
      {"the building season,12 she wrote", "the building season, she wrote"},
      // Numbers that are text stay.
      {"in 2.5 hours", "in 2.5 hours"},
      {"page 14 of the report", "page 14 of the report"},
      {"in 1990\nthe tower", "in 1990 the tower"},
      {"42", "42"},  // a text of a number alone is not a page's running number
  });
}

}  // namespace
