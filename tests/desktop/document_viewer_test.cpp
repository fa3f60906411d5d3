// A PDF read in a document viewer (Evince) through the AT-SPI backend: the viewer gives its page
// as one text object, its lines broken where the page breaks them, and the band of the sentence
// being read is measured in that text as a read measures it.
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
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/proc_apps.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"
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

TEST(DocumentViewer, TheBandOfAPdfsFirstSentenceLiesOnItsPage) {
  // Its own home: no settings, no recent documents and no last place in the document.
  const auto home = test::freshDir("evince-home");
  const auto pdf = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/lighthouse.pdf";
  test::ChildProcess viewer({"evince", pdf.string()},
                            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                             "XDG_DATA_HOME=" + (home / ".local/share").string(),
                             "XDG_CACHE_HOME=" + (home / ".cache").string()},
                            true);

  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(test::pollUntil(60, [&] {
    auto windows = desktop->application(viewer.pid()).attribute(ax::attr::windows);
    return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
  }));

  const auto front = x11::describeProcess(viewer.pid(), std::pair<std::string, std::string>{"evince", "Evince"});
  ASSERT_TRUE(front);
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, std::make_shared<test::ProgramInFront>(*front),
                                 std::make_shared<sim::SimEvents>(sim));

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
    std::optional<CaptureOutcome> outcome;
    capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
    auto* capture = std::get_if<Capture>(&*outcome);
    if (!capture) {
      last = std::get<CaptureError>(*outcome).description();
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
    std::vector<std::string> characters;
    for (const auto& g : text::graphemes(capture->clean.text)) characters.emplace_back(g);
    measurer.setSpokenText(std::move(characters));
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

}  // namespace
}  // namespace orvak
