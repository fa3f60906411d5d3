// Keeping a highlight or a note that was asked for by voice, with the "saved" cue: one helper for
// the voice commands and for the actions of spoken answers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/audio/earcon.h"
#include "core/base/dispatch.h"
#include "core/library/research_item.h"

namespace orvak {

class AudioGraph;

// Saves `item` in `store`. On success the saved cue plays on the main queue (when cue sounds are
// on): over the graph's cue node while its engine runs, which mixes it over whatever answer is
// playing, else through `playSound` (none: not heard). On failure one line "research save
// failed: …" goes to `log` (the text log when none) and false comes back; no cue.
bool saveResearch(ResearchStore& store, const ResearchItem& item, AudioGraph& graph,
                  std::function<void(Earcon::Kind)> playSound, const std::function<void(const std::string&)>& log = {});

// A queue for saveResearchOn: highlights and notes kept one at a time, in the order they were
// asked for, off the read's and the main thread's way.
std::shared_ptr<dispatch::Queue> makeResearchQueue();

// Saves `item` as saveResearch does, on `queue`: the store may wait seconds on a lock another
// program holds, and only the save waits. `store` is asked there (none: one line "research save
// failed: no store"); `done` then runs on the main queue with whether the item was kept.
void saveResearchOn(dispatch::Queue& queue, std::function<ResearchStore*()> store, ResearchItem item,
                    std::shared_ptr<AudioGraph> graph, std::function<void(Earcon::Kind)> playSound,
                    std::function<void(const std::string&)> log, std::function<void(bool kept)> done);

}  // namespace orvak
