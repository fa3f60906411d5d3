// A microphone for the listener's lifetime tests, on real threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_input.h"
#include "tests/app/voice/listener_audio.h"

namespace orvak::test {

// A microphone that, like the sound server's, hands over chunks on a thread of its own (here as
// fast as it can) and joins that thread when closed. A close from that very thread could not join
// it: it is counted instead (and the thread let go), where the sound server's input would end the
// program.
class ThreadedInput final : public platform::AudioInput {
 public:
  struct Counts {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t chunks = 0;
    int closes = 0;
    int closesOnItsThread = 0;

    std::uint64_t chunksNow() {
      std::lock_guard lock(mutex);
      return chunks;
    }
    int closesNow() {
      std::lock_guard lock(mutex);
      return closes;
    }
    // Waits (at most a generous while) until `done`, under the lock.
    template <class Done>
    bool waitFor(Done done) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(60), done);
    }
  };

  explicit ThreadedInput(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
  ~ThreadedInput() override { close(); }

  std::string name() const override { return "threaded"; }
  platform::AudioFormat open(Receiver receiver) override {
    close();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // Only what it captures: the input may be gone before the thread has seen the stop.
    thread_ = std::thread([stop = stop_, counts = counts_, receiver = std::move(receiver)] {
      const std::vector<float> chunk(16, 0.0f);
      while (!stop->load()) {
        receiver(chunk, 0);
        {
          std::lock_guard lock(counts->mutex);
          ++counts->chunks;
        }
        counts->changed.notify_all();
      }
    });
    return platform::AudioFormat::mono(listener_audio::kRate);
  }
  std::optional<platform::AudioFormat> reopen() override { return std::nullopt; }
  void close() override {
    if (!thread_.joinable()) return;
    stop_->store(true);
    const bool own = thread_.get_id() == std::this_thread::get_id();
    if (own) {
      thread_.detach();
    } else {
      thread_.join();
    }
    {
      std::lock_guard lock(counts_->mutex);
      ++counts_->closes;
      if (own) ++counts_->closesOnItsThread;
    }
    counts_->changed.notify_all();
  }

 private:
  std::shared_ptr<Counts> counts_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace orvak::test
