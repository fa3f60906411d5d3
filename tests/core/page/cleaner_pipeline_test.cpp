// The whole cleaning pipeline on recorded windows (tests/fixtures/cleaner, in the capture dump
// form) and on the smallest inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/json.h"
#include "core/page/cleaner.h"
#include "core/page/reading_profile.h"
#include "core/page/pdf_text.h"
#include "core/text/text.h"
#include "tests/core/page/cleaner_page.h"

namespace Cleaner = orvak::Cleaner;
namespace json = orvak::json;
using orvak::AXNode;
using orvak::CleanResult;
using orvak::Frame;
using orvak::ReadStart;
using Counts = std::map<std::string, int>;
using orvak::Role;
using orvak::Subrole;

namespace {

// A recorded window as the capture dump gives it: the node list, with its window frame, bundle id
// and address when the dump's meta holds them.
struct Fixture {
  std::vector<AXNode> nodes;
  std::optional<Frame> windowFrame;
  std::optional<std::string> bundleId;
  std::optional<std::string> url;

  // The reading profile comes from bundleId and url together, and url goes to the cleaner as well,
  // so a copy with another bundleId or windowFrame (as in PdfPage and NewsArticle) is cleaned from
  // the same nodes under another profile or view.
  CleanResult clean() const { return Cleaner::clean(nodes, windowFrame, orvak::profileFor(bundleId, url), url); }
};

Fixture load(const std::string& name) {
  // The path is relative, so it resolves against the working directory: the tests must run from
  // the directory that holds tests/fixtures.
  std::ifstream in("tests/fixtures/cleaner/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const json::Json j = json::parse(text.str());
  Fixture f;
  // Nodes keep their order in the file, because a span's node field is an index into this vector
  // (expectSpansOnTheirNodes looks it up with nodes.at).
  for (const auto& n : j.at("nodes")) f.nodes.push_back(n.get<AXNode>());
  const auto& meta = j.at("meta");
  f.bundleId = json::getOptional<std::string>(meta, "bundleId");
  f.url = json::getOptional<std::string>(meta, "url");
  // The window frame is four numbers in Frame's order; at() throws std::out_of_range if the array
  // holds fewer than four.
  if (auto frame = json::getOptional<std::vector<double>>(meta, "windowFrame")) {
    f.windowFrame = Frame{frame->at(0), frame->at(1), frame->at(2), frame->at(3)};
  }
  return f;
}

// Every span must cover text that its node really holds: spans never drift from the text.
void expectSpansOnTheirNodes(const CleanResult& r, const std::vector<AXNode>& nodes, bool pdf = false) {
  // Span offsets are counted in the same units as r.chars, not in bytes, so each one goes through
  // the grapheme map to a UTF-8 byte offset before substr; the curly quotes in the news text take
  // three bytes each but count as one.
  const auto map = orvak::text::GraphemeMap(r.text);
  int previousEnd = 0;
  for (const auto& span : r.spans) {
    // The three checks make spans ordered, non-overlapping, non-empty and within the text, in that
    // order.
    ASSERT_LE(previousEnd, span.start);
    ASSERT_LT(span.start, span.end);
    ASSERT_LE(span.end, r.chars);
    previousEnd = span.end;
    const std::string covered = r.text.substr(std::size_t(map.utf8Offset(span.start)),
                                              std::size_t(map.utf8Offset(span.end) - map.utf8Offset(span.start)));
    // A node without text gives an empty source, so any span on it fails the find below.
    std::string source = nodes.at(std::size_t(span.node)).text.value_or("");
    // The cleaned text of a PDF viewer has had its lines repaired (hyphens joined, ligatures
    // spelled out), so the node's raw text is repaired the same way before the comparison.
    if (pdf) source = Cleaner::repairPdfText(source);
    // The covered text need only occur somewhere in the node's normalised text: a span may cover
    // one piece of a node, as spans[1] below is one of three pieces of a paragraph.
    EXPECT_NE(Cleaner::norm(source).find(covered), std::string::npos) << "span of node " << span.node;
  }
}

}  // namespace

TEST(CleanerPipelineTest, NewsArticle) {
  const Fixture page = load("news_article.json");
  const CleanResult r = page.clean();
  EXPECT_EQ(r.text,
            "Council approves the new river bridge\n\n"
            "The city council voted 7 to 2 on Monday night to fund a second crossing over the river, ending a debate "
            "that has run for more than a decade.\n\n"
            "Construction is expected to begin next spring. \u201cThis bridge connects two halves of our city,\u201d "
            "the mayor said after the vote, adding that the old crossing would stay open for cyclists.\n\n"
            "Residents on both banks have waited years for the project. Shop owners near the old bridge said traffic "
            "had grown every year since the rail station opened, and that deliveries now take twice as long as they "
            "did.\n\n"
            "What happens next\n\n"
            "The council will choose a builder in the autumn. A public meeting about the design is planned for "
            "September, and the full plans will be shown at the library until then.");
  EXPECT_EQ(r.chars, 766);
  EXPECT_EQ(r.region, "#13 AXGroup/AXDocumentArticle depth=3");
  EXPECT_EQ(r.regionStrategy, "landmark-main>article");
  // Every reason the cleaner drops text by is counted twice, in characters here and in pieces
  // below, and both maps must match exactly, so a new drop reason on this page breaks the test.
  EXPECT_EQ(r.droppedCharsByReason, (Counts{{"back-matter", 115}, {"byline", 27}, {"class", 32}, {"credit", 23},
                                           {"figure-caption", 25}, {"header-meta", 20}, {"kicker", 9},
                                           {"link-dense", 48}, {"role", 9}, {"subrole", 22}, {"ui-label", 5}}));
  EXPECT_EQ(r.droppedPiecesByReason, (Counts{{"back-matter", 2}, {"byline", 1}, {"class", 3}, {"credit", 1},
                                            {"figure-caption", 1}, {"header-meta", 1}, {"kicker", 1},
                                            {"link-dense", 3}, {"role", 1}, {"subrole", 4}, {"ui-label", 1}}));
  EXPECT_EQ(r.keptPieces, 14);
  // The second heading starts two past the end of the last visible stretch: 577 plus the "\n\n"
  // break gives 579.
  EXPECT_EQ(r.headingStarts, (std::vector<int>{0, 579}));
  EXPECT_EQ(r.start, (ReadStart{0, ReadStart::Reason::top, 4}));
  // Each gap of two between stretches is a paragraph break (37 to 39, 179 to 181, 364 to 366); the
  // section from 579 lies below the recorded window and is not listed.
  EXPECT_EQ(r.visibleSpans, (std::vector<std::array<int, 2>>{{0, 37}, {39, 179}, {181, 364}, {366, 577}}));
  EXPECT_EQ(r.spans.size(), 8u);
  EXPECT_EQ(r.spans[1], (orvak::TextSpan{29, 39, 61}));  // the first of three pieces of one paragraph
  expectSpansOnTheirNodes(r, page.nodes);
  EXPECT_EQ(r.score.quality, "good");
  // Encoding to JSON and decoding back must give an equal result, so every field of CleanResult
  // survives the round trip.
  EXPECT_EQ(json::decode<CleanResult>(json::encode(r)), r);

  // Scrolled down so that only the second section is on screen: reading starts at its heading.
  Fixture scrolled = page;
  // Moving the frame's top to 880 leaves only the second section in view, so reading starts at its
  // heading, offset 579.
  scrolled.windowFrame = Frame{0, 880, 1280, 800};
  const CleanResult s = scrolled.clean();
  EXPECT_EQ(s.start, (ReadStart{579, ReadStart::Reason::viewport, 4}));  // counted before the back-matter cut
  // 600 falls inside the section that starts at 579 and is on screen; 10 falls in the title, which
  // is above the view now.
  EXPECT_EQ(s.onScreen(600), true);
  EXPECT_EQ(s.onScreen(10), false);
}

TEST(CleanerPipelineTest, MailMessage) {
  const Fixture mail = load("mail_message.json");
  const CleanResult r = mail.clean();
  EXPECT_EQ(r.text,
            "Lunch on Friday\n\nHi Bob,\n\nAre we still on for lunch on Friday? I booked a table for two at the place "
            "near the station for half past twelve.");
  EXPECT_EQ(r.regionStrategy, "mail-message");
  EXPECT_EQ(r.regionNodeId, 3);
  EXPECT_EQ(r.headingStarts, (std::vector<int>{0}));
  // The quoted reply's 129 characters are counted, but it adds no entry to the piece counts below.
  EXPECT_EQ(r.droppedCharsByReason, (Counts{{"outside-region", 72}, {"quoted-reply", 129}}));
  EXPECT_EQ(r.droppedPiecesByReason, (Counts{{"outside-region", 1}}));
  // The subject is visible but has no frame: counted as on screen, never a visible stretch.
  EXPECT_EQ(r.visibleSpans, (std::vector<std::array<int, 2>>{{17, 24}, {26, 139}}));
  EXPECT_EQ(r.start, (ReadStart{0, ReadStart::Reason::top, 6}));  // paragraphs counted before the cut
  expectSpansOnTheirNodes(r, mail.nodes);
}

TEST(CleanerPipelineTest, DocumentEditor) {
  const Fixture doc = load("document_editor.json");
  const CleanResult r = doc.clean();
  EXPECT_EQ(r.regionStrategy, "gdocs-document");
  EXPECT_EQ(r.keptPieces, 1);
  EXPECT_EQ(r.spans.size(), 7u);  // one text area, one span per line paragraph
  EXPECT_NE(r.text.find("\n\nReferences\n\nOur earlier plan."), std::string::npos);  // never cut in an editor
  EXPECT_EQ(r.start, (ReadStart{235, ReadStart::Reason::cursor, 7}));
  // Checks that the cursor offset 235 lands on the start of the sentence the cursor is in.
  EXPECT_EQ(r.text.substr(235, 16), "The largest risk");
  EXPECT_EQ(r.droppedCharsByReason, (Counts{{"role", 5}}));
  expectSpansOnTheirNodes(r, doc.nodes);
}

TEST(CleanerPipelineTest, PdfPage) {
  const Fixture pdf = load("pdf_page.json");
  const CleanResult r = pdf.clean();
  EXPECT_EQ(r.text,
            "Effects of Light on Growth\n\n"
            "We grew forty seedlings under two kinds of light and measured their height every day for three weeks. "
            "The results are summarized in Table 2.\n\n"
            "Plants under the blue light grew faster in the first week, but by the third week the difference between "
            "the two groups had almost gone.\n\n"
            "Comments\n\n"
            "These notes are part of the study and are read.");
  EXPECT_EQ(r.regionStrategy, "scrolled-view+descend");
  EXPECT_EQ(r.droppedCharsByReason, (Counts{{"back-matter", 48}}));
  EXPECT_EQ(r.headingStarts, (std::vector<int>{0, 307}));
  // The fixture comes from a PDF viewer, so the spans are compared with the repaired node text.
  expectSpansOnTheirNodes(r, pdf.nodes, true);

  // The same page in a browser: no line repair, and "Comments" opens the back matter.
  Fixture browser = pdf;
  // Only the profile changes: under a browser's profile the broken line in "T\nable 2." stays as
  // it is, and the back matter now takes four pieces, "Comments" and its notes among them.
  browser.bundleId = "org.gnome.Epiphany";
  const CleanResult b = browser.clean();
  EXPECT_NE(b.text.find("summarized in T\nable 2."), std::string::npos);
  EXPECT_EQ(b.text.find("Comments"), std::string::npos);
  EXPECT_EQ(b.droppedPiecesByReason, (Counts{{"back-matter", 4}}));
}

TEST(CleanerPipelineTest, SmallestInputs) {
  const CleanResult empty = Cleaner::clean({}, std::nullopt, orvak::profileFor(std::nullopt), std::nullopt);
  CleanResult expected;
  // An empty node list gives a default CleanResult whose only set field is the score of the empty
  // string; so "none" and "window" below are CleanResult's own defaults.
  expected.score = orvak::ContentScorer::score("");
  EXPECT_EQ(empty, expected);
  EXPECT_EQ(empty.region, "none");
  EXPECT_EQ(empty.regionStrategy, "window");

  // A fresh Page already holds node 0, a window with no children, so the window itself becomes the
  // region.
  orvak::testing::Page window;
  const CleanResult bare = Cleaner::clean(window.nodes(), Frame{0, 0, 800, 600}, orvak::profileFor("org.gnome.Epiphany"), std::nullopt);
  EXPECT_EQ(bare.text, "");
  EXPECT_EQ(bare.region, "#0 AXWindow depth=0");
  EXPECT_EQ(bare.regionNodeId, 0);
  EXPECT_EQ(bare.regionStrategy, "window");
  EXPECT_EQ(bare.keptPieces, 0);
  EXPECT_EQ(bare.start, ReadStart{});
}

TEST(CleanerPipelineTest, ACookieOrConsentNoticeIsNeitherReadNorWhereReadingStarts) {
  using orvak::testing::N;
  using orvak::testing::prose;
  const std::string notice =
      "Our website uses cookies to improve your experience, to show you personalised offers and to understand how "
      "our pages are used. You can change your choices at any time from the link at the foot of every page.";
  struct Case {
    const char* what;
    N box;
    bool dropped;
  };
  // The baking region shows that a title mentioning cookies is not enough on its own; an unnamed
  // group is kept as well.
  const Case cases[] = {
      {"a dialog", {.subrole = Subrole::applicationDialog}, true},
      {"an alert dialog", {.subrole = Subrole::applicationAlertDialog}, true},
      {"a region named for cookies", {.subrole = Subrole::landmarkRegion, .title = "Cookie banner"}, true},
      {"a region named for consent", {.subrole = Subrole::landmarkRegion, .title = "Privacy and consent"}, true},
      {"a group whose id names consent", {.domId = "onetrust-consent-sdk"}, true},
      {"a group whose id names cookies", {.domId = "CybotCookiebotDialog"}, true},
      {"a region about baking", {.subrole = Subrole::landmarkRegion, .title = "Chocolate chip cookies"}, false},
      {"an unnamed group", {}, false},
  };
  for (const Case& c : cases) {
    orvak::testing::Page page;
    const int web = page.add(0, {.role = Role::webArea, .frame = Frame{0, 0, 1280, 800}});
    const int box = page.add(web, c.box);
    // The notice is added before the story, so when it is kept the text starts with the notice and
    // not with the story.
    page.add(box, {.role = Role::staticText, .text = notice, .frame = Frame{40, 20, 1200, 60}});
    std::vector<std::string> story;
    for (int k = 0; k < 3; ++k) {
      story.push_back(prose(400, k));
      page.add(web, {.role = Role::staticText, .text = story.back(), .frame = Frame{40, 120.0 + 140 * k, 1200, 120}});
    }
    const CleanResult r = Cleaner::clean(page.nodes(), Frame{0, 0, 1280, 800}, orvak::profileFor("chromium"), std::nullopt);
    EXPECT_EQ(r.regionStrategy.starts_with("largest-webarea"), true) << c.what;
    EXPECT_EQ(r.text.find("uses cookies") == std::string::npos, c.dropped) << c.what;
    EXPECT_EQ(r.text.starts_with(story.front()), c.dropped) << c.what;
    // Reading starts at offset 0 in every case: at the story when the notice is dropped, at the
    // notice when it is kept.
    EXPECT_EQ(r.start.offset, 0) << c.what;
  }

  // A site's own cookie policy, read as a page, is the story and stays.
  orvak::testing::Page policy;
  const int web = policy.add(0, {.role = Role::webArea, .frame = Frame{0, 0, 1280, 800}});
  // The same kind of region with a cookie title, but here it holds the page's whole text.
  const int box = policy.add(web, {.subrole = Subrole::landmarkRegion, .title = "Cookie policy"});
  for (int k = 0; k < 3; ++k) {
    policy.add(box, {.role = Role::staticText, .text = prose(400, k), .frame = Frame{40, 20.0 + 140 * k, 1200, 120}});
  }
  const CleanResult r = Cleaner::clean(policy.nodes(), Frame{0, 0, 1280, 800}, orvak::profileFor("chromium"), std::nullopt);
  EXPECT_EQ(r.text.starts_with(prose(400, 0)), true);
}

TEST(CleanerPipelineTest, MalformedParentsAreTreatedAsRoots) {
  // A list whose parents point forward or out of range (a damaged dump) must not hang or crash.
  orvak::testing::Page page;
  const int a = page.text(0, "First text");
  const int b = page.text(0, "Second text");
  // The page holds nodes 0 to 2, so 7 is out of range, and b is made its own parent.
  page[a].parent = 7;
  page[b].parent = b;
  const CleanResult r = Cleaner::clean(page.nodes(), std::nullopt, orvak::profileFor(std::nullopt), std::nullopt);
  // Both texts fall outside the region: "First text" is 10 characters and "Second text" 11, 21 in
  // all.
  EXPECT_EQ(r.droppedCharsByReason, (Counts{{"outside-region", 21}}));
}

TEST(CleanerPipelineTest, APageHoldingMoreTextThanAReadCanUseIsCleanedFromItsFirstPartAndSaysWhatWasLeftOut) {
  // Paragraphs of lines; the third one passes the bound and is cut after a line, the fourth is
  // left out whole.
  const auto lineOf = [](std::size_t i) {
    char buf[64];
    // %07zu pads every number to seven digits, so each line is 44 bytes long as long as the number
    // stays below ten million.
    std::snprintf(buf, sizeof buf, "Night %07zu: the keeper trimmed the wick.\n", i);
    return std::string(buf);
  };
  const std::string line = lineOf(0);
  // Each paragraph takes about two fifths of the bound, so two fit whole and the third crosses it.
  const std::size_t perParagraph = Cleaner::kMaxTextBytes * 2 / 5 / line.size();
  std::string paragraph;
  for (std::size_t i = 0; i < perParagraph; ++i) paragraph += lineOf(i);
  orvak::testing::Page page;
  const int article = page.add(0, {.role = Role::group});
  // Each paragraph gets one more line, with its own number, so the three paragraphs differ.
  for (int i = 0; i < 3; ++i) page.text(article, paragraph + lineOf(perParagraph + std::size_t(i)));
  page.text(article, "The last words of the page.");

  const CleanResult r = Cleaner::clean(page.nodes(), std::nullopt, orvak::profileFor(std::nullopt), std::nullopt);
  EXPECT_LE(r.text.size(), Cleaner::kMaxTextBytes);
  EXPECT_GT(r.text.size(), Cleaner::kMaxTextBytes - line.size() * 2) << "what a read can use is all taken";
  EXPECT_EQ(r.text.find("The last words"), std::string::npos);
  ASSERT_TRUE(r.droppedCharsByReason.contains("text-limit"));
  // Each paragraph is one line longer than `paragraph`; the third keeps the whole lines that fit.
  const int paragraphChars = int(paragraph.size() + line.size());
  // The room left after two whole paragraphs, rounded down to whole lines: 100 bytes of room with
  // 44-byte lines keeps 88.
  const int taken = int(Cleaner::kMaxTextBytes - 2 * std::size_t(paragraphChars)) / int(line.size()) * int(line.size());
  const int lastChars = int(std::string("The last words of the page.").size());
  // What is dropped is the third paragraph's rest plus the whole last text, "The last words of the
  // page.", which is 27 characters.
  EXPECT_EQ(r.droppedCharsByReason.at("text-limit"), paragraphChars - taken + lastChars);
  EXPECT_EQ(r.droppedPiecesByReason.at("text-limit"), 2) << "the cut paragraph's rest and the last one";

  // Within the bound nothing is cut.
  orvak::testing::Page small;
  // One paragraph is about two fifths of the bound, well within it.
  small.text(small.add(0, {.role = Role::group}), paragraph);
  EXPECT_FALSE(Cleaner::clean(small.nodes(), std::nullopt, orvak::profileFor(std::nullopt), std::nullopt).droppedCharsByReason.contains("text-limit"));
}
