/*
 * Keeps the voice list and the voice proxy behind one mutex: each getter returns a copy taken
 * under the lock and each setter replaces the whole value, so a reader on another thread never
 * sees a half-written list. parseVoices turns a voice-list reply into entries and hands them to
 * setVoices only when at least one survived.
 */
#include "speech/inworld_shared.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/text/text.h"

namespace orvak {

std::vector<InworldVoice> InworldShared::voices() const {
  std::lock_guard lock(lock_);
  return voices_;
}

void InworldShared::setVoices(std::vector<InworldVoice> voices) {
  std::lock_guard lock(lock_);
  voices_ = std::move(voices);
}

std::optional<VoiceProxy> InworldShared::proxy() const {
  std::lock_guard lock(lock_);
  return proxy_;
}

void InworldShared::setProxy(std::optional<VoiceProxy> proxy) {
  std::lock_guard lock(lock_);
  proxy_ = std::move(proxy);
}

void InworldShared::parseVoices(std::span<const std::uint8_t> data) {
  json::Json j;
  try {
    // A reply that is not valid JSON leaves the current list as it is.
    j = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  } catch (const json::DecodeError&) {
    return;
  }
  if (!j.is_object()) return;
  const auto list = j.find("voices");
  if (list == j.end() || !list->is_array()) return;
  std::vector<InworldVoice> out;
  for (const auto& v : *list) {
    if (!v.is_object()) continue;
    const auto id = v.find("voiceId");
    // An entry without a string voiceId is skipped; other fields are optional.
    if (id == v.end() || !id->is_string()) continue;
    InworldVoice voice;
    voice.id = text::repairUtf8(id->get<std::string>());
    const auto name = v.find("displayName");
    // A voice without a usable displayName is shown and sorted under its id.
    voice.name = name != v.end() && name->is_string() ? text::repairUtf8(name->get<std::string>()) : voice.id;
    const auto description = v.find("description");
    if (description != v.end() && description->is_string()) voice.description = text::repairUtf8(description->get<std::string>());
    out.push_back(std::move(voice));
  }
  if (out.empty()) return;
  // stable_sort keeps the reply's order among equal names; names compare bytewise, so "Zoe" sorts
  // before "adam".
  std::stable_sort(out.begin(), out.end(), [](const InworldVoice& a, const InworldVoice& b) { return a.name < b.name; });
  setVoices(std::move(out));
}

}  // namespace orvak
