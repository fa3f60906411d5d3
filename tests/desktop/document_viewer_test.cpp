// PDFs read in the document viewers through the AT-SPI backend. Evince gives each page as one
// text object, its lines broken where the page breaks them; the band of the sentence being read
// is measured in that text as a read measures it. Its accessibility bridge crashes on a request
// to an interface an object lacks or for a page's text before it is filled in: captures leave it
// running and silent. Okular shows no page text at all: a read says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/capturer.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

const std::string kFirstSentence = "The keeper climbed the tower at dusk to light the lamp.";

std::optional<ax::Rect> frameOf(const ax::Element& element) {
  const auto position = element.attribute(ax::attr::position);
  const auto size = element.attribute(ax::attr::size);
  if (!position.ok() || !size.ok()) return std::nullopt;
  const auto* p = position.value.as<ax::Point>();
  const auto* s = size.value.as<ax::Size>();
  if (!p || !s) return std::nullopt;
  return ax::Rect{p->x, p->y, s->width, s->height};
}

bool inside(const ax::Rect& outer, const ax::Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const std::vector<ax::Rect>& rects) {
  std::string out;
  for (const auto& r : rects) {
    out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ") ";
  }
  return out;
}

const std::filesystem::path kDocuments = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";

// A document viewer (`program`) showing `pdf` from a home of its own (no settings, no recent
// documents and no last place in the document), with a capturer of its window.
struct Viewer {
  Viewer(const std::string& program, const std::filesystem::path& pdf, std::vector<std::string> env = {})
      : home(test::freshDir(program + "-home")),
        viewer({program, pdf.string()}, withHome(home, std::move(env)), test::ChildProcess::Output::readWithErrors) {}

  static std::vector<std::string> withHome(const std::filesystem::path& home, std::vector<std::string> env) {
    for (std::string& entry : test::homeEnvironment(home)) env.push_back(std::move(entry));
    return env;
  }

  // Waits for the window and brings it to the front (this desktop has no window manager to do
  // it); the capturer, or none when the window did not come.
  std::shared_ptr<Capturer> capturer() {
    if (!test::pollUntil(60, [&] {
          auto windows = desktop->application(viewer.pid()).attribute(ax::attr::windows);
          return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
        })) {
      return nullptr;
    }
    workspace = x11::X11Workspace::open();
    if (!workspace || !toFront()) return nullptr;
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    return Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  }

  bool toFront() {
    return test::pollUntil(60, [&] {
      workspace->activate(viewer.pid());
      const auto front = workspace->frontmostApplication();
      return front && front->pid == viewer.pid();
    });
  }

  // What the viewer printed so far: its warnings and assertions.
  std::vector<std::string> printed() {
    std::vector<std::string> lines;
    while (auto line = viewer.readLine(0.05)) lines.push_back(std::move(*line));
    return lines;
  }

  std::filesystem::path home;
  test::ChildProcess viewer;
  std::shared_ptr<atspi::AtspiDesktop> desktop = std::make_shared<atspi::AtspiDesktop>();
  std::shared_ptr<x11::X11Workspace> workspace;
};

std::variant<Capture, std::string> captureViewer(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return std::string("no capture in 30 s");
  if (auto* capture = std::get_if<Capture>(&*outcome)) return std::move(*capture);
  return std::get<CaptureError>(*outcome).description();
}

