// In the test programs that link the Linux backends the on-device voice speaks with espeak-ng, as
// the application's does. Compiled into each such program (not archived), so it is always set
// before the first test runs.
#include "platform/linux/espeak_synth.h"
#include "speech/on_device_engine.h"

namespace {

[[maybe_unused]] const bool kEspeakVoice = [] {
  orvak::OnDeviceEngine::useSynth(orvak::platform::makeEspeakSynth());
  return true;
}();

}  // namespace
