/*
 * Saves a research item and follows a success with the saved cue, either directly through
 * `saveResearch` or on a serial queue through `saveResearchOn`, which then reports the result on
 * the main queue. The cue is decided on the main queue: nothing when cue sounds are off, else the
 * graph's cue node, else `playSound`.
 */
#include "app/voice/research_save.h"

#include <memory>

#include "app/audio/audio_graph.h"
#include "app/audio/earcon.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"

namespace orvak {
namespace {

void logLine(const std::function<void(const std::string&)>& log, const std::string& line) {
  if (log) {
    log(line);
  } else {
    Log::write(line);
  }
}

}  // namespace

bool saveResearch(ResearchStore& store, const ResearchItem& item, AudioGraph& graph,
                  std::function<void(Earcon::Kind)> playSound, const std::function<void(const std::string&)>& log) {
  try {
    store.save(item);
  } catch (const std::exception& e) {
    logLine(log, std::string("research save failed: ") + e.what());
    return false;
  }
  // Only a weak reference crosses to the main queue, so a graph released in the meantime gives no
  // cue through it and the fallback is tried. `shared_from_this` requires the graph to be owned by
  // a shared pointer already.
  dispatch::main().async([weak = std::weak_ptr<AudioGraph>(graph.shared_from_this()), playSound = std::move(playSound)] {
    if (!Earcon::enabled.load()) return;
    auto g = weak.lock();
    // `playCue` returning false falls through to `playSound`.
    if (g && g->playCue(Earcon::samples(Earcon::Kind::saved))) return;
    if (playSound) playSound(Earcon::Kind::saved);
  });
  return true;
}

std::shared_ptr<dispatch::Queue> makeResearchQueue() { return dispatch::makeQueue("orvak.notes"); }

void saveResearchOn(dispatch::Queue& queue, std::function<ResearchStore*()> store, ResearchItem item,
                    std::shared_ptr<AudioGraph> graph, std::function<void(Earcon::Kind)> playSound,
                    std::function<void(const std::string&)> log, std::function<void(bool kept)> done) {
  queue.async([store = std::move(store), item = std::move(item), graph = std::move(graph),
               playSound = std::move(playSound), log = std::move(log), done = std::move(done)] {
    ResearchStore* into = store ? store() : nullptr;
    if (into == nullptr) logLine(log, "research save failed: no store");
    // A missing store is logged here and `saveResearch` is skipped, so one failure line is written
    // either way; `graph` must be non-null.
    const bool kept = into != nullptr && saveResearch(*into, item, *graph, playSound, log);
    if (done) dispatch::main().async([done, kept] { done(kept); });
  });
}

}  // namespace orvak
