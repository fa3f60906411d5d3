/*
 * Each stage is measured from the end of the one before it: `ended` and `toFirstSound` subtract
 * the running `total`, so stages appended in order always sum to the latest mark they were taken
 * from, while `overran` and `describe` only read the finished list.
 */
#include "core/speech/read_stages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/timing.h"

namespace orvak::readStages {

double total(const std::vector<ReadStage>& stages) {
  double sum = 0;
  for (const ReadStage& s : stages) sum += s.ms;
  return sum;
}

void ended(std::vector<ReadStage>& stages, std::string stage, std::uint64_t origin) {
  // Example: earlier stages summing 12 ms, with 30 ms elapsed since `origin`, give this stage 18
  // ms.
  stages.push_back({std::move(stage), Clock::ms(origin) - total(stages)});
}

std::vector<ReadStage> toFirstSound(std::vector<ReadStage> before, const ReadTiming& record) {
  double at = total(before);
  const auto add = [&](const char* stage, const std::optional<double>& until) {
    if (!until || !std::isfinite(*until)) return;
    // `at` moves only on a usable mark, so an absent or non-finite one folds its time into the
    // next present stage.
    before.push_back({stage, *until - at});
    at = *until;
  };
  add("start choice", record.captureDoneMs);
  add("voice", record.requestSentMs);
  add("synthesis", record.firstByteMs);
  add("audio", record.firstAudioSampleMs);
  return before;
}

std::optional<ReadStage> overran(const std::vector<ReadStage>& stages, double goalMs) {
  // Ties go to the first longest stage, as `max_element` keeps the first of equal maxima.
  if (stages.empty() || total(stages) <= goalMs) return std::nullopt;
  return *std::max_element(stages.begin(), stages.end(),
                           [](const ReadStage& a, const ReadStage& b) { return a.ms < b.ms; });
}

std::string describe(const std::vector<ReadStage>& stages) {
  std::string out;
  for (const ReadStage& s : stages) {
    char figure[32];
    std::snprintf(figure, sizeof figure, " %.0f", s.ms);
    if (!out.empty()) out += " \u00B7 ";
    out += s.stage + figure;
  }
  return out + " ms";
}

}  // namespace orvak::readStages
