// A read that voice commands and spoken answers drive in place of the player: it answers from its
// fields and records what was done to it. The tests, the voice benchmark and the workbench's
// `answer` command share it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/player/voice_player.h"
#include "core/base/dispatch.h"

namespace orvak::test {

class ScriptedRead final : public VoicePlayer {
 public:
  // What it answers.
  bool ended = false;
  bool playing = true;  // while not ended
  float speed = 1;
  std::optional<ReadMoment> moment;          // what a command's pause heard
  std::optional<ReadContext> context;        // what a question sends along
  std::map<std::string, int> quotes;         // quote -> the sentence that holds it
  std::optional<std::string> paragraphText;  // the paragraph around any sentence
  std::optional<int> from = 0;               // where the spoken text begins
  ReadSource readSource;
  std::string label = "On-device";

  // What was done to it.
  int pauses = 0;
  std::vector<std::uint64_t> pauseAgos;  // how far back each pause placed its moment
  int backPast = 0;
  std::vector<std::optional<int>> resumes;
  std::vector<std::pair<int, bool>> paragraphMoves;  // direction, by section
  std::function<void()> started, endedHook;          // as the voice side set them

  // Told of each pause and resume after it is recorded (on the queue, when there is one).
  std::function<void()> onPause;
  std::function<void(std::optional<int> jumpTo)> onResume;
  // When set, the state, pauses and resumes are answered synchronously on it, as the player's are on
  // its own queue.
  std::shared_ptr<dispatch::Queue> queue;

  bool hasEnded() const override {
    return onQueue([this] { return ended; });
  }
  bool isPlaying() const override {
    return onQueue([this] { return playing && !ended; });
  }
  float currentSpeed() const override { return speed; }
  std::optional<ReadMoment> commandPause(std::uint64_t onsetAgoNs) override {
    return onQueue([this, onsetAgoNs] {
      ++pauses;
      pauseAgos.push_back(onsetAgoNs);
      if (onPause) onPause();
      return moment;
    });
  }
  std::optional<ReadMoment> momentAgo(std::uint64_t) const override {
    return onQueue([this] { return moment; });
  }
  void commandResume(std::optional<int> jumpTo) override {
    const auto resume = [this, jumpTo] {
      resumes.push_back(jumpTo);
      if (onResume) onResume(jumpTo);
    };
    if (queue) {
      queue->sync(resume);
    } else {
      resume();
    }
  }
  std::optional<ReadContext> askContext(const std::optional<ReadMoment>&) const override { return context; }
  std::optional<int> sentence(std::string_view matching) const override {
    const auto it = quotes.find(std::string(matching));
    return it == quotes.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::string> paragraph(int) const override { return paragraphText; }
  void skipParagraph(int direction, bool section) override { paragraphMoves.emplace_back(direction, section); }
  std::optional<int> spokenFrom() const override { return from; }
  void setOnPlaybackStarted(std::function<void()> f) override { started = std::move(f); }
  void setOnPlaybackEnded(std::function<void()> f) override { endedHook = std::move(f); }
  void backPastStart() override { ++backPast; }
  ReadSource source() const override { return readSource; }
  std::string engineLabel() const override { return label; }

 private:
  template <class F>
  auto onQueue(F&& f) const -> decltype(f()) {
    return queue ? queue->syncValue(std::forward<F>(f)) : f();
  }
};

}  // namespace orvak::test
