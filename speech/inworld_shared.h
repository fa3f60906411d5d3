// What the Inworld engines of one engine factory share: the vendor's voice list, filled by an
// engine's warm-up and listed by the settings, and the account service's voice proxy, which the
// controller sets as the account changes. Guarded: any thread may read or write them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/engine.h"

namespace orvak {

struct InworldVoice {
  std::string id;
  std::string name;
  std::string description;
  bool operator==(const InworldVoice&) const = default;
};

class InworldShared {
 public:
  std::vector<InworldVoice> voices() const;
  void setVoices(std::vector<InworldVoice> voices);
  // Fills `voices()` from a voice-list reply, sorted by name; keeps them when it yields none.
  void parseVoices(std::span<const std::uint8_t> data);

  // The account service's voice proxy; none means "go to the vendor directly".
  std::optional<VoiceProxy> proxy() const;
  void setProxy(std::optional<VoiceProxy> proxy);

 private:
  mutable std::mutex lock_;
  std::vector<InworldVoice> voices_;
  std::optional<VoiceProxy> proxy_;
};

}  // namespace orvak
