// Where a read's time to its first sound went (ReadTiming::stages), put together from what each
// part of the read marks as it goes: the capture its stages, the read session the hand-over, and
// the record the voice's. Each stage lasts from the end of the one before it, the first from the
// trigger, so the stages of a read that sounded add up to its first sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/speech/read_timing.h"

namespace orvak::readStages {

// A read that sounds later than this after its trigger names the stage that held it back.
inline constexpr double kFirstSoundGoalMs = 60;

// Milliseconds the stages took together.
double total(const std::vector<ReadStage>& stages);

// Appends `stage`, ended now: the time since `origin` (the trigger) less the stages before it.
void ended(std::vector<ReadStage>& stages, std::string stage, std::uint64_t origin);

// The stages of a read to its first sound: `before` (up to the capture's hand-over), then from
// the record the choice of the start (to the text reaching the player), the voice readying its
// first sentence, the synthesis and the audio output. A figure the record lacks leaves its stage
// out and its time to the next.
std::vector<ReadStage> toFirstSound(std::vector<ReadStage> before, const ReadTiming& record);

// The stage that held the first sound back: the longest, when the stages took more than `goalMs`.
std::optional<ReadStage> overran(const std::vector<ReadStage>& stages, double goalMs = kFirstSoundGoalMs);

// "tap 3 · program lookup 1 · … · audio 22 ms", whole milliseconds.
std::string describe(const std::vector<ReadStage>& stages);

}  // namespace orvak::readStages
