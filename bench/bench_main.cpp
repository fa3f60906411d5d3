// The benchmarks run on the desktop's own keyring where they ask for a key, as the application
// does: secret-tool. Those that play make their own audio graph (on the null device), and those
// that speak make their on-device voice over espeak-ng themselves.
#include <benchmark/benchmark.h>

#include "platform/linux/secret_tool_keychain.h"
#include "speech/secrets.h"

int main(int argc, char** argv) {
  orvak::Secrets::useKeychain(orvak::platform::makeSecretToolKeychain());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
