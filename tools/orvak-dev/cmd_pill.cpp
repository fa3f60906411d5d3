/*
 * Drives the pill's controller from command-line steps, against a recording panel and a fixed
 * 1920x1040 main screen, in virtual time. Each argument is one step, split into colon-separated
 * fields. Every step prints a stamped echo, calls into the Pill, then drains virtual time so its
 * timers and callbacks fire before the next step. Panel calls and model changes are printed from
 * callbacks, stamped with virtual seconds since the pill was made. A "demo" argument instead hands
 * over to runPillDemo.
 */
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/pill/pill.h"
#include "app/pill/pill_doubles.h"
#include "core/base/dispatch.h"
#include "tools/orvak-dev/commands.h"

namespace orvak::dev {
namespace {

const char* kPillUsage =
    "usage: orvak-dev pill STEP... | demo [HOLD]\n"
    "steps: show:TEXT:working|info|warn|listening[:SECONDS]  flash:TEXT[:NOTE]  finish  hide\n"
    "       notice:TITLE:SUB[:warn]  press-notice  player:reading|paused:SUB:PROGRESS:SPEED\n"
    "       offer:TEXT|none  hover:in|out  size:W:H  wait:SECONDS   (\"\\:\" is a colon inside a text)\n";

// A step's fields, split at colons that are not escaped.
std::vector<std::string> fields(const std::string& step) {
  // Starts with one empty field, so "a::b" gives {"a", "", "b"}. "show:a\:b:info" gives {"show",
  // "a:b", "info"}. A backslash not followed by a colon is kept as it is.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < step.size(); ++i) {
    if (step[i] == '\\' && i + 1 < step.size() && step[i + 1] == ':') {
      out.back() += ':';
      ++i;
    } else if (step[i] == ':') {
      out.emplace_back();
    } else {
      out.back() += step[i];
    }
  }
  return out;
}

// The whole string must parse to a finite value: "1.5" passes, while "1.5s", "", "inf" and "nan"
// throw.
double number(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !std::isfinite(v)) {
    throw std::runtime_error("not a number: \"" + s + "\"");
  }
  return v;
}

const char* curveName(std::optional<Curve> c) {
  if (!c) {
    return "none";
  }
  switch (*c) {
    case Curve::ease:
      return "ease";
    case Curve::leave:
      return "leave";
    case Curve::enter:
      return "enter";
  }
  return "none";
}

}  // namespace

int runPillDemo(const std::string& hold);

