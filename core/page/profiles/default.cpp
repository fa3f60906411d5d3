// The default: what a program no other profile takes reads with. A GTK 3 text view (gedit,
// mousepad) reads right with it, and it is what every other profile departs from.
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

extern constinit const ReadingProfile kDefault = {};

}  // namespace orvak::profiles