TEST(DocumentViewer, TheBandOfAPdfsFirstSentenceLiesOnItsPage) {
  Viewer evince("evince", kDocuments / "lighthouse.pdf");
  const auto capturer = evince.capturer();
  ASSERT_TRUE(capturer) << "no Evince window";

  // The viewer lays its page out after the window shows: a capture and its band count once two
  // rounds in a row agree.
  struct Round {
    Capture capture;
    std::vector<ax::Rect> band;
    std::optional<ax::Rect> page;
  };
  std::optional<Round> previous;
  std::optional<Round> settled;
  std::string last;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    auto outcome = captureViewer(*capturer);
    auto* capture = std::get_if<Capture>(&outcome);
    if (!capture) {
      last = std::get<std::string>(outcome);
      previous.reset();
      return false;
    }
    const auto at = capture->clean.text.find(kFirstSentence);
    if (at == std::string::npos) {
      last = "the first sentence is not in the capture";
      previous.reset();
      return false;
    }
    const int start = text::graphemeCount(std::string_view(capture->clean.text).substr(0, at));
    const text::GraphemeRange sentence{start, start + text::graphemeCount(kFirstSentence)};
    auto measurer = Highlighter::measurerFor(*capture);
    measurer.setSpokenText(std::make_shared<const text::GraphemeText>(capture->clean.text));
    Round round{*capture, measurer.measure(sentence), std::nullopt};
    // The page's text object: the element the sentence's first span came from.
    for (const auto& span : capture->clean.spans) {
      if (span.end > sentence.start && span.start < sentence.end &&
          span.node < static_cast<int>(capture->elements.size())) {
        round.page = frameOf(capture->elements[span.node]);
        break;
      }
    }
    last = "band " + describe(round.band);
    const bool same = previous && previous->capture.clean.text == round.capture.clean.text &&
                      previous->band == round.band && previous->page == round.page;
    previous = round;
    if (same) settled = std::move(round);
    return settled.has_value();
  })) << "last round: " << last;

  ASSERT_TRUE(settled->page) << "the page's text object tells no place";
  const ax::Rect page = *settled->page;
  ASSERT_FALSE(settled->band.empty()) << "no band on the first sentence; page at " << describe({page});
  for (const auto& rect : settled->band) {
    EXPECT_GT(rect.width, 0);
    EXPECT_GT(rect.height, 0);
    EXPECT_TRUE(inside(page, rect)) << describe({rect}) << " outside the page " << describe({page});
  }
  // The sentence runs over two of the page's lines: one rectangle on each, the second below the first.
  ASSERT_EQ(settled->band.size(), 2u) << describe(settled->band);
  EXPECT_GE(settled->band[1].y, settled->band[0].y + settled->band[0].height / 2) << describe(settled->band);
}

// Every capture asks each object only what it implements: the viewer outlives them, prints no
// assertion, and each of its pages is read whole, the text around its links included.
TEST(DocumentViewer, EvinceOutlivesThreeCapturesAndReadsEveryPageWhole) {
  Viewer evince("evince", kDocuments / "harbour.pdf");
  const auto capturer = evince.capturer();
  ASSERT_TRUE(capturer) << "no Evince window";
  const std::string document = test::readFile(kDocuments / "harbour.txt");
  ASSERT_FALSE(document.empty());

  // The viewer fills its pages' text in after the window shows: the first capture that counts
  // holds the first page's first sentence and the last page's last.
  std::vector<Capture> captures;
  std::string last;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    auto outcome = captureViewer(*capturer);
    if (auto* capture = std::get_if<Capture>(&outcome)) {
      last = capture->clean.text;
      if (last.find("The old light on the north pier") != std::string::npos &&
          last.find("stand through them.") != std::string::npos) {
        captures.push_back(std::move(*capture));
      }
    } else {
      last = std::get<std::string>(outcome);
    }
    return !captures.empty();
  })) << "last capture: " << last;
  for (int more = 0; more < 2; ++more) {
    auto outcome = captureViewer(*capturer);
    ASSERT_TRUE(std::holds_alternative<Capture>(outcome)) << std::get<std::string>(outcome);
    captures.push_back(std::get<Capture>(std::move(outcome)));
  }

  EXPECT_FALSE(evince.viewer.exited()) << "the viewer ended during the captures";
  for (const auto& line : evince.printed()) {
    EXPECT_EQ(line.find("assertion"), std::string::npos) << line;
    EXPECT_EQ(line.find("CRITICAL"), std::string::npos) << line;
  }
  // The footnote is read whole after a sentence's end; the rest of the document in its order.
  const std::string footnote = "Her diary is now kept in the town library, bound in blue cloth.";
  std::string body = document;
  body.erase(body.find(footnote), footnote.size());
  for (std::size_t i = 0; i < captures.size(); ++i) {
    SCOPED_TRACE("capture " + std::to_string(i + 1));
    const Capture& capture = captures[i];
    EXPECT_EQ(capture.profile->name, "pdf-poppler");
    EXPECT_GE(test::wordF1(capture.clean.text, document), 0.95) << capture.clean.text;
    EXPECT_EQ(test::sentencesOutOfOrder(capture.clean.text, body), std::vector<std::string>{}) << capture.clean.text;
    const auto note = capture.clean.text.find(footnote);
    EXPECT_TRUE(note != std::string::npos && note >= 2 && capture.clean.text.compare(note - 2, 2, ". ") == 0)
        << capture.clean.text;
    // The link's words and the text on either side of it.
    EXPECT_NE(capture.clean.text.find("kept the records of the work in the harbour"), std::string::npos)
        << capture.clean.text;
  }
}

