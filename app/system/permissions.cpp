/*
 * Holds the last read Accessibility trust and microphone state, and republishes them only when a
 * refresh sees either one change. `refresh` runs on the main queue, driven by the platform
 * watchers that `startPolling` installs or, where those cannot be set up, by a repeating timer.
 * `refresh` cancels that timer once both are granted. Callbacks capture a weak pointer, so an
 * object already destroyed is never refreshed.
 */
#include "app/system/permissions.h"

namespace orvak {

std::shared_ptr<Permissions> Permissions::make(std::shared_ptr<ax::System> ax,
                                               std::shared_ptr<platform::Microphone> mic) {
  // `Token` is private, so objects come only from here, owned by a `shared_ptr` as
  // `weak_from_this` in `startPolling` and `requestMic` requires.
  return std::make_shared<Permissions>(Token{}, std::move(ax), std::move(mic));
}

Permissions::Permissions(Token, std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Microphone> mic)
    : ax_(std::move(ax)), micService_(std::move(mic)) {
  accessibility_ = ax_->isProcessTrusted();
  mic_ = micService_->access();
}

void Permissions::refresh() {
  const bool trusted = ax_->isProcessTrusted();
  const Mic mic = micService_->access();
  if (trusted != accessibility_ || mic != mic_) {
    accessibility_ = trusted;
    mic_ = mic;
    if (onChange) onChange();
    observers_.notify();
  }
  // Only the poll timer is cancelled here; `watching_` is left as it is.
  if (trusted && mic == Mic::granted) timer_.reset();
}

std::uint64_t Permissions::addObserver(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

void Permissions::removeObserver(std::uint64_t token) { observers_.remove(token); }

void Permissions::startPolling() {
  if (timer_ || watching_) return;
  // A change is heard on the service's own thread; the state is read again on the main queue.
  const auto heard = [weak = weak_from_this()] {
    dispatch::main().async([weak] {
      if (auto self = weak.lock()) self->refresh();
    });
  };
  // When either watch cannot be set up, `watching_` stays false and the poll timer is started
  // instead.
  if (ax_->watchTrust(heard) && micService_->watch(heard)) {
    watching_ = true;
    // What changed before the watch began.
    refresh();
    return;
  }
  timer_.emplace(dispatch::main(), kPollInterval, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->refresh();
  });
}

void Permissions::requestMic() {
  micService_->request([weak = weak_from_this()] {
    dispatch::main().async([weak] {
      if (auto self = weak.lock()) self->refresh();
    });
  });
}

}  // namespace orvak
