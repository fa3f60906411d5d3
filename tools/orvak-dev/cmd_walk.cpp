// Walks the front window of a simulated desktop scene, or with --front of the real desktop after
// a few seconds, and prints what the walk saw: the node records and the walk's counters, as JSON.
// The front application and its window choice decide the window, and its reading profile the
// rules of the walk, as they would for a capture.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "app/capture/front_window.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/page/reading_profile.h"
#include "platform/desktop.h"
#include "platform/sim/sim_desktop.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {

namespace {

json::Json walkJson(const WalkResult& r) {
  json::Json j = json::Json::object();
  json::put(j, "nodes", r.nodes);
  json::put(j, "truncated", r.truncated);
  json::put(j, "truncatedReason", r.truncatedReason);
  json::put(j, "attrCalls", r.attrCalls);
  json::put(j, "cappedLists", r.cappedLists);
  json::put(j, "ms", r.ms);
  json::put(j, "windowTitle", r.windowTitle);
  json::put(j, "windowFrame", r.windowFrame);
  json::put(j, "url", r.url);
  json::put(j, "rawChars", r.rawChars());
  return j;
}

}  // namespace

int runWalk(const Args& args) {
  std::string file;
  bool pretty = false;
  bool front = false;
  double after = 0;
  try {
    front = std::find(args.begin(), args.end(), "--front") != args.end();
    const Options o(args, {"--after"}, {"--pretty", "--front"}, front ? 0 : 1);
    if (!front) file = o.plain()[0];
    pretty = o.flag("--pretty");
    after = o.number("--after").value_or(0);
    if (after < 0 || after > 600) throw UsageError("--after");
  } catch (const UsageError&) {
    std::fprintf(stderr, "usage: orvak-dev walk SCENE.json [--pretty] | --front [--after S] [--pretty]\n");
    return 2;
  }
  std::shared_ptr<ax::System> ax;
  std::optional<platform::RunningApplication> app;
  std::optional<platform::WindowInfo> active;  // what the window server calls active
  bool seesEveryWindow = true;
  if (front) {
    auto desktop = frontDesktop(after);
    if (!desktop) return 1;
    ax = desktop->ax;
    app = desktop->workspace->frontmostApplication();
    active = desktop->workspace->activeWindow();
    seesEveryWindow = desktop->workspace->seesEveryWindow();
  } else {
    auto scene = sim::SimDesktop::load(file);
    ax = scene;
    if (auto f = scene->frontmost()) app = platform::RunningApplication{f->name, f->bundleId, f->pid, f->launchedAt, f->frameworks, f->executable, {}};
  }
  if (!app) {
    std::fprintf(stderr, seesEveryWindow ? "orvak-dev walk: no application in front\n"
                                         : "orvak-dev walk: can't tell which window is in front\n");
    return 1;
  }
  // The walk blocks for as long as the other application takes to answer: never on the thread
  // that owns the interface, always on a queue of its own.
  auto queue = dispatch::makeQueue("orvak.capture");
  bool unsure = false;
  bool slow = false;
  const auto result = queue->syncValue([&]() -> std::optional<WalkResult> {
    const auto found = front ? FrontWindow::find(ax->application(app->pid), app->pid, active)
                             : FrontWindow::Found{AXWalker::pickWindow(ax->application(app->pid)), false, {}, false, false};
    unsure = found.unsure;
    slow = found.slow;
    if (!found.window) return std::nullopt;
    // Walked by the rules of the program's reading profile, as a capture walks it: a program that
    // marks the holders of its page as not shown keeps its page from a walk by no rules.
    const ProgramFacts facts = programFactsOf(*app, ax->application(app->pid));
    const ReadingProfile& profile = chooseProfile(facts);
    return AXWalker::walk(*found.window, {}, profile.tree);
  });
  if (slow) {
    std::fprintf(stderr, "orvak-dev walk: %s is slow to answer\n", app->name.value_or("App").c_str());
    return 1;
  }
  if (unsure) {
    std::fprintf(stderr, "orvak-dev walk: can't tell which window of %s is in front\n", app->name.value_or("App").c_str());
    return 1;
  }
  if (!result) {
    std::fprintf(stderr, "orvak-dev walk: %s has no window to read\n", app->name.value_or("App").c_str());
    return 1;
  }
  const json::Json j = walkJson(*result);
  std::printf("%s\n", (pretty ? json::dumpPretty(j) : json::dump(j)).c_str());
  return 0;
}

}  // namespace orvak::dev
