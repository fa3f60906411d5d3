// The accessibility interface's handles by name only, for headers that pass them along without
// using them (platform/ax.h has the whole interface).
#pragma once

namespace orvak::ax {

class Element;
class System;

}  // namespace orvak::ax
