// Text views known by their toolkit: GTK 3 (gedit, mousepad), GTK 4 (GNOME Text Editor), Qt
// (KWrite, Kate). GTK 3's read right with the default; the others read as the default until
// their own traits are filled in.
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

extern constinit const Rule kTextViewGtk4 = {textView("text-gtk4"),
                                   [](const ProgramFacts& f) { return toolkitIs(f, "GTK", 4); }};

// GTK 3's bridge calls its toolkit "GTK" or, in older versions, "GAIL".
extern constinit const Rule kTextViewGtk3 = {textView("text-gtk3"), [](const ProgramFacts& f) {
                                     return toolkitIs(f, "GTK", 3) || toolkitIs(f, "GAIL");
                                   }};

extern constinit const Rule kTextViewQt = {textView("text-qt"), [](const ProgramFacts& f) { return toolkitIs(f, "Qt"); }};

}  // namespace orvak::profiles
