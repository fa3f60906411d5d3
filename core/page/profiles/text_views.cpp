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
  return p;
}

}  // namespace

// GTK 4 marks no element SHOWING (its windows aside), so the default's rule would hide all of it;
// it keeps what it shows nowhere (a stack's other pages, closed bars) in the tree at no size.
constexpr ReadingProfile gtk4() {
  ReadingProfile p = textView("text-gtk4");
  p.tree.unshownIsHidden = false;
  p.tree.emptyIsHidden = true;
  return p;
}

extern constinit const Rule kTextViewGtk4 = {gtk4(), [](const ProgramFacts& f) { return toolkitIs(f, "GTK", 4); }};

// GTK 3's bridge calls its toolkit "GTK" or, in older versions, "GAIL".
extern constinit const Rule kTextViewGtk3 = {textView("text-gtk3"), [](const ProgramFacts& f) {
                                     return toolkitIs(f, "GTK", 3) || toolkitIs(f, "GAIL");
                                   }};

// KDE's editor component (KWrite, Kate, KDevelop, Kile) places each character at the top of its
// line with no height, right of where it draws it by the width of its line numbers' margin, and
// answers every point with its text's first character; a click puts its caret where it landed.
constexpr std::string_view kKTextEditorPrograms[] = {"org.kde.kwrite", "kwrite",          "org.kde.kate",
                                                     "kate",           "org.kde.kdevelop", "org.kde.kile"};

constexpr ReadingProfile ktexteditor() {
  ReadingProfile p = textView("text-ktexteditor");
  p.measuresByCharacterTops = true;
  p.clickMovesCaret = true;
  return p;
}

extern constinit const Rule kTextViewKTextEditor = {
    ktexteditor(), [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kKTextEditorPrograms); }};

extern constinit const Rule kTextViewQt = {textView("text-qt"), [](const ProgramFacts& f) { return toolkitIs(f, "Qt"); }};

}  // namespace orvak::profiles
