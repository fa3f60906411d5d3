// Programs of kinds no reading profile knows, as simulated scenes shaped like them
// (tests/fixtures/scenes/unknown/): the read finds the document by what the tree says, leaves the
// program's furniture out, says why it chose the region, and says so when a program shows no text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture/document_more.h"
#include "tests/app/capture/capture_test_support.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

using test::CaptureHarness;
using test::Json;

Json scene(const std::string& name) {
  std::ifstream in("tests/fixtures/scenes/unknown/" + name + ".scene.json");
  std::stringstream s;
  s << in.rdbuf();
  return Json::parse(s.str());
}

struct Case {
  const char* scene;
  std::vector<std::string> read;     // each in the read, in this order
  std::vector<std::string> notRead;  // none in the read
  const char* strategy;
};

TEST(UnknownPrograms, TheDocumentIsReadAndTheFurnitureNot) {
  const std::string first = "The ferry leaves the north quay at seven";
  const std::string last = "whenever the wind blows harder than a strong gale.";
  for (const Case& c : {
           Case{"info-bar-above-text", {first, last}, {"Do you want to load the newer version", "Reload"}, "text-area"},
           Case{"status-bar-below-pages", {first, last}, {"Page 1 of 12"}, "scrolled-view"},
           Case{"controls-beside-text", {first, last}, {"Paragraph spacing", "Typeface", "Number every line"},
                "text-area"},
           Case{"long-text-area", {"Entry 1. The lamp was lit at dusk on day 1", "on day 60 and the glass"},
                {"Open", "Print"}, "text-area"},
           Case{"two-text-areas", {first, last}, {"Notes for myself"}, "text-area"},
       }) {
    SCOPED_TRACE(c.scene);
    CaptureHarness h(scene(c.scene));
    const Capture page = h.page();
    std::size_t after = 0;
    for (const auto& words : c.read) {
      const auto at = page.clean.text.find(words, after);
      EXPECT_NE(at, std::string::npos) << "\"" << words << "\" not read, or out of order, in:\n" << page.clean.text;
      if (at != std::string::npos) after = at + words.size();
    }
    for (const auto& words : c.notRead) {
      EXPECT_EQ(page.clean.text.find(words), std::string::npos) << "\"" << words << "\" read in:\n" << page.clean.text;
    }
    EXPECT_EQ(page.clean.regionStrategy, c.strategy);
    // Each shows all of its document: nothing to read on for.
    EXPECT_FALSE(page.runsPastView);
    // Why the region was chosen is kept with the cleaned page, for the capture dump.
    ASSERT_TRUE(page.clean.regionWhy);
    EXPECT_NE(page.clean.regionWhy->find("characters"), std::string::npos) << *page.clean.regionWhy;
  }
}

TEST(UnknownPrograms, ALargerRegionBesideTheChosenOneIsNamedAsTheOneItBeat) {
  CaptureHarness h(scene("two-text-areas"));
  const auto why = h.page().clean.regionWhy.value_or("");
  EXPECT_NE(why.find("next: text area"), std::string::npos) << why;
}

TEST(UnknownPrograms, AWindowWhoseLargestRegionHoldsLittleOfItsTextIsReadWhole) {
  // A form: many labelled fields and one short box for a note.
  Json fields = Json::array();
  for (const char* label : {"The name of the ship as it is written on her stern and in the register",
                            "The port where she was built and the year in which she was launched",
                            "The master who commands her and the number of hands who sail with him"}) {
    fields.push_back(test::para(label));
  }
  fields.push_back({{"role", "AXTextArea"}, {"value", "Sails on Tuesday."}});
  CaptureHarness h(test::sceneWith(Json::object(), fields));
  const Capture page = h.page();
  EXPECT_EQ(page.clean.regionStrategy.rfind("window", 0), 0u) << page.clean.regionStrategy;
  EXPECT_NE(page.clean.text.find("The port where she was built"), std::string::npos) << page.clean.text;
  EXPECT_NE(page.clean.text.find("Sails on Tuesday."), std::string::npos) << page.clean.text;
}

