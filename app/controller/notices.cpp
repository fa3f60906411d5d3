/*
 * Shows short notes and warnings on the pill. `fail` keeps the text as the last error, plays the
 * warning cue and then calls `onFailed`. `note` recognises saved highlights and notes by their
 * opening words and tells the library about them.
 */
#include "app/controller/notices.h"

namespace orvak {

namespace {
constexpr double kFailHideSeconds = 2.8;
}

Notices::Notices(Parts parts) : parts_(std::move(parts)) {}

AudioGraph& Notices::graph() { return *parts_.graph; }

void Notices::fail(const std::string& text) {
  lastError_ = text;
  // The warning hides itself after kFailHideSeconds, unlike the flash used by `note`.
  parts_.pill->show(text, Pill::Tone::warn, kFailHideSeconds);
  if (Earcon::enabled.load()) {
    const auto samples = Earcon::samples(Earcon::Kind::warn);
    // The cue node plays only while the engine runs; otherwise the sound's own player does.
    if (!samples.empty() && !graph().playCue(samples) && parts_.playSound) parts_.playSound(Earcon::Kind::warn);
  }
  if (onFailed) onFailed();
}

void Notices::note(const std::string& text) {
  // rfind from position 0 only matches at the start, so this is a prefix test.
  const bool highlighted = text.rfind("Highlighted", 0) == 0;
  const bool noteSaved = text.rfind("Note saved", 0) == 0;
  std::optional<std::string> saved;
  // The store is only asked for "Note saved" texts; the newest item is taken as the note just
  // saved.
  if (ResearchStore* store = noteSaved && parts_.store ? parts_.store() : nullptr) {
    const auto newest = store->recent(1);
    if (!newest.empty()) saved = newest.front().note;
  }
  parts_.pill->flash(text, saved);
  if ((highlighted || noteSaved) && parts_.notifications) parts_.notifications->post("orvak.notesChanged");
  if (highlighted && onHighlighted) onHighlighted();
}

}  // namespace orvak