// The two-column fixture in Evince, one text a page: a click on a word of either column starts the
// read at that word's sentence, and the band of a sentence over three lines of the second column
// lies on them, by Evince's own answer for the characters at the band's ends.
TEST(DocumentViewer, EvinceStartsAtTheClickedSentenceOfEitherColumnAndBandsItsLines) {
  Viewer evince("evince", kDocuments / "harbour.pdf");
  test::ProgramReader reader(evince.viewer.pid(), "evince");
  ASSERT_TRUE(reader.ready()) << "no Evince window in front";
  const auto whole = [&] {
    std::string last;
    auto c = reader.captureUntil(
        [](const Capture& c) {
          return c.clean.text.find("The old light on the north pier") != std::string::npos &&
                 c.clean.text.find("stand through them.") != std::string::npos;
        },
        60, &last);
    EXPECT_TRUE(c) << "the whole document was never read; last read:\n" << last;
    return c;
  };
  auto capture = whole();
  ASSERT_TRUE(capture);
  for (const std::string sentence : {"She wrote about the weather, the workers and the slow rise of the tower.",
                                     "Most of the drawings were made by hand in a small office above the fish market."}) {
    SCOPED_TRACE(sentence);
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range) << capture->clean.text;
    reader.expectBandOnRange(*capture, *range);
  }
  for (const auto& [sentence, word] : {std::pair{std::string("Her notes give the only account"), 4},
                                       std::pair{std::string("Most of the drawings were made"), 12}}) {
    SCOPED_TRACE(sentence);
    const auto head = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(head) << capture->clean.text;
    const auto box = reader.band(*capture, {head->start + word, head->start + word + 4});
    ASSERT_FALSE(box.empty());
    reader.click({box.front().x + box.front().width / 2, box.front().y + box.front().height / 2});
    capture = whole();
    ASSERT_TRUE(capture);
    const auto now = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(now) << capture->clean.text;
    // Where the word is after the click tells a page that moved from a click resolved wrongly.
    EXPECT_EQ(reader.clicks().offset(*capture), now->start)
        << "clicked at " << test::describe(box) << ", where the word is now "
        << test::describe(reader.band(*capture, {now->start + word, now->start + word + 4}));
  }
  EXPECT_FALSE(evince.viewer.exited()) << "the viewer ended";
}

// Evince's pages tell no selection: a mouse selection over a hyphenated line break, begun and
// ended inside words, starts the read at its first word all the same; a click elsewhere takes it
// away.
TEST(DocumentViewer, EvinceStartsAtAMouseSelectionUntilAClickTakesItAway) {
  Viewer evince("evince", kDocuments / "harbour.pdf");
  test::ProgramReader reader(evince.viewer.pid(), "evince");
  ASSERT_TRUE(reader.ready()) << "no Evince window in front";
  const auto whole = [](const Capture& c) {
    return c.clean.text.find("The old light on the north pier") != std::string::npos &&
           c.clean.text.find("stand through them.") != std::string::npos;
  };
  std::string last;
  const auto capture = reader.captureUntil(whole, 60, &last);
  ASSERT_TRUE(capture) << "the whole document was never read; last read:\n" << last;
  reader.expectSelectionStartsTheRead(*capture, "small office above the fish", "Nobody", whole);
  EXPECT_FALSE(evince.viewer.exited()) << "the viewer ended";
}

// Okular draws its pages and shows their text to nobody: a read says so, naming it, rather than
// reading its sidebar or tool bars as the document.
TEST(DocumentViewer, OkularSaysItShowsNoDocumentText) {
  Viewer okular("okular", kDocuments / "harbour.pdf", {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  const auto capturer = okular.capturer();
  ASSERT_TRUE(capturer) << "no Okular window";
  auto outcome = captureViewer(*capturer);
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << std::get<Capture>(outcome).clean.text;
  EXPECT_EQ(std::get<std::string>(outcome),
            "Okular doesn't show this document's text to the desktop's accessibility support");
}

}  // namespace
}  // namespace orvak