TEST(UnknownPrograms, AProgramShowingNoTextIsSaidToShowNone) {
  {
    CaptureHarness h(scene("picture-only"));
    const CaptureError e = h.error();
    EXPECT_EQ(e.kind, CaptureError::Kind::showsNoText);
    EXPECT_EQ(e.description(), "Plate doesn't show its text to the desktop's accessibility support");
  }
  // An empty editor shows where its text would be: it is empty, not hidden.
  CaptureHarness empty(test::sceneWith({{"name", "Quill"}}, Json::array({{{"role", "AXTextArea"}, {"value", ""}}})));
  EXPECT_EQ(empty.error().description(), "Nothing readable in Quill");
}

// A window whose document area (its largest part) shows no text, beside furniture that holds text:
// a status bar with the file's path, a zoom figure, a cell reference, a search box. None of it is
// read as the document.
TEST(UnknownPrograms, FurnitureIsNeverReadWhereTheDocumentAreaShowsNoText) {
  const Json path = {{"role", "AXGroup"},
                     {"subrole", "AXStatusBar"},
                     {"frame", {0, 760, 1000, 30}},
                     {"children", Json::array({{{"role", "AXStaticText"},
                                                {"value", "/home/mara/Documents/Harbour board minutes.pdf"},
                                                {"frame", {10, 765, 600, 20}}}})}};
  const Json tools = {{"role", "AXToolbar"},
                      {"frame", {0, 0, 1000, 40}},
                      {"children", Json::array({{{"role", "AXComboBox"}, {"value", "100%"}, {"frame", {10, 5, 80, 30}}},
                                                {{"role", "AXTextArea"}, {"value", ""}, {"frame", {700, 5, 200, 30}}}})}};
  const auto area = [](Json node) {
    node["frame"] = {0, 40, 1000, 720};
    return node;
  };
  const struct {
    const char* what;
    Json document;
    CaptureError::Kind said;
  } cases[] = {
      {"pages drawn as a picture", area({{"role", "AXImage"}}), CaptureError::Kind::showsNoText},
      {"a grid the program draws itself, its cell reference beside it",
       area({{"role", "AXTable"},
             {"children", Json::array({{{"role", "AXStaticText"}, {"value", "A1"}, {"frame", {0, 40, 40, 20}}}})}}),
       CaptureError::Kind::showsNoText},
      {"a page that exposes its number alone",
       area({{"role", "AXGroup"},
             {"children", Json::array({{{"role", "AXStaticText"}, {"value", "- 1 -"}, {"frame", {480, 700, 40, 20}}}})}}),
       CaptureError::Kind::showsNoText},
      // Its text is shown, and there is none: the editor is empty.
      {"a text view with no text", area({{"role", "AXTextArea"}, {"value", ""}}), CaptureError::Kind::nothingReadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureHarness h(test::sceneWith({{"name", "Slate"}}, Json::array({tools, c.document, path})));
    const auto outcome = h.capture();
    const auto* error = std::get_if<CaptureError>(&outcome);
    ASSERT_TRUE(error) << "read: " << std::get<Capture>(outcome).clean.text;
    EXPECT_EQ(error->kind, c.said) << error->description();
    EXPECT_EQ(error->appName, "Slate");
  }
  // The same furniture beside a document area that shows its text: the text is read, and the
  // furniture left out.
  const std::string note = "The harbour board met on Tuesday and agreed to repair the north pier before winter.";
  CaptureHarness h(test::sceneWith({{"name", "Slate"}},
                                   Json::array({tools, area({{"role", "AXTextArea"}, {"value", note}}), path})));
  const Capture page = h.page();
  EXPECT_EQ(page.clean.text, note);
}

TEST(UnknownPrograms, AWindowShowingNothingButItsTitleIsNotReadAsItsDocument) {
  Json s = test::sceneWith({{"name", "Blank"}}, Json::array());
  s["applications"][0]["windows"][0]["title"] = "Quarterly report of the harbour board — Blank";
  CaptureHarness h(s);
  EXPECT_EQ(h.error().kind, CaptureError::Kind::showsNoText);
}

TEST(UnknownPrograms, AViewShowingOnlyTheRowsInItIsReadOnAsTheReadNearsItsEnd) {
  CaptureHarness h(scene("rows-in-view"));
  const Capture first = h.page();
  ASSERT_TRUE(first.runsPastView);
  EXPECT_TRUE(DocumentMore::goesOn(first));
  EXPECT_EQ(first.clean.text.find("Day six"), std::string::npos) << first.clean.text;

  std::optional<std::optional<Capture>> more;
  h.capturer->more(std::make_shared<const Capture>(first), [&](std::optional<Capture> c) { more = std::move(c); });
  h.vt.drain();
  ASSERT_TRUE(more && *more) << "nothing read on";
  const std::string& text = (*more)->clean.text;
  std::size_t after = 0;
  for (const char* day : {"Day one", "Day two", "Day three", "Day four", "Day five", "Day six", "Day seven",
                          "Day eight", "Day nine", "Day ten"}) {
    const auto at = text.find(day, after);
    ASSERT_NE(at, std::string::npos) << day << " not read, or out of order, in:\n" << text;
    // Once: the rows the view showed again are not read twice.
    EXPECT_EQ(text.find(day, at + 1), std::string::npos) << day << " read twice in:\n" << text;
    after = at;
  }
}

// The same view in a program whose tree holds what it does not show (a mail client's message):
// what the view cuts is not read on to.
TEST(UnknownPrograms, AViewOfAProgramWhoseTreeHoldsItAllIsNotReadOn) {
  Json s = scene("rows-in-view");
  s["applications"][0]["bundleId"] = "org.gnome.Geary";
  CaptureHarness h(s);
  const Capture page = h.page();
  ASSERT_EQ(page.profile->name, "mail");
  EXPECT_NE(page.clean.text.find("Day one"), std::string::npos) << page.clean.text;
  EXPECT_FALSE(page.runsPastView);
  EXPECT_FALSE(DocumentMore::goesOn(page));
}

TEST(UnknownPrograms, AProgramThatEndsUnderTheWalkIsSaidToHaveClosedAndWalkedCautiouslyWhenStartedAgain) {
  // The program started again is a second process of the same desktop id.
  const auto program = [](int pid) {
    return Json{{"ref", "app" + std::to_string(pid)},
                {"name", "Skiff"},
                {"bundleId", "org.example.Skiff"},
                {"pid", pid},
                {"windows", Json::array({{{"ref", "win" + std::to_string(pid)},
                                          {"frame", {0, 0, 1000, 800}},
                                          {"children", Json::array({{{"role", "AXTextArea"},
                                                                     {"value", "The ferry leaves the north quay at seven "
                                                                               "and crosses the sound."}}})}}})}};
  };
  Json s = {{"applications", Json::array({program(100), program(101)})},
            {"frontmost", 100},
            {"script", Json::array({{{"when", {{"walks", 0}, {"window", "win100"}}},
                                     {"do", Json::array({{{"quit", "app100"}}, {{"frontmost", 101}}})}}})}};
  CaptureHarness h(s);
  const CaptureError ended = h.error();
  EXPECT_EQ(ended.description(), "Skiff closed while Orvak read it");

  const Capture again = h.page();
  EXPECT_EQ(again.pid, 101);
  EXPECT_EQ(again.clean.text, "The ferry leaves the north quay at seven and crosses the sound.");
  EXPECT_TRUE(again.profile->tree.cautious);
}

}  // namespace
}  // namespace orvak
