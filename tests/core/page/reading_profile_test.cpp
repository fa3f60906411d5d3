// Which reading profile a program gets, and the cleaner traits a profile switches.
#include "core/page/reading_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/page/cleaner.h"
#include "core/page/profiles/profiles.h"
#include "tests/core/page/cleaner_page.h"

namespace orvak {
namespace {

using testing::Page;
using testing::prose;

ProgramFacts facts(std::optional<std::string> id, std::optional<std::string> toolkit = std::nullopt,
                   std::optional<std::string> version = std::nullopt) {
  ProgramFacts f;
  f.desktopId = std::move(id);
  f.toolkit = std::move(toolkit);
  f.toolkitVersion = std::move(version);
  return f;
}

TEST(ReadingProfile, IsChosenFromTheDesktopIdThenTheDocumentThenTheToolkit) {
  const auto with = [](ProgramFacts f, auto change) {
    change(f);
    return f;
  };
  const struct {
    const char* what;
    ProgramFacts facts;
    std::string_view profile;
    ProgramFamily family;
  } cases[] = {
      {"nothing known", {}, "default", ProgramFamily::other},
      {"Firefox", facts("firefox-esr", "Gecko", "115.9"), "web-gecko", ProgramFamily::webPage},
      {"Firefox on a PDF", with(facts("firefox-esr"), [](auto& f) { f.url = "file:///tmp/Paper.PDF#page=3"; }),
       "pdf-js", ProgramFamily::pdfViewer},
      {"Firefox on a page about PDFs", with(facts("firefox"), [](auto& f) { f.url = "https://example.org/pdf"; }),
       "web-gecko", ProgramFamily::webPage},
      {"Chromium by id", facts("chromium", "Chromium"), "web-chromium", ProgramFamily::webPage},
      {"Chromium on a PDF", with(facts("chromium"), [](auto& f) { f.url = "https://example.org/a.pdf?dl=1"; }),
       "pdf-chromium", ProgramFamily::pdfViewer},
      {"a Chromium browser by its folder",
       with(facts("opera"), [](auto& f) { f.frameworks = {"chrome_100_percent.pak", "opera"}; }), "web-chromium",
       ProgramFamily::webPage},
      {"Electron", with(facts("notes"), [](auto& f) { f.frameworks = {"chrome_100_percent.pak", "resources/app.asar"}; }),
       "web-electron", ProgramFamily::webPage},
      {"Epiphany", facts("org.gnome.Epiphany", "WebKitGTK"), "web-webkit", ProgramFamily::webPage},
      // A program showing pages through an engine is known by the engine it loaded, whatever its
      // toolkit; a mail client stays one.
      {"Yelp, WebKitGTK in a GTK program",
       with(facts("yelp", "gtk", "3.24.38"),
            [](auto& f) {
              f.frameworks = {"yelp"};
              f.webEngines = {"libwebkit2gtk-4.1.so.0.8.4"};
            }),
       "web-webkit", ProgramFamily::webPage},
      {"Evolution, a mail client on WebKitGTK",
       with(facts("org.gnome.Evolution", "gtk"), [](auto& f) { f.webEngines = {"libwebkit2gtk-4.1.so.0"}; }),
       "mail", ProgramFamily::mail},
      // The engine tells how a part of a program draws: a program known by name keeps its own
      // reading, and the engine decides before the toolkit does.
      {"Atril, a PDF viewer that maps WebKitGTK for its e-book backend",
       with(facts("atril", "gtk", "3.24.38"), [](auto& f) { f.webEngines = {"libwebkit2gtk-4.1.so.0.8.4"}; }),
       "pdf-poppler", ProgramFamily::pdfViewer},
      {"KMail, a mail client on Qt WebEngine",
       with(facts("org.kde.kmail2", "Qt", "5.15.8"), [](auto& f) { f.webEngines = {"libQt5WebEngineCore.so.5"}; }),
       "mail", ProgramFamily::mail},
      {"Kate with a web view in a side pane",
       with(facts("org.kde.kate", "Qt", "5.15.8"), [](auto& f) { f.webEngines = {"libQt5WebEngineCore.so.5"}; }),
       "text-ktexteditor", ProgramFamily::textView},
      {"a VTE terminal that maps WebKitGTK",
       with(facts("xfce4-terminal", "GTK", "3.24.38"), [](auto& f) { f.webEngines = {"libwebkit2gtk-4.1.so.0"}; }),
       "terminal-vte", ProgramFamily::terminal},
      {"a GTK 4 program of no known name on WebKitGTK",
       with(facts("org.example.Help", "GTK", "4.8.3"), [](auto& f) { f.webEngines = {"libwebkitgtk-6.0.so.4"}; }),
       "web-webkit", ProgramFamily::webPage},
      {"Falkon, Qt WebEngine in a Qt program",
       with(facts("org.kde.falkon", "Qt", "5.15.8"), [](auto& f) { f.webEngines = {"libQt5WebEngineCore.so.5.15.13"}; }),
       "web-qtwebengine", ProgramFamily::webPage},
      {"a Qt 6 WebEngine program",
       with(facts("org.kde.angelfish", "Qt", "6.4.2"), [](auto& f) { f.webEngines = {"libQt6WebEngineCore.so.6"}; }),
       "web-qtwebengine", ProgramFamily::webPage},
      {"Thunderbird", facts("thunderbird", "Gecko"), "mail-thunderbird", ProgramFamily::mail},
      // A GTK 2 client, whose bridge names GAIL for its toolkit, is a mail client before a text view.
      {"Sylpheed", facts("sylpheed", "GAIL", "2.24.33"), "mail", ProgramFamily::mail},
      {"Claws Mail", facts("claws-mail", "gtk", "3.24.38"), "mail", ProgramFamily::mail},
      {"Writer by its entry", facts("libreoffice-writer.desktop", "VCL"), "libreoffice-writer",
       ProgramFamily::documentEditor},
      {"Writer by its executable", with(facts(std::nullopt), [](auto& f) { f.executable = "soffice.bin"; }),
       "libreoffice-writer", ProgramFamily::documentEditor},
      // LibreOffice's modules share one executable: the window's entry tells them apart.
      {"Calc, never Writer", with(facts("libreoffice-calc", "gtk"), [](auto& f) { f.executable = "soffice.bin"; }),
       "libreoffice-calc", ProgramFamily::documentEditor},
      {"Impress, never Writer",
       with(facts("org.libreoffice.LibreOffice.impress", "gtk"), [](auto& f) { f.executable = "soffice.bin"; }),
       "libreoffice-impress", ProgramFamily::documentEditor},
      {"Gnumeric, a GTK 3 program named first", facts("gnumeric", "gtk", "3.24.38"), "gnumeric",
       ProgramFamily::documentEditor},
      {"Evince", facts("org.gnome.Evince", "GTK", "3.24.38"), "pdf-poppler", ProgramFamily::pdfViewer},
      {"Okular, a Qt program named first", facts("org.kde.okular", "Qt", "5.15.8"), "pdf-okular",
       ProgramFamily::pdfViewer},
      {"xfce4-terminal, a GTK 3 program named first", facts("xfce4-terminal", "GTK", "3.24.38"), "terminal-vte",
       ProgramFamily::terminal},
      {"Terminology, EFL's terminal, not VTE's", facts("terminology", "EFL"), "default", ProgramFamily::other},
      {"Konsole", facts("org.kde.konsole", "Qt", "5.15.8"), "terminal-konsole", ProgramFamily::terminal},
      {"GNOME Text Editor", facts("org.gnome.TextEditor", "GTK", "4.8.3"), "text-gtk4", ProgramFamily::textView},
      {"mousepad", facts("mousepad", "gtk", "3.24.38"), "text-gtk3", ProgramFamily::textView},
      {"an old GTK bridge", facts("gedit", "GAIL"), "text-gtk3", ProgramFamily::textView},
      {"GTK of no known version", facts("gedit", "GTK"), "default", ProgramFamily::other},
      {"GTK 40", facts("future", "GTK", "40.1"), "default", ProgramFamily::other},
      {"KWrite, a Qt program of KDE's editor component", facts("org.kde.kwrite", "Qt", "6.4.2"), "text-ktexteditor",
       ProgramFamily::textView},
      {"Kate", facts("org.kde.kate", "Qt", "5.15.8"), "text-ktexteditor", ProgramFamily::textView},
      {"another Qt program", facts("org.kde.dolphin", "Qt", "5.15.8"), "text-qt", ProgramFamily::textView},
  };
  for (const auto& c : cases) {
    const ReadingProfile& p = chooseProfile(c.facts);
    EXPECT_EQ(p.name, c.profile) << c.what;
    EXPECT_EQ(p.family, c.family) << c.what;
  }
}

// A rule that knows a program by weaker evidence than a rule after it would take programs the
// later rule knows better: an engine's rule before a rule by name took every document viewer that
// links the engine for one backend.
TEST(ReadingProfile, RulesComeByTheirEvidenceStrongestFirst) {
  std::optional<profiles::Evidence> last;
  int index = 0;
  for (const profiles::Rule* rule : profiles::all()) {
    if (last) {
      EXPECT_GE(rule->by, *last) << "rule " << index << " (" << rule->profile.name << ")";
    }
    last = rule->by;
    ++index;
  }
  // Each kind of evidence has its rules.
  for (const auto kind : {profiles::Evidence::name, profiles::Evidence::engine, profiles::Evidence::toolkit}) {
    EXPECT_TRUE(std::ranges::any_of(profiles::all(), [&](const profiles::Rule* r) { return r->by == kind; }));
  }
}

// Two paragraphs of the same words with one between, and a text area holding the caret in the
// second half of the window.
Page repeatingDocument() {
  Page page;
  const int area = page.add(0, {.frame = Frame{0, 0, 800, 600}});
  const std::string refrain = "The same paragraph, written twice on purpose by its author.";
  // Each paragraph a group of its own, as a document's paragraphs come.
  const auto paragraph = [&](const std::string& text, double y, double height) {
    page.add(page.add(area, {}), {.role = Role::staticText, .text = text, .frame = Frame{10, y, 700, height}});
  };
  paragraph(refrain, 10, 20);
  paragraph(prose(200, 3), 50, 60);
  paragraph(refrain, 130, 20);
  page.add(area, {.role = Role::textArea, .text = prose(300, 4), .frame = Frame{10, 170, 700, 100}, .caret = 250});
  return page;
}

TEST(ReadingProfile, RecurringTextIsDroppedOnlyWhereItIsFurniture) {
  const Page page = repeatingDocument();
  const std::string refrain = "The same paragraph, written twice on purpose by its author.";
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (auto at = text.find(refrain); at != std::string::npos; at = text.find(refrain, at + 1)) ++n;
    return n;
  };
  for (const auto& [id, kept] : {std::pair{"mousepad", 2}, std::pair{"org.kde.kwrite", 2},
                                 std::pair{"libreoffice-writer", 2}, std::pair{"firefox", 1},
                                 std::pair{"org.gnome.Evince", 1}}) {
    const CleanResult r = Cleaner::clean(page.nodes(), Frame{0, 0, 800, 600}, orvak::profileFor(std::optional<std::string>(id)), {});
    EXPECT_EQ(count(r.text), kept) << id;
    EXPECT_EQ(r.droppedCharsByReason.contains("dup-line"), kept == 1) << id;
  }
}

TEST(ReadingProfile, ACaretStartsTheReadOnlyWhereItIsAReadingPlace) {
  const Page page = repeatingDocument();
  ReadingProfile caretless;
  caretless.caretIsReadingPlace = false;
  const CleanResult withCaret = Cleaner::clean(page.nodes(), Frame{0, 0, 800, 600}, ReadingProfile{}, {});
  const CleanResult without = Cleaner::clean(page.nodes(), Frame{0, 0, 800, 600}, caretless, {});
  EXPECT_EQ(withCaret.start.reason, ReadStart::Reason::cursor);
  EXPECT_NE(without.start.reason, ReadStart::Reason::cursor);
  EXPECT_LT(without.start.offset, withCaret.start.offset);
}

// A sheet as an office suite shows it: a table of rows whose cells hold their text themselves.
Page sheet(const std::vector<std::vector<std::string>>& rows) {
  Page page;
  const int table = page.add(0, {.role = Role::table, .frame = Frame{0, 0, 800, 600}});
  double y = 0;
  for (const auto& cells : rows) {
    const int row = page.add(table, {.role = Role::row, .frame = Frame{0, y, 800, 20}});
    double x = 0;
    for (const auto& cell : cells) {
      page.add(row, {.role = Role::cell, .text = cell, .frame = Frame{x, y, 150, 20}});
      x += 150;
    }
    y += 20;
  }
  return page;
}

TEST(ReadingProfile, AnEditorsSheetReadsEveryCellAsAParagraphOfItsOwn) {
  // Days and names that look like dates, words repeated down a column, a number beside a word
  // starting in lower case: what a page's furniture looks like, and a sheet's data here.
  const std::vector<std::vector<std::string>> rows = {
      {"Gauge", "Day", "Depth", "Note"},
      {"North 1", "Tuesday", "3.7", "rising with the tide"},
      {"Marsh 1", "Monday", "2.4", "calm in the morning"},
      {"May 2", "Tuesday", "1", "calm in the morning"},
      {"Quay 3", "Tuesday", "4", "calm in the morning"},
      {"Share", "Friday", "12", "sent"},
  };
  std::string whole;
  for (const auto& cells : rows) {
    for (const auto& cell : cells) whole += (whole.empty() ? "" : "\n\n") + cell;
  }
  const Page page = sheet(rows);
  for (const char* id : {"libreoffice-calc", "libreoffice-writer"}) {
    const CleanResult r = Cleaner::clean(page.nodes(), Frame{0, 0, 800, 600}, orvak::profileFor(std::optional<std::string>(id)), {});
    EXPECT_EQ(r.text, whole) << id;
  }
}

}  // namespace
}  // namespace orvak
