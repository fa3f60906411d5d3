// The walk kept between reads (app/capture/kept_walk.h) in programs that are not browsers: a
// document in LibreOffice Writer and a text in a GTK text editor. A second read of a window that
// held still is served by the walk kept from the first, begun at its first tap, and so is a read
// after the window was behind another or a screen reader walked it; a word typed into the window
// between two reads is read by the second, not the text walked before it.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/linux/x11_workspace.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/office_start.h"
#include "tests/desktop/reading_checks.h"
#include "tests/desktop/screen_reader_walk.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

// A started program in front, with what its window shows once it is up.
struct Shown {
  std::unique_ptr<test::ChildProcess> launcher;
  std::unique_ptr<test::ProgramReader> reader;
  std::string holds;  // a text the window shows at its top
  // Writer lays out what the first walk asks of it and tells of that as changes, some while the
  // walk still runs: the double tap then walks once more now and then (1 run in 14 here).
  int firstReadWalksAgainAtMost = 0;
};

Shown startWriter() {
  Shown s;
  const auto home = test::freshOfficeHome("kept-writer-home", {"river-report.odt"});
  s.launcher = test::openInOffice(home, "river-report.odt");
  s.reader = test::officeReader(s.launcher->pid(), "libreoffice-writer");
  s.holds = "Report on the River Survey";
  s.firstReadWalksAgainAtMost = 1;
  return s;
}

Shown startMousepad() {
  Shown s;
  const auto home = test::freshDir("kept-mousepad-home");
  const auto file = home / "keeper.txt";
  std::ofstream(file) << test::readFile(fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/keeper.txt");
  std::vector<std::string> env;
  for (const auto& [name, dir] : {std::pair{"HOME", home}, {"XDG_CONFIG_HOME", home / ".config"},
                                  {"XDG_DATA_HOME", home / ".local/share"}, {"XDG_CACHE_HOME", home / ".cache"}}) {
    env.push_back(std::string(name) + "=" + dir.string());
  }
  s.launcher = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"mousepad", "--disable-server", file.string()}, env, true);
  s.reader = std::make_unique<test::ProgramReader>(s.launcher->pid(), "mousepad");
  s.holds = "The Harbour Light";
  return s;
}

// A read as a double tap asks it: the first tap, then the capture a brisk tap later.
std::optional<Capture> doubleTap(Capturer& capturer) {
  capturer.firstTap(0.45);
  dispatch::mainloop::runUntil([] { return false; }, 0.1);
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::nullopt;
  const auto* c = std::get_if<Capture>(&*outcome);
  return c ? std::optional(*c) : std::nullopt;
}

// Typed at the caret, where the program put it when it opened its document: the start. Digits and
// a space, which no program corrects as it may a word.
void type(const std::string& digits) {
  for (const char ch : digits) test::pressKey(ch == ' ' ? XK_space : static_cast<unsigned long>(ch));
}

