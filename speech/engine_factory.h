// The one place that knows the vendors' engine classes: it turns a vendor and the configured
// models and voices into an engine, keeps one engine per vendor while the settings it was built
// from hold, and holds the voice proxy setting for the vendors that can use it. Everyone else
// names a Vendor, never an engine class.
//
// An instance belongs to one owner on one queue (the controller's, on the main queue), except
// `hasKey`, `viaVoiceProxy` and `canRead`, which any thread may ask; the static function may be
// called from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/synth.h"
#include "speech/secrets.h"
#include "speech/engine.h"
#include "speech/inworld_shared.h"
#include "speech/vendor.h"

namespace orvak {

class EngineFactory {
 public:
  using Maker = std::function<std::shared_ptr<SpeechEngine>(Vendor, const EngineConfig&)>;

  // What the engines are made over.
  struct Parts {
    // The system synthesizer the on-device voice writes with; none: it is silent.
    std::shared_ptr<platform::Synth> synth{};
    // Where the cloud voices find the user's keys; none: they have none.
    std::shared_ptr<const Secrets> secrets{};
    // The voice list and voice proxy the Inworld engines share; none: each engine has its own.
    std::shared_ptr<InworldShared> inworld{};
  };

  // A new engine for `vendor`, not yet prepared and without a sink, over `parts`. Never fails:
  // whether the vendor can be reached shows only when the engine prepares.
  static std::shared_ptr<SpeechEngine> make(Vendor vendor, const EngineConfig& config, const Parts& parts);

  // Engines come from `maker` (a test's scripted ones); none: `make` over `parts`, whose Inworld
  // engines share one voice list and proxy (the factory makes that set when `parts` has none).
  // The keys are looked up in `parts.secrets` either way.
  explicit EngineFactory(Parts parts, Maker maker = {});
  // The system synthesizer of the on-device voice; none: it is silent.
  const std::shared_ptr<platform::Synth>& synth() const { return parts_.synth; }

  // Sends the vendors that can use it through the account service's voice proxy from now on;
  // none: straight to the vendor with the user's key.
  void setVoiceProxy(std::optional<VoiceProxy> proxy);
  // Whether a read with `vendor` goes through the voice proxy now (and so needs no key).
  bool viaVoiceProxy(Vendor vendor) const;
  // The natural voices the vendor listed when an engine of this factory warmed up; none before.
  std::vector<InworldVoice> naturalVoices() const { return parts_.inworld->voices(); }

  // Whether the user's key for `vendor` is stored; the on-device vendor needs none. The first
  // look-up of a name may run the keychain tool (slow): not on the main queue at launch.
  bool hasKey(Vendor vendor) const;
  // Whether a read with `vendor` can reach it (the voice proxy or a stored key), online.
  bool canRead(Vendor vendor) const;

  // The engine of `vendor` for `config`, kept until a field of `config` that this vendor is built
  // from changes: a new Cartesia version leaves the Inworld engine alone.
  std::shared_ptr<SpeechEngine> engine(Vendor vendor, const EngineConfig& config);
  // A new engine that is not kept (an answer to a question speaks on one of its own).
  std::shared_ptr<SpeechEngine> fresh(Vendor vendor, const EngineConfig& config) const;

 private:
  Parts parts_;
  Maker maker_;
  std::map<Vendor, std::pair<EngineConfig, std::shared_ptr<SpeechEngine>>> kept_;
};

}  // namespace orvak
