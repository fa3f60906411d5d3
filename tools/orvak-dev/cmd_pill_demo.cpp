/*
 * Shows the real pill on a Qt desktop and applies a fixed list of named steps, each a closure that
 * changes the pill. A timer applies one step every two seconds and quits after the last. With a
 * held state, every earlier step runs at once without printing, the held step is printed and
 * applied, and the app runs until killed. Steps build on the ones before them: `reading` and
 * `paused` are captured by reference, and a later step edits `reading` in place.
 */
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/pill/pill.h"
#include "app/views/pill/pill_window.h"
#include "app/views/qt_main_queue.h"
#include "platform/display_session.h"
#include "tools/orvak-dev/commands.h"

namespace orvak::dev {

// Shows the real pill on the desktop and steps through its states every two seconds; with `hold`
// (a state's name) it stops at that state and stays until killed.
int runPillDemo(const std::string& hold) {
  // Without a display session it returns 1 and points to the offscreen shots.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::fprintf(stderr,
                 "orvak-dev pill demo: needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "orvak-dev shot pill-NAME draws the states offscreen\n");
    return 1;
  }
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "orvak-dev";
  static char* argv[] = {name, nullptr};
  platform::chooseQtPlatform();
  QApplication app(argc, argv);
  views::useQtMainQueue();
  auto screen = views::pill::makeScreenPill();
  auto& pill = *screen.pill;
  Pill::Actions actions;
  // Makes a closure that prints which control was pressed.
  auto say = [](const char* what) { return [what] { std::printf("pressed: %s\n", what); }; };
  actions.back = say("back");
  actions.playPause = say("play/pause");
  actions.skip = say("skip");
  actions.speed = say("speed");
  actions.stop = say("stop");
  actions.readFromHere = say("read from here");
  pill.setActions(actions);

  PillState reading;
  reading.kind = PillState::Kind::reading;
  reading.state = "Reading";
  reading.sub = "The quiet history of maps";
  reading.progress = "12 / 48";
  reading.speed = 1.25f;
  // Copied from `reading`, so it keeps the same sub, progress and speed; only the kind and label
  // change.
  PillState paused = reading;
  paused.kind = PillState::Kind::paused;
  paused.state = "Paused";

  // The order is the demo's order, and holding a state replays every entry above it.
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"working", [&] { pill.show("Reading Browser…", Pill::Tone::working); }},
      {"reading", [&] { pill.playerChanged(reading); }},
      {"reading-hover", [&] { pill.hovered(true); }},
      {"reading-hover-offer", [&] { pill.setOffer(std::string("Read from here")); }},
      {"reading-offer", [&] { pill.hovered(false); }},
      {"paused", [&] {
         pill.setOffer(std::nullopt);
         pill.playerChanged(paused);
       }},
      {"listening", [&] { pill.flash("Listening"); }},
      {"saved", [&] { pill.flash("Highlighted"); }},
      {"info", [&] { pill.flash("Going back"); }},
      {"warn", [&] { pill.flash("Couldn't reach the voice service"); }},
      {"long-sub", [&] {
         // Changes the shared `reading` in place, so it carries the long title from here on.
         reading.sub = "A remarkably long article title that goes on well past the cut";
         pill.flash("");
         pill.playerChanged(reading);
       }},
      {"notice", [&] {
         pill.notice("Document written: Maps and memory", "In Library → Documents", false, "Open", "document-rich",
                     [] { std::printf("pressed: notice\n"); });
       }},
      {"notice-warn", [&] {
         pill.notice("4 listened pages clear on 12 March", "Nothing was saved from them. Keep them?", true,
                     "Keep them", "history", [] { std::printf("pressed: notice\n"); });
       }},
      {"finished", [&] {
         // Clears the notice inside an eased model change before finishing.
         pill.model().change(Curve::ease, [](PillModel::Values& v) { v.notice.reset(); });
         pill.finish();
       }},
  };
  // An unknown hold name lists every state name on stderr and returns 2.
  if (!hold.empty() &&
      std::none_of(steps.begin(), steps.end(), [&](const auto& step) { return hold == step.first; })) {
    std::fprintf(stderr, "orvak-dev pill demo: no state \"%s\"; the states:", hold.c_str());
    for (const auto& step : steps) std::fprintf(stderr, " %s", step.first);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::size_t next = 0;
  QTimer timer;
  // Prints the step's name, runs it and moves on; once past the last step it quits the app.
  auto step = [&] {
    if (next == steps.size()) {
      app.quit();
      return;
    }
    std::printf("%s\n", steps[next].first);
    std::fflush(stdout);
    steps[next].second();
    ++next;
  };
  if (!hold.empty()) {
    // Every state up to the one held, at once: each builds on those before it.
    while (next < steps.size() && hold != steps[next].first) {
      steps[next].second();
      ++next;
    }
    // No timer is connected in this branch, so nothing quits the app after the held step.
    step();
    return app.exec();
  }
  // The first step runs at once and the rest every 2000 ms. With 14 steps, the last runs at 26 s
  // and the app quits at 28 s.
  QObject::connect(&timer, &QTimer::timeout, step);
  step();
  timer.start(2000);
  return app.exec();
}

}  // namespace orvak::dev
