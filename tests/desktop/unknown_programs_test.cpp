// Programs no reading profile was written for, read through the AT-SPI backend as a double tap
// reads them: Geany (GTK 3 around an editor component with an accessible of its own), read ten
// times in a row without the program coming to harm, its document and nothing of its bars; and
// xterm, which has no accessibility bridge at all: the read says so, naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "core/page/reading_profile.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

// A watch log of 299 lines (scripts/make-text-fixtures): longer than the window shows.
const fs::path kWatchFile = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/watch.txt";

// One capture as a double tap makes it, waited for on the main loop.
std::optional<CaptureOutcome> captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::nullopt;
  return outcome;
}

TEST(Geany, StaysAliveThroughTenReadsAndReadsItsDocumentAlone) {
  const auto home = test::freshDir("geany-home");
  const auto file = home / "watch.txt";
  fs::copy_file(kWatchFile, file);
  // A configuration folder of its own: no session of another run is restored.
  test::ChildProcess geany({"geany", "-c", (home / "geany").string(), "-i", file.string()}, test::homeEnvironment(home), true);
  test::ProgramReader reader(geany.pid(), "geany");
  ASSERT_TRUE(reader.ready()) << "Geany never came to the front";
  // Its editor fills its text in once the file has loaded: read once it shows the first line.
  ASSERT_TRUE(reader.settled("On watch 1 the sea was grey")) << "the document never read";

  const std::string document = test::readFile(kWatchFile);
  auto capturer = reader.capturer();
  for (int read = 1; read <= 10; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    const auto outcome = captureOnce(*capturer);
    ASSERT_TRUE(outcome) << "no answer";
    ASSERT_FALSE(geany.exited()) << "Geany ended during the read";
    const auto* capture = std::get_if<Capture>(&*outcome);
    ASSERT_TRUE(capture) << std::get<CaptureError>(*outcome).description();
    EXPECT_EQ(capture->profile->name, "text-gtk3");
    EXPECT_GE(test::wordF1(capture->clean.text, document), 0.95) << capture->clean.text;
    // Its status bar and its side panels are its furniture.
    EXPECT_EQ(capture->clean.text.find("encoding:"), std::string::npos) << capture->clean.text;
    EXPECT_EQ(capture->clean.regionStrategy, "text-area") << capture->clean.regionWhy.value_or("");
  }
  EXPECT_FALSE(geany.exited());
}

TEST(NoAccessibility, ATerminalWithoutABridgeIsSaidToShowNoText) {
  const auto home = test::freshDir("xterm-home");
  test::ChildProcess xterm({"xterm", "-title", "watch", "-e", "sh", "-c", "cat '" + kWatchFile.string() + "'; sleep 600"},
                           test::homeEnvironment(home), true);
  auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  // xterm never joins the accessibility bus: the window server alone tells it is in front.
  std::optional<platform::RunningApplication> front;
  ASSERT_TRUE(test::pollUntil(30, [&] {
    workspace->activate(xterm.pid());
    front = workspace->frontmostApplication();
    return front && front->pid == xterm.pid();
  })) << "xterm never came to the front";
  auto capturer = Capturer::make(std::make_shared<atspi::AtspiDesktop>(), workspace,
                                 std::make_shared<sim::SimEvents>(sim::SimDesktop::fromJson(
                                     json::Json::parse(R"({"applications": []})"))));
  const auto outcome = captureOnce(*capturer);
  ASSERT_TRUE(outcome);
  const auto* error = std::get_if<CaptureError>(&*outcome);
  ASSERT_TRUE(error) << "read: " << std::get<Capture>(*outcome).clean.text;
  EXPECT_EQ(error->description(),
            front->name.value_or("App") + " doesn't show its text to the desktop's accessibility support");
}

}  // namespace
}  // namespace orvak
