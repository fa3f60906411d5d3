// The whole application on a simulated desktop, as the controller's benchmarks read through it:
// signed out, the on-device voice, the null device, muted, settings in a folder of its own. A
// double tap goes through the simulated keyboard, the tap and the trigger like a user's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/controller/app_controller.h"
#include "core/base/dispatch.h"
#include "platform/audio_device.h"
#include "platform/defaults.h"
#include "platform/keys.h"
#include "platform/linux/espeak_synth.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "speech/on_device_engine.h"
#include "tests/support/sim_app_services.h"

namespace orvak::bench {

class SimApp {
 public:
  // Launched on `desktop`, with its settings in the temporary folder `name`; with `makeOverlay`,
  // each read has its band.
  SimApp(std::shared_ptr<sim::SimDesktop> desktop, const std::string& name, HighlightOverlayFactory makeOverlay = {})
      : desktop_(std::move(desktop)) {
    keyboard_ = std::make_shared<sim::SimEvents>(desktop_);
    const auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    AppServices s = test::simAppServices(
        desktop_, std::make_shared<Prefs>(std::make_shared<platform::Defaults>(folder / "defaults.json")));
    s.events = keyboard_;
    s.makeOverlay = std::move(makeOverlay);
    s.prefs->setVendor(Vendor::onDevice);
    s.graph = AudioGraph::make(platform::makeNullAudioDevice(), [](const std::string&) {});
    auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
    s.makeEngine = [engine](Vendor, const EngineConfig&) -> std::shared_ptr<SpeechEngine> { return engine; };
    graph_ = s.graph;
    app_ = AppController::make(std::move(s));
    ReadOptions muted;
    muted.mute = true;
    app_->read().setBaseOptions(muted);
    app_->launch();
    dispatch::mainloop::drain();
    // Taps are heard once the key listener is attached: the first read waits for it.
    dispatch::mainloop::runUntil([this] { return app_->tap() && app_->tap()->isWatching(); }, 30);
    app_->read().onReadState = [this](const std::shared_ptr<Player>&, const PlayerState& st) {
      heard_ = heard_ || st.sentence >= 1;
    };
    app_->read().onReadEnd = [this](const ReadTiming& t) { ended_ = t; };
  }
  ~SimApp() { graph_->forceRebuild(); }
  SimApp(const SimApp&) = delete;
  SimApp& operator=(const SimApp&) = delete;

  // A double tap, the read heard (within `seconds`), then stopped; then a pause, so that the next
  // double tap does not join this one. The read's timing record, when it ended. The stop is a stop,
  // not another double tap: one that came after a tap went unheard would start a read instead.
  std::optional<ReadTiming> readOnce(double seconds = 10) {
    ended_.reset();
    heard_ = false;
    const double t = dispatch::monotonicSeconds();
    keyboard_->press(platform::kRightShift, t);
    keyboard_->release(platform::kRightShift, t + 0.05);
    keyboard_->press(platform::kRightShift, t + 0.10);
    keyboard_->release(platform::kRightShift, t + 0.15);
    dispatch::mainloop::runUntil([&] { return heard_ && app_->read().player() != nullptr; }, seconds);
    app_->read().stop("user");
    dispatch::mainloop::runUntil([&] { return ended_.has_value(); }, seconds);
    dispatch::mainloop::runUntil([] { return false; }, 0.5);
    return ended_;
  }

  AppController& app() { return *app_; }

 private:
  std::shared_ptr<sim::SimDesktop> desktop_;
  std::shared_ptr<sim::SimEvents> keyboard_;
  std::shared_ptr<AudioGraph> graph_;
  std::shared_ptr<AppController> app_;
  std::optional<ReadTiming> ended_;
  bool heard_ = false;
};

}  // namespace orvak::bench