// Runs the pill's controller with a recording panel in virtual time and prints its timeline;
// `demo` shows the real pill instead, stepping through its states, or stopping at the state HOLD.
int runPill(const Args& args) {
  // "demo" alone steps through every state, and "demo NAME" holds one. With two or more words
  // after "demo", it falls through to step parsing, where "demo" is an unknown step and the
  // command exits 2.
  if (!args.empty() && args.size() <= 2 && args[0] == "demo") {
    return runPillDemo(args.size() == 2 ? args[1] : std::string());
  }
  if (args.empty()) {
    std::fprintf(stderr, "%s", kPillUsage);
    return 2;
  }
  dispatch::VirtualTime vt;
  auto panel = std::make_shared<RecordingPanel>();
  auto screens = std::make_shared<FixedScreens>();
  screens->main = ax::Rect{0, 0, 1920, 1040};
  auto pill = Pill::make(panel, screens);
  const auto start = vt.nowNanos();
  // Seconds of virtual time since the pill was made; every printed line uses this stamp.
  const auto now = [&] { return double(vt.nowNanos() - start) / 1e9; };
  panel->onCall = [&](const std::string& call) { std::printf("%7.3f  panel: %s\n", now(), call.c_str()); };
  // Prints the whole model on each change. Progress appears only when it is non-empty, and speed
  // only when it is not 1.0. Speed is cut to four characters, so 1.5f prints "1.50".
  pill->model().onChange = [&](std::optional<Curve> curve) {
    const auto& m = pill->model();
    const auto& s = m.state();
    std::printf("%7.3f  model (%s): %s \"%s\" sub \"%s\"%s%s controls %s shown %s hover %s serial %lld notice %s%s\n", now(),
                curveName(curve), kindName(s.kind), s.state.c_str(), s.sub.c_str(),
                s.progress.empty() ? "" : (" progress " + s.progress).c_str(),
                s.speed == 1.0f ? "" : (" speed " + std::to_string(s.speed).substr(0, 4)).c_str(),
                m.controls() ? "yes" : "no", m.shown() ? "yes" : "no", m.hover() ? "yes" : "no", static_cast<long long>(s.serial),
                m.notice() ? ("\"" + m.notice()->title + "\"").c_str() : "-",
                m.offer() ? (" offer \"" + *m.offer() + "\"").c_str() : "");
  };

  for (const auto& step : args) {
    const auto f = fields(step);
    const auto& verb = f[0];
    // Counts the verb as a field, so "show:Hi" has 2 fields and need(3) throws. The error is not
    // caught in this function.
    auto need = [&](std::size_t n) {
      if (f.size() < n) {
        throw std::runtime_error("step \"" + step + "\" needs more fields\n" + kPillUsage);
      }
    };
    std::printf("%7.3f  > %s\n", now(), step.c_str());
    if (verb == "show") {
      need(3);
      const std::string& tone = f[2];
      // An unknown tone throws from inside the conditional expression, before show is called.
      const Pill::Tone t = tone == "working" ? Pill::Tone::working
                           : tone == "warn"  ? Pill::Tone::warn
                           : tone == "listening" ? Pill::Tone::listening
                           : tone == "info" ? Pill::Tone::info
                                            : throw std::runtime_error("unknown tone \"" + tone + "\"");
      // The optional fourth field is a number of seconds.
      pill->show(f[1], t, f.size() > 3 ? std::optional<double>(number(f[3])) : std::nullopt);
    } else if (verb == "flash") {
      need(2);
      pill->flash(f[1], f.size() > 2 ? std::optional<std::string>(f[2]) : std::nullopt);
    } else if (verb == "finish") {
      pill->finish();
    } else if (verb == "hide") {
      pill->hide();
    } else if (verb == "notice") {
      need(3);
      // A fourth field of exactly "warn" marks the notice as a warning; its action prints a
      // stamped line when run.
      pill->notice(f[1], f[2], f.size() > 3 && f[3] == "warn", "Open", "warning",
                   [&] { std::printf("%7.3f  notice action ran\n", now()); });
    } else if (verb == "press-notice") {
      if (const auto& n = pill->model().notice(); n && n->run) {
        const auto run = n->run;  // the card goes away while it runs
        run();
      } else {
        std::printf("%7.3f  (no notice to press)\n", now());
      }
    } else if (verb == "player") {
      need(5);
      PillState s;
      // Any word other than "paused" gives the reading state.
      s.kind = f[1] == "paused" ? PillState::Kind::paused : PillState::Kind::reading;
      s.state = f[1] == "paused" ? "Paused" : "Reading";
      s.sub = f[2];
      s.progress = f[3];
      s.speed = float(number(f[4]));
      pill->playerChanged(s);
    } else if (verb == "offer") {
      need(2);
      // The word "none" clears the offer; any other text becomes the offer.
      pill->setOffer(f[1] == "none" ? std::nullopt : std::optional<std::string>(f[1]));
    } else if (verb == "hover") {
      need(2);
      // Any word other than "in" counts as hovering out.
      pill->hovered(f[1] == "in");
    } else if (verb == "size") {
      need(3);
      pill->model().onSize(number(f[1]), number(f[2]));
    } else if (verb == "wait") {
      need(2);
      // Advances virtual time, so timers due within it fire.
      vt.advance(number(f[1]));
    } else {
      std::fprintf(stderr, "orvak-dev pill: unknown step \"%s\"\n%s", step.c_str(), kPillUsage);
      return 2;
    }
    vt.drain();
  }
  return 0;
}

}  // namespace orvak::dev
