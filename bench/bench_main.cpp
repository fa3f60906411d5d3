// The benchmarks run on the desktop's own services where they play or ask for a key, as the
// application does: the sound server (or the null device), secret-tool. Those that speak make their
// on-device voice over espeak-ng themselves.
#include <benchmark/benchmark.h>

#include "platform/audio_device.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/secret_tool_keychain.h"
#include "speech/secrets.h"

int main(int argc, char** argv) {
  orvak::Secrets::useKeychain(orvak::platform::makeSecretToolKeychain());
  orvak::platform::useOutputAudioDevices(orvak::platform::chooseOutputAudioDevice);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
