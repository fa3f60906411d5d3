/*
 * Turns a vendor and its configured model, voice and version into an engine, and keeps one engine
 * per vendor in kept_ until a field that vendor is built from changes. engine() checks the kept
 * entry with sameEngine; on a miss it calls fresh(), which uses the given maker or else make()
 * over parts_. The key and proxy questions read only parts_.
 */
#include "speech/engine_factory.h"

#include "speech/cartesia_engine.h"
#include "speech/inworld_engine.h"
#include "speech/on_device_engine.h"

namespace orvak {

namespace {

// Whether two configurations build the same engine for `vendor`: only its own fields count.
bool sameEngine(Vendor vendor, const EngineConfig& a, const EngineConfig& b) {
  switch (vendor) {
    case Vendor::inworld:
      return a.inworldModel == b.inworldModel && a.inworldVoice == b.inworldVoice;
    case Vendor::cartesia:
      return a.cartesiaModel == b.cartesiaModel && a.cartesiaVoice == b.cartesiaVoice &&
             a.cartesiaVersion == b.cartesiaVersion;
    case Vendor::onDevice:
      return a.onDeviceVoice == b.onDeviceVoice;
  }
  // Reached only for a vendor value outside the cases above: then the whole configuration must
  // match.
  return a == b;
}

}  // namespace

std::shared_ptr<SpeechEngine> EngineFactory::make(Vendor vendor, const EngineConfig& config, const Parts& parts) {
  switch (vendor) {
    case Vendor::inworld:
      return InworldEngine::make(config.inworldModel, config.inworldVoice,
                                 {.secrets = parts.secrets, .shared = parts.inworld});
    case Vendor::cartesia:
      return CartesiaEngine::make(config.cartesiaModel, config.cartesiaVoice, config.cartesiaVersion,
                                  {.secrets = parts.secrets});
    case Vendor::onDevice: return OnDeviceEngine::make(parts.synth, config.onDeviceVoice);
  }
  // Same fallback as sameEngine: an unlisted vendor value gets the on-device engine.
  return OnDeviceEngine::make(parts.synth, config.onDeviceVoice);
}

// Only the Inworld engine speaks through the proxy; Cartesia always needs the user's key.
void EngineFactory::setVoiceProxy(std::optional<VoiceProxy> proxy) { parts_.inworld->setProxy(std::move(proxy)); }

bool EngineFactory::viaVoiceProxy(Vendor vendor) const {
  return vendor == Vendor::inworld && parts_.inworld->proxy().has_value();
}

bool EngineFactory::hasKey(Vendor vendor) const {
  const auto name = keyName(vendor);
  // A vendor without a key name needs no key; with one, missing secrets mean no key.
  return !name || (parts_.secrets && parts_.secrets->has(std::string(*name)));
}

bool EngineFactory::canRead(Vendor vendor) const { return viaVoiceProxy(vendor) || hasKey(vendor); }

EngineFactory::EngineFactory(Parts parts, Maker maker) : parts_(std::move(parts)), maker_(std::move(maker)) {
  // Made here so that every engine from make() shares one voice list and proxy, and setVoiceProxy
  // reaches them all.
  if (!parts_.inworld) parts_.inworld = std::make_shared<InworldShared>();
}

std::shared_ptr<SpeechEngine> EngineFactory::engine(Vendor vendor, const EngineConfig& config) {
  // A change to another vendor's fields still hits: changing only cartesiaVersion keeps the
  // Inworld engine.
  if (auto it = kept_.find(vendor); it != kept_.end() && sameEngine(vendor, it->second.first, config)) {
    return it->second.second;
  }
  auto made = fresh(vendor, config);
  // Replaces the older engine for this vendor; whoever still holds it keeps it alive.
  kept_[vendor] = {config, made};
  return made;
}

std::shared_ptr<SpeechEngine> EngineFactory::fresh(Vendor vendor, const EngineConfig& config) const {
  return maker_ ? maker_(vendor, config) : make(vendor, config, parts_);
}

}  // namespace orvak
