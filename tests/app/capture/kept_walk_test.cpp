// The walk begun at the first tap is the double tap's walk, in every program a read is made of,
// unless the program told of a change since or its text moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using test::Json;

struct Program {
  const char* kind;
  Json app;
  Json children;
};

Json placed(const std::string& text, const std::string& ref, double y) {
  Json p = test::para(text, ref);
  p["frame"] = {40, y, 800, 40};
  return p;
}

Json paragraphs() {
  return Json::array({placed(test::kRiver, "first", 100), placed(test::kLake, "second", 160),
                      placed(test::kRiver + " Again.", "third", 220)});
}

std::vector<Program> programs() {
  Json page = test::webArea(paragraphs());
  page["frame"] = {0, 80, 1000, 700};
  Json document = {{"role", "AXTextArea"}, {"frame", {0, 80, 1000, 700}}, {"children", paragraphs()}};
  Json terminal = {{"role", "AXTextArea"}, {"ref", "rows"}, {"frame", {0, 0, 1000, 800}},
                   {"value", test::kRiver + "\n" + test::kLake}};
  return {
      {"web page", test::chromium(), Json::array({page})},
      {"document", {{"name", "Writer"}, {"bundleId", "libreoffice-writer"}}, Json::array({document})},
      {"editor", {{"name", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}}, Json::array({document})},
      {"terminal", {{"name", "Terminal"}, {"bundleId", "xfce4-terminal"}}, Json::array({terminal})},
  };
}

struct Kept {
  test::CaptureHarness h;
  explicit Kept(const Program& p) : h(test::sceneWith(p.app, p.children, {{"activeWindow", "win"}})) {
    h.desktop->tellChanges(true);
    h.capturer->keepWalk = true;
  }
  // A double tap: its first tap walks, the program does `between`, the capture follows.
  Capture doubleTap(const std::function<void()>& between = {}) {
    h.capturer->firstTap(0.45);
    h.vt.advance(0.1);
    if (between) between();
    return h.page();
  }
  int walks() const { return h.desktop->walkCount("win"); }
};

TEST(KeptWalk, TheFirstTapsWalkIsTheDoubleTapsInEveryProgram) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const Capture read = k.doubleTap();
    EXPECT_EQ(read.attempts, 0) << "the double tap walked again";
    EXPECT_EQ(k.walks(), 1);
    EXPECT_NE(read.clean.text.find("Oxbow lakes"), std::string::npos) << read.clean.text;
  }
}

TEST(KeptWalk, AChangeSinceTheFirstTapIsWalkedAgainAndRead) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const std::string target = std::string(p.kind) == "terminal" ? "rows" : "second";
    const Capture read =
        k.doubleTap([&] { k.h.desktop->setAttribute(target, ax::attr::value, ax::Value("Meanders migrate downstream.")); });
    EXPECT_GE(read.attempts, 1) << "a stale walk was read";
    EXPECT_NE(read.clean.text.find("Meanders migrate"), std::string::npos) << read.clean.text;
  }
}

// A program ends elements it made for earlier questions, and tells of each: that changes only a
// walk that holds one.
TEST(KeptWalk, AnElementThatEndedMakesOnlyAWalkHoldingItStale) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const Capture aside = k.doubleTap([&] { k.h.desktop->tellEnded("app"); });
    EXPECT_EQ(aside.attempts, 0) << "an element no walk holds made the walk stale";
    const std::string held = std::string(p.kind) == "terminal" ? "rows" : "second";
    const Capture inWalk = k.doubleTap([&] { k.h.desktop->tellEnded(held); });
    EXPECT_GE(inWalk.attempts, 1) << "a walk holding an element that ended was read";
  }
}

// Scrolling tells the service nothing: the texts' places tell, and the kept walk is placed anew
// instead of walked, reading what a walk would.
TEST(KeptWalk, AViewScrolledSinceTheLastReadIsPlacedAnewAndReadsAsAWalkWould) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    ASSERT_EQ(k.doubleTap().attempts, 0);
    k.h.desktop->scroll("win", 130);
    const Capture kept = k.doubleTap();
    const int walks = k.walks();
    k.h.capturer->keepWalk = false;
    const Capture walked = k.h.page();
    EXPECT_EQ(walks, 1) << "the scrolled view was walked again";
    EXPECT_EQ(kept.clean.text, walked.clean.text);
    EXPECT_EQ(kept.clean.start, walked.clean.start);
    EXPECT_EQ(kept.windowFrame, walked.windowFrame);
  }
}

}  // namespace
}  // namespace orvak
