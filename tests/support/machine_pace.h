// How long a test waits, in real time, for something a quiet machine does within `seconds`: times
// the pace make test found the machine at (ORVAK_TEST_TIME_SCALE, scripts/test-time-scale), so a
// wait that bounds a hang does not fail a test on a busy or a small machine. Not for a limit the
// code under test keeps: those stay as the code sets them.
#pragma once

#include <cstdlib>

namespace orvak::test {

inline double atMachinePace(double seconds) {
  static const double scale = [] {
    const char* text = std::getenv("ORVAK_TEST_TIME_SCALE");
    const double s = text ? std::atof(text) : 1;
    return s >= 1 && s <= 100 ? s : 1;
  }();
  return seconds * scale;
}

}  // namespace orvak::test
