/*
 * Watches for events that should pause or stop the current read, and acts through the read
 * session, which it holds only weakly. start registers session, audio route and audio graph
 * observers once. readBegan then starts a 2-second repeating timer whose tick pauses for calls,
 * stops the read when the captured program quits, and launches a sampled Accessibility page check
 * on the global queue. That check's verdict comes back to checked on the main queue, where two
 * gone verdicts in a row stop the read, and checking_ keeps at most one check in flight. Every
 * callback holds the watch weakly, so late events after it is destroyed do nothing.
 */
#include "app/controller/interruptions.h"

#include <algorithm>

#include "app/controller/read_session.h"
#include "core/base/log.h"
#include "core/page/page_title.h"

namespace orvak {

namespace {

// What the user is told, in general words that fit any desktop.
const char* reasonOf(platform::SessionEvent e) {
  // didWake gives no reason, so waking never pauses; the return after the switch covers values
  // outside the enumeration.
  switch (e) {
    case platform::SessionEvent::willSleep:
      return "your computer went to sleep";
    case platform::SessionEvent::sessionInactive:
      return "another user took over";
    case platform::SessionEvent::screenLocked:
      return "your screen locked";
    case platform::SessionEvent::screenSaverStarted:
      return "the screen saver started";
    case platform::SessionEvent::didWake:
      return nullptr;
  }
  return nullptr;
}

// One Accessibility request bounded by the check's own time-out, the element's own left as it
// was for everyone else (the band measures the same elements with the default).
template <class F>
auto bounded(const ax::Element& element, F request) {
  // The time-out applies only to this one request; setting 0 afterwards puts the element back on
  // the default.
  element.setMessagingTimeout(Interruptions::kCheckTimeout);
  auto result = request(element);
  element.setMessagingTimeout(0);
  return result;
}

}  // namespace

std::shared_ptr<Interruptions> Interruptions::make(std::weak_ptr<ReadSession> read, Services services) {
  return std::make_shared<Interruptions>(Token{}, std::move(read), std::move(services));
}

Interruptions::Interruptions(Token, std::weak_ptr<ReadSession> read, Services services)
    : read_(std::move(read)), services_(std::move(services)) {
  // Records the starting output so the first route change has something to compare against.
  if (services_.audio) output_ = AudioRoute::output(*services_.audio);
}

bool Interruptions::pageGone(bool windowGone, bool titleChanged, std::size_t sampled, std::size_t dead) {
  // Example: 8 sampled with 6 dead gives 24 >= 24, so the page is gone once the title also
  // changed; 5 dead gives 20 < 24, so it stays. A single sample never counts.
  return windowGone || (titleChanged && sampled >= 2 && 4 * dead >= 3 * sampled);
}

void Interruptions::start() {
  // A second start does nothing, so observers are never registered twice; readBegan also stays
  // idle until this has run.
  if (started_) return;
  started_ = true;
  std::weak_ptr<Interruptions> weak = weak_from_this();
  // Sleeping screens have no common signal on Linux desktops; the screen saver starting stands
  // in where one runs.
  if (services_.session) {
    services_.session->addObserver([weak](platform::SessionEvent e) {
      auto self = weak.lock();
      // Pauses only for events that carry a reason, and only while the watch is alive.
      if (const char* reason = reasonOf(e); self && reason) self->pause(reason);
    });
  }
  if (services_.audio) {
    AudioRoute::watch(
        [weak] {
          if (auto self = weak.lock()) self->outputChanged();
        },
        *services_.audio);
  }
  // The graph is dereferenced without a check, so it must be provided.
  AudioGraph& graph = *services_.graph;
  graph.addReconfigurationObserver([weak] {
    if (auto self = weak.lock()) self->engineReconfigured();
  });
}

void Interruptions::readBegan() {
  // Ignored before start and while the timer already runs, so repeated read starts share one
  // timer.
  if (!started_ || ticking_) return;
  ticking_ = true;
  std::weak_ptr<Interruptions> weak = weak_from_this();
  timer_ = dispatch::RepeatingTimer(dispatch::main(), kTickSeconds, [weak] {
    if (auto self = weak.lock()) self->tick();
  });
}

void Interruptions::pause(const std::string& reason) {
  auto read = read_.lock();
  // Only a playing player is paused; an absent or already paused read is left alone and no pill
  // flashes.
  if (!read || !read->player() || !read->player()->isPlaying()) return;
  read->player()->pause();
  Log::write("interruption: paused (" + reason + ")");
  services_.pill->flash("Paused · " + reason);
}

void Interruptions::outputChanged() {
  const auto now = AudioRoute::output(*services_.audio);
  // Changed when exactly one side has an output, or when both have outputs that differ.
  const bool changed = now.has_value() != output_.has_value() || (now && output_ && !(*now == *output_));
  if (changed) {
    Log::write("audio route: " + (output_ ? output_->name : std::string("?")) + " → " +
               (now ? now->name : std::string("?")));
    // Pauses only when a personal output goes away or gives way to a non-personal one; moving
    // between two personal outputs plays on.
    if (output_ && output_->personal && (!now || !now->personal)) pause(output_->name + " disconnected");
  }
  output_ = now;
}

void Interruptions::engineReconfigured() {
  auto read = read_.lock();
  const auto player = read ? read->player() : nullptr;
  Log::write(std::string("audio engine reconfigured (device change) · reading=") + (player ? "true" : "false"));
  AudioGraph& graph = *services_.graph;
  // The listener is reconnected whenever the microphone is attached, even with no read under way.
  if (graph.micAttached() && reconnectListener) reconnectListener();
  if (!player || player->hasEnded()) return;
  const double rate = graph.sampleRate();
  graph.forceRebuild();
  // Rebuilds at the rate the graph reported before the rebuild, or 24,000 when it reported none.
  graph.ensure(rate > 0 ? rate : 24'000);
  player->recoverAudio();
}

void Interruptions::tick() {
  auto read = read_.lock();
  const auto player = read ? read->player() : nullptr;
  if (!player || player->hasEnded()) {
    // Clearing the call and gone state here lets the next read start fresh.
    pausedForCall_.reset();
    goneChecks_ = 0;
    // Nothing to watch until the next read begins.
    timer_.cancel();
    ticking_ = false;
    return;
  }
  // Calls.
  const auto recording = services_.audio ? AudioRoute::othersRecording(*services_.audio) : std::vector<std::string>{};
  // No other program is recording, so a call that paused the read has ended; the pill says so only
  // if the player is still paused, and the read is not resumed.
  if (recording.empty()) {
    if (pausedForCall_) {
      const std::string name = *pausedForCall_;
      pausedForCall_.reset();
      if (player->isPaused()) services_.pill->flash("Paused · " + name + " call ended. Press play to keep reading");
    }
  } else if (!pausedForCall_ && player->isPlaying()) {
    const std::string& id = recording.front();
    pausedForCall_ = AudioRoute::appName(id, *services_.audio);
    player->pause();
    Log::write("interruption: paused for a call (" + id + ")");
    services_.pill->flash("Paused · for your " + *pausedForCall_ + " call");
  }
  // The page.
  const auto spoken = player->spoken();
  // Without a captured page only the call watch applies.
  if (!spoken || !spoken->capture) return;
  const auto capture = spoken->capture;
  // The process itself, windows or not: a program whose window closed but which still runs has
  // not quit (the page check tells that its page is gone).
  if (!services_.workspace->isRunning(capture->pid, capture->launchedAt)) {
    stop(player, true, capture->appName);
    return;
  }
  // A slow check makes later ticks skip the page check until checked clears the flag.
  if (checking_) return;
  checking_ = true;
  checkPage(player, capture);
}

void Interruptions::checkPage(const std::shared_ptr<Player>& player, const std::shared_ptr<const Capture>& capture) {
  const std::size_t n = capture->elements.size();
  // Example: 100 elements gives step 12 and samples 0, 12, through 84, eight in all; 5 elements
  // gives step 1 and all five.
  const std::size_t step = std::max<std::size_t>(1, n / kSampledElements);
  std::vector<ax::Element> sample;
  for (std::size_t i = 0; i < n && sample.size() < kSampledElements; i += step) sample.push_back(capture->elements[i]);
  std::weak_ptr<Interruptions> weak = weak_from_this();
  // Holds the player and capture so they live until the verdict, but holds the watch weakly.
  dispatch::global().async([weak, ax = services_.ax, player, capture, sample = std::move(sample)] {
    bool windowGone = false;
    bool titleChanged = false;
    if (capture->window) {
      const ax::Element app = ax->application(capture->pid);
      const auto windows = bounded(app, [](const ax::Element& e) { return e.attribute(ax::attr::windows); });
      const auto* list = windows.ok() ? windows.value.as<ax::ElementList>() : nullptr;
      // A windows list that cannot be read leaves the window counted as present.
      if (list) windowGone = std::find(list->begin(), list->end(), *capture->window) == list->end();
      if (!windowGone) {
        const auto title = bounded(*capture->window, [](const ax::Element& e) { return e.attribute(ax::attr::title); });
        const auto* text = title.ok() ? title.value.as<std::string>() : nullptr;
        const std::string captured = capture->windowTitle.value_or("");
        // The capture kept the title bounded: the window's is compared as the capture would keep it.
        titleChanged = text && !captured.empty() && PageTitle::bounded(*text) != captured;
      }
    }
    std::size_t dead = 0;
    for (const auto& e : sample) {
      const auto role = bounded(e, [](const ax::Element& x) { return x.attribute(ax::attr::role); });
      // Only invalidElement counts as dead; time-outs and other errors do not.
      if (role.error == ax::Error::invalidElement) ++dead;
    }
    // Without a captured window the page is never judged gone.
    const bool gone = capture->window && pageGone(windowGone, titleChanged, sample.size(), dead);
    dispatch::main().async([weak, player, capture, gone] {
      if (auto self = weak.lock()) self->checked(player, capture, gone);
    });
  });
}

void Interruptions::checked(const std::shared_ptr<Player>& player, const std::shared_ptr<const Capture>& capture,
                            bool gone) {
  checking_ = false;
  auto read = read_.lock();
  // The verdict is dropped when the read ended or another player took over, so it never counts
  // toward a different read.
  if (!read || read->player() != player || player->hasEnded()) {
    goneChecks_ = 0;  // a verdict about another read
    return;
  }
  if (!gone) {
    goneChecks_ = 0;
    return;
  }
  // A first gone verdict only counts; the second in a row stops the read.
  if (++goneChecks_ > 1) stop(player, false, capture->appName);
}

void Interruptions::stop(const std::shared_ptr<Player>& player, bool quit, const std::string& appName) {
  goneChecks_ = 0;
  auto read = read_.lock();
  // The counter is reset even when this player is no longer current and nothing else happens.
  if (!read || read->player() != player) return;
  Log::write(std::string("interruption: stopped (") + (quit ? "the app quit" : "the page is gone") + ")");
  // The session gets "appQuit" or "pageGone" as the reason.
  read->interrupt(player, quit ? "appQuit" : "pageGone");
  services_.pill->flash(quit ? "Stopped · " + appName + " closed. Your place is saved"
                         : "Stopped · the page changed. Double-tap to read the new one");
}

}  // namespace orvak
