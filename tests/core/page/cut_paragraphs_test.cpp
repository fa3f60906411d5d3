// A paragraph a page's or a column's end cuts comes as two texts: which pairs of texts are one.
#include "core/page/cut_paragraphs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvak {
namespace {

// Builds a text node for goesOn with a plain-text role and parent 1 by default, so a case differs
// from the usual one only in the argument it sets; the frame may be left out.
AXNode text(std::string t, std::optional<Frame> frame = std::nullopt, Role role = Role::staticText,
            std::int64_t parent = 1) {
  AXNode n;
  n.role = role;
  n.parent = parent;
  n.text = std::move(t);
  n.frame = frame;
  return n;
}

TEST(CutParagraphs, APartEndingAtAWrapGoesOnInItsRestAcrossAPageOrAColumn) {
  // Frames read as x, y, width and height: the page foot ends at y 960, the next page's top is 140
  // points below that, and rightBelow starts at 968, only 8 points lower.
  const Frame pageFoot{200, 900, 600, 60};
  const Frame nextPageTop{200, 1100, 600, 80};  // the margins of two pages between them
  const Frame rightBelow{200, 968, 600, 80};     // a paragraph's spacing between them
  const Frame nextColumnTop{520, 300, 280, 80};  // higher, beside it
  const Frame staleUnknown{57, 153, 1, 1};       // Writer's place of a text it handed out off screen
  const struct {
    const char* what;
    AXNode previous;
    AXNode next;
    // In these cases, with this flag false, a pair joins only when the first text ends with no
    // blank and the rest starts in lower case.
    bool endsAtWraps;
    bool goesOn;
  } cases[] = {
      {"cut at a wrap by the page's end", text("under a grey ", pageFoot), text("November sky.", nextPageTop), true, true},
      {"cut between two sentences", text("at low water. ", pageFoot), text("The crew left.", nextPageTop), true, true},
      {"cut by the column's end", text("under a grey ", pageFoot), text("November sky.", nextColumnTop), true, true},
      {"a place not told", text("under a grey ", pageFoot), text("November sky.", staleUnknown), true, true},
      {"a blank the writer left, the next paragraph right below", text("at low water. ", pageFoot),
       text("The crew left.", rightBelow), true, false},
      {"a program whose cut texts do not end at wraps", text("under a grey ", pageFoot),
       text("November sky.", nextPageTop), false, false},
      {"two blanks are the writer's", text("at low water.  ", pageFoot), text("The crew left.", nextPageTop), true,
       false},
      {"no blank at the end", text("at low water.", pageFoot), text("The crew left.", nextPageTop), true, false},
      {"a sentence left open, its rest in lower case", text("under a grey", pageFoot),
       text("sky at dawn.", rightBelow), false, true},
      {"a heading is never cut", text("Section 2 ", pageFoot, Role::heading), text("Its banks.", nextPageTop), true,
       false},
      {"a caption is no rest of a paragraph of the body", text("under a grey ", pageFoot),
       text("Figure 1: The gauge.", nextPageTop, Role::staticText, 7), true, false},
      {"an empty text", text("under a grey ", pageFoot), text(" ", nextPageTop), true, false},
  };
  for (const auto& c : cases) {
    // The cases show one trailing blank marks a wrap while two blanks or none do not, and a
    // heading, a text under another parent or a blank-only text never goes on, whatever the flag.
    EXPECT_EQ(CutParagraphs::goesOn(c.previous, c.next, c.endsAtWraps), c.goesOn) << c.what;
  }
}

}  // namespace
}  // namespace orvak
