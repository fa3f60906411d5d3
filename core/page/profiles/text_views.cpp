// Text views known by their toolkit: GTK 3 (gedit, mousepad), GTK 4 (GNOME Text Editor), Qt
// (KWrite, Kate), and KDE's editor component by its programs. GTK 3's read right with the default.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr ReadingProfile textView(std::string_view name) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::textView;
  p.clickFindsCharacter = true;
  p.linesMayBeFilled = true;
  return p;
}

}  // namespace

// GTK 4 marks no element SHOWING (its windows aside), so the default's rule would hide all of it;
// it keeps what it shows nowhere (a stack's other pages, closed bars) in the tree at no size.
// GTK 4.8 places things only from its window's corner (inside the margin its window keeps for
// shadows and resize handles), measures a character but no range, and never answers a point in
// a text: its band is measured character by character and put where the window is, and a click
// tells its character by the caret it placed there, as does a scroll to the band's sentence.
constexpr ReadingProfile gtk4() {
  ReadingProfile p = textView("text-gtk4");
  p.tree.unshownIsHidden = false;
  p.tree.emptyIsHidden = true;
  p.tree.placesInWindow = true;
  p.measuresByCharacters = true;
  p.clickMovesCaret = true;
  p.caretScrollsIntoView = true;
  // GNOME Text Editor on GTK 4.18 shows a larger area than its text view, with no text of its own:
  // its text is found by the walk's own rules.
  p.documentIsTheLargestArea = false;
  return p;
}

constinit const Rule Rules::kTextViewGtk4 = {
    gtk4(), [](const ProgramFacts& f) { return toolkitIs(f, "GTK", 4); }, Evidence::toolkit};

// GTK 3's bridge calls its toolkit "GTK" or, in older versions, "GAIL".
constinit const Rule Rules::kTextViewGtk3 = {
    textView("text-gtk3"), [](const ProgramFacts& f) { return toolkitIs(f, "GTK", 3) || toolkitIs(f, "GAIL"); },
    Evidence::toolkit};

// KDE's editor component (KWrite, Kate, KDevelop, Kile) places each character at the top of its
// line with no height, right of where it draws it by the width of its line numbers' margin, and
// answers every point with its text's first character; a click puts its caret where it landed.
// Qt's bridge refuses a scroll to a stretch of text; the view scrolls to its caret instead.
constexpr std::string_view kKTextEditorPrograms[] = {"org.kde.kwrite", "kwrite",          "org.kde.kate",
                                                     "kate",           "org.kde.kdevelop", "org.kde.kile"};

constexpr ReadingProfile ktexteditor() {
  ReadingProfile p = textView("text-ktexteditor");
  p.measuresByCharacterTops = true;
  p.clickMovesCaret = true;
  p.caretScrollsIntoView = true;
  return p;
}

constinit const Rule Rules::kTextViewKTextEditor = {
    ktexteditor(), [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kKTextEditorPrograms); }};

constinit const Rule Rules::kTextViewQt = {
    textView("text-qt"), [](const ProgramFacts& f) { return toolkitIs(f, "Qt"); }, Evidence::toolkit};

}  // namespace orvak::profiles
