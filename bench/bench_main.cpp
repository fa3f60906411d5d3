// The benchmarks run on the desktop's own services where they speak, play or ask for a key, as
// the application does: espeak-ng for the on-device voice, the sound server (or the null device),
// secret-tool.
#include <benchmark/benchmark.h>

#include "platform/audio_device.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/secret_tool_keychain.h"
#include "speech/secrets.h"
#include "speech/on_device_engine.h"

int main(int argc, char** argv) {
  orvak::Secrets::useKeychain(orvak::platform::makeSecretToolKeychain());
  orvak::OnDeviceEngine::useSynth(orvak::platform::makeEspeakSynth());
  orvak::platform::useOutputAudioDevices(orvak::platform::chooseOutputAudioDevice);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
