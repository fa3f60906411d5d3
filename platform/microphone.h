// Whether this program may listen to the microphone, and asking for it.
//
// Linux desktops keep no per-program microphone grant: access is there when the sound server has
// an input to record from, and asking shows nothing (it only reads the state again), so `notAsked`
// never occurs there.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvak::platform {

enum class MicAccess { granted, notAsked, denied };

class Microphone {
 public:
  virtual ~Microphone() = default;
  // The state now. Any thread.
  virtual MicAccess access() = 0;
  // Asks the user for access; `answered` is called once, on any thread, when the answer is in.
  // Read `access` again for it.
  virtual void request(std::function<void()> answered) = 0;
  // Asks to be told (`changed`, on any thread) whenever `access` may read differently, so nobody
  // has to ask again and again; false when only asking tells.
  virtual bool watch(std::function<void()> changed) {
    (void)changed;
    return false;
  }
};

}  // namespace orvak::platform
