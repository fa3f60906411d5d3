// One capture's reading profile: chosen from the program's facts, refined once by the document the
// first walk that shows one finds, and the same for everything after.
#include "app/capture/profile_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/page/reading_profile.h"

namespace orvak {
namespace {

ProgramFacts program(std::string id, std::vector<std::string> engines = {}) {
  ProgramFacts f;
  f.desktopId = std::move(id);
  f.webEngines = std::move(engines);
  return f;
}

// What each walk of one capture shows: its document's address, and whether the window's
// document is a page of an engine the program embeds.
struct Walked {
  std::optional<std::string> url;
  bool enginePage = false;
};

TEST(ProfileChoice, IsRefinedOnceByTheFirstDocumentAWalkShows) {
  const std::vector<std::string> webKit = {"libwebkit2gtk-4.1.so.0"};
  const struct {
    const char* what;
    ProgramFacts facts;
    std::vector<Walked> walks;
    std::string_view before;  // before any walk
    std::string_view after;   // after the walks
  } cases[] = {
      {"a browser on a PDF", program("firefox-esr"), {{}, {"file:///tmp/report.pdf"}}, "web-gecko", "pdf-js"},
      // A page that moved on under the capture is read as the document it first showed.
      {"a browser whose page moved on", program("firefox-esr"),
       {{"https://example.org/news"}, {"file:///tmp/report.pdf"}}, "web-gecko", "web-gecko"},
      {"a document viewer on a PDF, its engine unused", program("atril", webKit), {{}, {}}, "pdf-poppler",
       "pdf-poppler"},
      {"a document viewer on an e-book the engine draws", program("atril", webKit),
       {{}, {"file:///tmp/book/c1.xhtml", true}}, "pdf-poppler", "web-webkit"},
      {"a mail client reading its message pane", program("org.gnome.Evolution", webKit),
       {{"file:///tmp/message.html", true}}, "mail", "mail"},
      {"a program known by its engine alone", program("com.github.johnfactotum.Foliate", webKit),
       {{"file:///usr/share/foliate/reader.html", true}}, "web-webkit", "web-webkit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileChoice choice(c.facts, false);
    EXPECT_EQ(choice.profile().name, c.before);
    for (const Walked& w : c.walks) choice.refine(w.url, w.enginePage);
    EXPECT_EQ(choice.profile().name, c.after);
  }
}

TEST(ProfileChoice, AProgramThatMayShowAnEnginesPageHasItsHoldersEnteredUntilItsDocumentIsKnown) {
  ProfileChoice viewer(program("atril", {"libwebkit2gtk-4.1.so.0"}), false);
  // Else the walk would never reach a page the engine draws behind containers it leaves unmarked.
  EXPECT_TRUE(viewer.profile().tree.unmarkedHolders);
  EXPECT_FALSE(profileFor(std::string("atril")).tree.unmarkedHolders);
  ProfileChoice evince(program("org.gnome.Evince"), false);
  EXPECT_FALSE(evince.profile().tree.unmarkedHolders);
}

// Whether the program is of a kind the rules know decides whether its document is looked for as
// the largest part of its window: a toolkit alone tells nothing of what the program is.
TEST(ProfileChoice, KnowsTheProgramsKindByItsNameOrItsEngineNeverByItsToolkitAlone) {
  const std::vector<std::string> webKit = {"libwebkit2gtk-4.1.so.0"};
  const auto byToolkit = [](const char* toolkit, const char* version) {
    ProgramFacts f;
    f.desktopId = "org.example.Sketchpad";
    f.toolkit = toolkit;
    f.toolkitVersion = version;
    return f;
  };
  ProgramFacts gtkWithWebKit = byToolkit("GTK", "3.24.38");
  gtkWithWebKit.webEngines = webKit;
  const struct {
    const char* what;
    ProgramFacts facts;
    bool known;
  } cases[] = {
      {"a program known by its name", program("org.gnome.Evince"), true},
      {"a program known by its engine alone", program("com.github.johnfactotum.Foliate", webKit), true},
      {"a GTK 3 program that draws through WebKitGTK", gtkWithWebKit, true},
      {"a GTK 3 program of no known kind", byToolkit("GTK", "3.24.38"), false},
      {"a Qt program of no known kind", byToolkit("Qt", "6.4.2"), false},
      {"a program nothing is known of", program("org.example.Sketchpad"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProfileChoice choice(c.facts, false);
    EXPECT_EQ(choice.ofKnownKind(), c.known) << choice.describe();
  }
}

TEST(ProfileChoice, CautionOutlivesTheRefinement) {
  ProfileChoice choice(program("firefox-esr"), true);
  EXPECT_TRUE(choice.profile().tree.cautious);
  EXPECT_TRUE(choice.refine("file:///tmp/report.pdf", false));
  EXPECT_EQ(choice.profile().name, "pdf-js");
  EXPECT_TRUE(choice.profile().tree.cautious);
  EXPECT_FALSE(choice.refine("file:///tmp/other.pdf", false));
}

}  // namespace
}  // namespace orvak
