#include "core/page/node_offset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text/text.h"

namespace orvak {
namespace {

TEST(NodeOffset, APlaceInAnElementsTextIsTheSameCharacterOfTheCleanText) {
  // Node 3's raw text, cleaned into two paragraphs (its leading blanks and the blank line dropped);
  // node 5 gave a heading before it.
  const std::string raw = "  Keeper one.\n\nKeeper \U0001F600 two.";
  CleanResult clean;
  clean.text = "Lamp\n\nKeeper one.\n\nKeeper \U0001F600 two.";
  clean.spans = {{5, 0, 4}, {3, 6, 17}, {3, 19, 32}};
  const auto utf16Of = [&](std::string_view part) {
    return static_cast<int>(text::toUtf16(raw.substr(0, raw.find(part))).length());
  };
  struct Case {
    const char* what;
    int node;
    int utf16;
    std::optional<int> clean;
  };
  const std::vector<Case> cases = {
      {"the first kept character", 3, utf16Of("Keeper one"), 6},
      {"a dropped leading blank gives the next kept character", 3, 0, 6},
      {"inside the first paragraph", 3, utf16Of("one."), 13},
      {"the blank line between paragraphs gives the next paragraph's start", 3, utf16Of("\n\nKeeper"), 19},
      // The emoji is two UTF-16 units and one character.
      {"after a character of two units", 3, utf16Of("two."), 28},
      {"past the text", 3, static_cast<int>(text::toUtf16(raw).length()) + 4, std::nullopt},
      {"a node the clean text holds nothing of", 4, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanOffsetOfNode(clean, c.node, raw, c.utf16, false), c.clean);
  }
}

TEST(NodeOffset, ASpanIsFoundAfterTheOneBeforeWhenTheirTextsRepeat) {
  const std::string raw = "Again and again.\n\nAgain and again.";
  CleanResult clean;
  clean.text = "Again and again.\n\nAgain and again.";
  clean.spans = {{0, 0, 16}, {0, 18, 34}};
  // The second paragraph's "and".
  EXPECT_EQ(cleanOffsetOfNode(clean, 0, raw, 24, false), 24);
  EXPECT_EQ(cleanOffsetOfNode(clean, 0, raw, 6, false), 6);
}

}  // namespace
}  // namespace orvak
