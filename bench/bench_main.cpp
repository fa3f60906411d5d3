// The benchmarks: those that play make their own audio graph (on the null device), those that
// speak make their on-device voice over espeak-ng themselves, and none asks for a key.
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