void keptWalkServesAStillWindowAndNeverAnEditedOne(const std::function<Shown()>& start) {
  const Shown shown = start();
  ASSERT_TRUE(shown.reader && shown.reader->ready()) << "the program never came to the front";
  ASSERT_TRUE(shown.reader->settled(shown.holds, 120)) << "the window never read the same twice";
  auto kept = shown.reader->capturer();
  kept->keepWalk = true;

  // The first read walks at its first tap; the capture of its double tap reads that walk.
  const auto first = doubleTap(*kept);
  ASSERT_TRUE(first && first->clean.text.find(shown.holds) != std::string::npos) << "the first read failed";
  EXPECT_LE(first->attempts, shown.firstReadWalksAgainAtMost)
      << "the double tap walked the window again behind its first tap's walk";
  // A program may still tell of a change or two after a read (it lays out its pages as they are
  // asked): the window is left alone until one read is served by the kept walk, and then it reads
  // what the walk after the first tap read.
  std::optional<Capture> served;
  test::pollUntil(60, [&] {
    auto c = doubleTap(*kept);
    if (c && c->attempts == 0) served = std::move(c);
    return served.has_value();
  });
  ASSERT_TRUE(served) << "no read of the still window was served by the kept walk";
  EXPECT_EQ(served->clean.text, first->clean.text);

  // Another window brought in front and this one back, then a screen reader started, walked the
  // window and stopped: nothing inside the window changed, and the kept walk serves the next read.
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  const auto toFront = [&](pid_t pid) {
    return test::pollUntil(30, [&] {
      workspace->activate(pid);
      const auto front = workspace->frontmostApplication();
      return front && front->pid == pid;
    });
  };
  test::ChildProcess other({ORVAK_FIXTURE_WINDOW}, {}, true);
  ASSERT_TRUE(toFront(other.pid())) << "the other window never came to the front";
  ASSERT_TRUE(toFront(first->pid)) << "the program's window never came back to the front";
  const auto behind = doubleTap(*kept);
  ASSERT_TRUE(behind) << "the read after a window switch failed";
  EXPECT_EQ(behind->attempts, 0) << "the window was walked again after it was behind another";
  EXPECT_EQ(behind->clean.text, first->clean.text);
  test::walkAsAScreenReader(first->pid);
  const auto walked = doubleTap(*kept);
  ASSERT_TRUE(walked) << "the read after a screen reader walked the window failed";
  EXPECT_EQ(walked->attempts, 0) << "the window was walked again after a screen reader walked it";
  EXPECT_EQ(walked->clean.text, first->clean.text);

  // An edit between two reads: once a walk of its own shows the word, so must the next read.
  const std::string word = "4217 ";
  type(word);
  const auto edited = shown.reader->captureUntil(
      [&](const Capture& c) { return c.clean.text.find(word + shown.holds) != std::string::npos; }, 60);
  ASSERT_TRUE(edited) << "the typed word never showed in the window";
  const auto after = doubleTap(*kept);
  ASSERT_TRUE(after) << "the read after the edit failed";
  EXPECT_NE(after->clean.text.find(word + shown.holds), std::string::npos)
      << "the read after the edit read the text walked before it:\n"
      << after->clean.text.substr(0, 200);

  // The view scrolled by the wheel, down and on: Writer ends the paragraphs scrolled away and makes
  // new ones for those scrolled in. The read after each scroll reads what walks of the window now
  // read, two in a row that agree.
  const auto window = AXWalker::pickWindow(shown.reader->desktop()->application(first->pid));
  const auto frame = window ? AXWalker::frame(*window) : std::nullopt;
  ASSERT_TRUE(frame) << "the window tells no place";
  for (int scroll = 1; scroll <= 2; ++scroll) {
    SCOPED_TRACE("scroll " + std::to_string(scroll));
    shown.reader->wheelDown({(*frame)[0] + (*frame)[2] / 2, (*frame)[1] + (*frame)[3] / 2}, 3);
    dispatch::mainloop::runUntil([] { return false; }, 1.0);
    const auto scrolled = doubleTap(*kept);
    ASSERT_TRUE(scrolled) << "the read after the scroll failed";
    std::string last;
    const auto walkedNow = shown.reader->captureUntil(
        [&](const Capture& c) { return std::exchange(last, c.clean.text) == c.clean.text; }, 60);
    ASSERT_TRUE(walkedNow) << "the scrolled window never read the same twice";
    EXPECT_EQ(scrolled->clean.text, walkedNow->clean.text) << "the read after the scroll is not what a walk reads";
  }
}

TEST(KeptWalkInPrograms, WriterDocument) { keptWalkServesAStillWindowAndNeverAnEditedOne(startWriter); }
TEST(KeptWalkInPrograms, GtkTextEditor) { keptWalkServesAStillWindowAndNeverAnEditedOne(startMousepad); }

}  // namespace
}  // namespace orvak
