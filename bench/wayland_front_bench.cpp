// "Which application is in front?" on a Wayland session while a read goes on, asked as the read's
// loop asks it, with ten applications on the accessibility bus: a Wayland editor in front, eight
// X11 fixture windows and this process's own accessibility bridge, which only this thread serves,
// and this thread is the one asking. Goal: median under 20 ms. Our own bridge must not be
// asked: each question would wait for an answer only the asking thread can give.
//
// Needs a Wayland desktop with mutter (its remote desktop keyboard gives the seat a keyboard, so a
// window can be in front): `scripts/with-desktop --wayland mutter build/bin/orvak_bench
// --benchmark_filter=WaylandFront` (`make bench` runs it so).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/percentiles.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"

namespace {

using namespace orvak;

constexpr int kOtherWindows = 8;

void BM_WaylandFrontWithTenApplications(benchmark::State& state) {
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
    state.SkipWithError("needs a Wayland desktop: run under scripts/with-desktop --wayland mutter");
    return;
  }
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  if (!keyboard) {
    state.SkipWithError(("no compositor keyboard: " + why).c_str());
    return;
  }
  // This process on the accessibility bus as the application is: Qt's bridge, served by the main
  // thread's event loop.
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "orvak_bench";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QWindow own;
  own.resize(200, 100);
  own.show();

  std::vector<std::unique_ptr<test::ChildProcess>> others;
  for (int i = 0; i < kOtherWindows; ++i) {
    others.push_back(std::make_unique<test::ChildProcess>(std::vector<std::string>{ORVAK_FIXTURE_WINDOW},
                                                          std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, true));
  }
  auto editor = test::startEditor("wayland");
  atspi::AtspiBus bus;
  const bool registered = test::pollUntil(60, [&] {
    QCoreApplication::processEvents();
    return bus.applications(2).size() >= kOtherWindows + 2;
  });
  if (!registered) {
    state.SkipWithError("the ten applications did not all come onto the accessibility bus");
    return;
  }
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto workspace = x11::X11Workspace::open(/*wayland=*/true, [ax] { return ax->markedApplications(); });
  if (!workspace) {
    state.SkipWithError("no X display");
    return;
  }
  const bool front = keyboard->tapUntilInFront(60, [&] {
    QCoreApplication::processEvents();
    const auto f = workspace->frontmostApplication();
    return f && f->pid == editor.pid();
  });
  if (!front) {
    state.SkipWithError("the Wayland editor never came to the front");
    return;
  }
  int wrong = 0;
  // The event loop does not run between questions: the read's loop asks while the main thread is
  // busy, and our bridge cannot answer meanwhile.
  bench::timed(state, [&] {
    const auto f = workspace->frontmostApplication();
    if (!f || f->pid != editor.pid()) ++wrong;
  });
  state.counters["applications"] = static_cast<double>(bus.applications(2).size());
  state.counters["wrong"] = wrong;
}
BENCHMARK(BM_WaylandFrontWithTenApplications)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace
