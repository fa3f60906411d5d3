// The band over a Wayland window. Its Accessibility coordinates count from the window's own
// corner (the text at x 3 in a window at x 320): KDE's compositor tells where the window is and the
// band is put there, on the sentence's line, and follows the window to another output; GNOME Shell
// tells it only through Orvak's own extension; without it, GNOME tells nothing and the read goes
// without a band, saying so, rather than marking some other place on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/display_session.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/dbus_client.h"
#include "platform/linux/kwin_window_places.h"
#include "platform/linux/proc_apps.h"
#include "platform/linux/shell_window_places.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/program_in_front.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/kwin_scripts.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

class RecordingOverlay final : public HighlightOverlay {
 public:
  std::vector<ax::Rect> lastBands;
  std::vector<std::vector<ax::Rect>> shown;  // every show's bands, in order
  int shows = 0;
  void show(const std::vector<ax::Rect>& bands, const std::optional<ax::Rect>&, const std::optional<ax::Rect>&,
            const std::vector<ax::Rect>&) override {
    ++shows;
    lastBands = bands;
    shown.push_back(bands);
  }
  void close() override {}
};

// The window places a read asks for, counted as each question starts.
class CountedPlaces final : public platform::Workspace {
 public:
  explicit CountedPlaces(std::shared_ptr<platform::Workspace> inner) : inner_(std::move(inner)) {}
  std::optional<platform::RunningApplication> frontmostApplication() override { return std::nullopt; }
  pid_t ownPid() override { return inner_->ownPid(); }
  std::vector<platform::WindowInfo> onScreenWindows() override { return {}; }
  std::optional<std::uint64_t> addActivationObserver(ActivationHandler) override { return std::nullopt; }
  void removeActivationObserver(std::uint64_t) override {}
  std::optional<ax::Point> accessibilityOrigin(pid_t pid, const std::optional<std::string>& title) override {
    ++asked;
    return inner_->accessibilityOrigin(pid, title);
  }
  std::optional<ax::Point> contentOrigin(pid_t pid, const std::optional<std::string>& title, ax::Size drawn) override {
    ++asked;
    return inner_->contentOrigin(pid, title, drawn);
  }
  std::atomic<int> asked{0};

 private:
  std::shared_ptr<platform::Workspace> inner_;
};

struct Read {
  test::WaylandEditor editor;
  // X's class of the program's windows, where the test names it (X itself knows no Wayland window).
  std::optional<std::pair<std::string, std::string>> windowClass;
  std::string holding = "forty minutes";  // what the capture must hold: the document has loaded
  std::shared_ptr<x11::X11Workspace> places = x11::X11Workspace::open(/*wayland=*/true);
  std::shared_ptr<CountedPlaces> counted = places ? std::make_shared<CountedPlaces>(places) : nullptr;
  std::shared_ptr<test::ProgramInFront> workspace;
  std::optional<Capture> capture;
  std::string last;

  // A Wayland mousepad.
  Read() : Read(test::startEditor("wayland"), std::pair<std::string, std::string>{"mousepad", "Mousepad"}) {}
  Read(test::WaylandEditor program, std::optional<std::pair<std::string, std::string>> windowClass)
      : editor(std::move(program)), windowClass(std::move(windowClass)) {}

  // Captures the editor's document as a read does, with the editor taken as the front program.
  bool captured() {
    auto ax = std::make_shared<atspi::AtspiDesktop>();
    const auto front = x11::describeProcess(editor.pid(), windowClass);
    if (!places || !front) return false;
    workspace = std::make_shared<test::ProgramInFront>(*front, false, counted);
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    auto capturer = Capturer::make(ax, workspace, std::make_shared<sim::SimEvents>(sim));
    return test::pollUntil(60, [&] {
      std::optional<CaptureOutcome> outcome;
      capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
      if (auto* c = std::get_if<Capture>(&*outcome)) {
        last = c->clean.text;
        if (c->clean.text.find(holding) != std::string::npos) capture = *c;
      } else {
        last = std::get<CaptureError>(*outcome).description();
      }
      return capture.has_value();
    });
  }
};

// Where the sentence "It crosses..." lies on screen, asked of the editor's text directly and put
// where KWin says the window is: the band should lie there, within half a line.
std::optional<ax::Rect> sentenceOnScreen(const Capture& capture, const ax::Rect& window) {
  for (std::size_t i = 0; i < capture.elements.size() && i < capture.nodeTexts.size(); ++i) {
    const auto& text = capture.nodeTexts[i];
    const auto at = text ? text->find("It crosses") : std::string::npos;
    if (at == std::string::npos) continue;
    // Gecko places a text only a moment after it is first asked.
    std::optional<ax::Rect> rect;
    test::pollUntil(10, [&] {
      const auto bounds = capture.elements[i].parameterizedAttribute(ax::query::boundsForRange,
                                                                     ax::Value(ax::Range{static_cast<int>(at), 10}));
      if (const auto* r = bounds.ok() ? bounds.value.as<ax::Rect>() : nullptr) rect = *r;
      return rect.has_value();
    });
    if (!rect) return std::nullopt;
    return ax::Rect{rect->x + window.x, rect->y + window.y, rect->width, rect->height};
  }
  return std::nullopt;
}

// Whether the band's first rectangle starts where the sentence does, within half a line.
testing::AssertionResult onTheLine(const std::vector<ax::Rect>& bands, const ax::Rect& sentence) {
  if (bands.empty()) return testing::AssertionFailure() << "no band";
  const ax::Rect& band = bands.front();
  const double half = sentence.height / 2;
  if (std::abs(band.y - sentence.y) <= half && std::abs(band.x - sentence.x) <= half) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "band at " << band.x << "," << band.y << " " << band.width << "x" << band.height
                                     << ", the sentence at " << sentence.x << "," << sentence.y << " " << sentence.width
                                     << "x" << sentence.height;
}

// A highlighter over `capture` drawing into `overlay`, with the spoken text as a read hands it
// over (the measurer finds each span's place in its element's text by it).
std::shared_ptr<Highlighter> highlighter(const Capture& capture, text::GraphemeRange sentence,
                                         std::shared_ptr<platform::Workspace> workspace,
                                         std::shared_ptr<RecordingOverlay> overlay) {
  auto h = Highlighter::make(capture, [sentence] { return std::optional(sentence); }, std::move(workspace),
                             [overlay](bool) { return overlay; });
  h->spokenText = std::make_shared<const text::GraphemeText>(capture.clean.text);
  return h;
}

// The editor's one window, as KWin places it, once the compositor shows it.
std::optional<ax::Rect> placeOf(kwin::KWinWindowPlaces& kwin, pid_t pid, const std::function<bool(const ax::Rect&)>& ok) {
  std::optional<ax::Rect> place;
  test::pollUntil(20, [&] {
    const auto windows = kwin.windowsOf(pid);
    if (!windows || windows->size() != 1 || !ok(windows->front().bounds)) return false;
    place = windows->front().bounds;
    return true;
  });
  return place;
}

TEST(WaylandBand, KWinsPlaceOfTheWindowPutsTheBandOnTheSentence) {
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  // Where the compositor put the window, asked the way the workspace asks it.
  auto kwin = kwin::KWinWindowPlaces::open();
  ASSERT_TRUE(kwin) << "no KWin on the session bus";
  // The editor's tree can be read before the compositor shows its window.
  const auto window = placeOf(*kwin, read.editor.pid(), [](const ax::Rect&) { return true; });
  ASSERT_TRUE(window) << "KWin never told the editor's window";
  ASSERT_GT(window->x, 50) << "the window must stand away from the screen's corner for the test to tell";
  const auto onScreen = sentenceOnScreen(*read.capture, *window);
  ASSERT_TRUE(onScreen) << "the editor tells no bounds of its text";

  auto overlay = std::make_shared<RecordingOverlay>();
  // The document is plain ASCII: its byte offsets are its character offsets.
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = highlighter(*read.capture, sentence, read.workspace, overlay);
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return !overlay->lastBands.empty(); }, 10))
      << "no band was drawn";
  EXPECT_TRUE(onTheLine(overlay->lastBands, *onScreen));
  EXPECT_GT(overlay->lastBands.front().width, 50);
  h->stop();
}

// A GTK 4 (libadwaita) window draws its own shadow around its frame and counts its coordinates
// from the frame, as KWin tells it: the band lies on the sentence there, not a shadow's width up
// and to the left of it over the header bar. The editor is the Debian 13 root's: Debian 12's GTK 4.8
// tells no bounds of its text.
TEST(WaylandGtk4Band, OverAGtk4WindowTheBandCountsFromTheFrameNotTheShadow) {
  auto editor = test::startRootGtk4Editor();
  ASSERT_TRUE(editor) << "no Debian 13 root to start its GTK 4 editor from (scripts/with-desktop --wayland kwin6)";
  Read read(std::move(*editor), std::nullopt);
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  auto kwin = kwin::KWinWindowPlaces::open();
  ASSERT_TRUE(kwin) << "no KWin on the session bus";
  std::optional<kwin::WindowPlace> window;
  test::pollUntil(20, [&] {
    const auto windows = kwin->windowsOf(read.editor.pid());
    if (!windows || windows->size() != 1) return false;
    window = windows->front();
    return true;
  });
  ASSERT_TRUE(window) << "KWin never told the editor's window";
  const auto onScreen = sentenceOnScreen(*read.capture, window->frame);
  ASSERT_TRUE(onScreen) << "the editor tells no bounds of its text";

  auto overlay = std::make_shared<RecordingOverlay>();
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = highlighter(*read.capture, sentence, read.workspace, overlay);
  h->start();
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return onTheLine(overlay->lastBands, *onScreen); }, 10))
      << onTheLine(overlay->lastBands, *onScreen).message() << "; KWin's frame at " << window->frame.x << ","
      << window->frame.y << ", its buffer at " << window->bounds.x << "," << window->bounds.y;
  h->stop();
}

// Firefox as a Wayland client places its page the same way, from its window's corner: on KWin the
// band lies on the sentence there too, on the paragraph's line below the browser's bars.
TEST(WaylandBand, OnAWaylandFirefoxPageTheBandLiesOnTheSentence) {
  Read read(test::startWaylandFirefox("<!doctype html><html><head><title>Ferry times</title></head><body>"
                                      "<h1>Ferry times</h1><p>The ferry leaves at noon from the stone pier. "
                                      "It crosses the bay in forty minutes when the wind is calm.</p></body></html>"),
            std::nullopt);
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  auto kwin = kwin::KWinWindowPlaces::open();
  ASSERT_TRUE(kwin) << "no KWin on the session bus";
  const auto window = placeOf(*kwin, read.editor.pid(), [](const ax::Rect& r) { return r.width < 1280; });
  ASSERT_TRUE(window) << "KWin never told the browser's window";
  const auto onScreen = sentenceOnScreen(*read.capture, *window);
  ASSERT_TRUE(onScreen) << "the page tells no bounds of its text";
  // The sentence stands below the browser's own bars, inside the window (a page placed at the
  // screen's corner, or not at all, lies elsewhere).
  EXPECT_TRUE(onScreen->width > 0 && onScreen->x > window->x && onScreen->y > window->y + 60 &&
              onScreen->y + onScreen->height < window->y + window->height)
      << "the sentence at " << onScreen->x << "," << onScreen->y << " " << onScreen->width << "x" << onScreen->height
      << " in the window at " << window->x << "," << window->y << " " << window->width << "x" << window->height;

  auto overlay = std::make_shared<RecordingOverlay>();
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = highlighter(*read.capture, sentence, read.workspace, overlay);
  h->start();
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return onTheLine(overlay->lastBands, *onScreen); }, 10))
      << onTheLine(overlay->lastBands, *onScreen).message();
  h->stop();
}

// KWin 6 with two outputs side by side: the window sent to the other output mid-read takes the
// band with it, onto the sentence there.
TEST(WaylandBandMoves, TheBandFollowsTheWindowToTheOtherOutput) {
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  auto kwin = kwin::KWinWindowPlaces::open();
  ASSERT_TRUE(kwin) << "no KWin on the session bus";
  const auto before = placeOf(*kwin, read.editor.pid(), [](const ax::Rect&) { return true; });
  ASSERT_TRUE(before) << "KWin never told the editor's window";
  auto overlay = std::make_shared<RecordingOverlay>();
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = highlighter(*read.capture, sentence, read.workspace, overlay);
  h->start();
  const auto here = sentenceOnScreen(*read.capture, *before);
  ASSERT_TRUE(here) << "the editor tells no bounds of its text";
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return onTheLine(overlay->lastBands, *here); }, 10))
      << "no band on the sentence before the move: " << onTheLine(overlay->lastBands, *here).message();

  ASSERT_TRUE(test::sendToOutput(read.editor.pid(), 1)) << "KWin did not take the script that moves the window";
  const auto after = placeOf(*kwin, read.editor.pid(), [&](const ax::Rect& r) { return r.x >= 1280; });
  ASSERT_TRUE(after) << "the window never reached the second output";
  const auto there = sentenceOnScreen(*read.capture, *after);
  ASSERT_TRUE(there);
  // The place is asked again at each refresh, and KWin already tells the new one: the first
  // refresh that asks from now on brings the band along.
  const int askedBefore = read.counted->asked;
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return onTheLine(overlay->lastBands, *there); }, 10))
      << onTheLine(overlay->lastBands, *there).message();
  EXPECT_LE(read.counted->asked - askedBefore, 1) << "refreshes before the band followed";
  h->stop();
}

// Switches Orvak's GNOME Shell extension on (the test desktop installs it for its user, off) and
// waits until the shell says it runs.
bool switchOnShellExtension() {
  const auto bus = dbus::DBusClient::session();
  bus->call({"org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "EnableExtension",
             {std::string(gnome::ShellWindowPlaces::kExtension)}, {}},
            10000);
  return test::pollUntil(30, [] { return gnome::shellExtensionEnabled() == true; });
}

// GNOME Shell tells ordinary programs no window's place; Orvak's own extension, switched on,
// tells Orvak where the window in front is. The band lies on the sentence; the window tiled to the
// left half of the screen and then to the right half with the keyboard, the band follows it onto
// the sentence in that half.
TEST(WaylandShellBand, WithOrvaksExtensionTheBandLiesOnTheSentenceAfterAMoveToo) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  ASSERT_TRUE(switchOnShellExtension()) << "GNOME Shell did not switch Orvak's extension on";
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(keyboard->tapUntilInFront(
      60, [&] { return ax->application(read.editor.pid()).attribute(ax::attr::focusedWindow).ok(); }))
      << "the editor never came to the front";

  auto overlay = std::make_shared<RecordingOverlay>();
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = highlighter(*read.capture, sentence, read.workspace, overlay);
  h->start();
  // Where the told window puts the sentence, as the extension tells it now.
  const auto sentenceNow = [&]() -> std::optional<ax::Rect> {
    const auto origin = read.places->accessibilityOrigin(read.editor.pid(), read.capture->windowTitle);
    if (!origin) return std::nullopt;
    return sentenceOnScreen(*read.capture, ax::Rect{origin->x, origin->y, 0, 0});
  };
  std::optional<ax::Rect> here;
  ASSERT_TRUE(dispatch::mainloop::runUntil(
      [&] {
        here = sentenceNow();
        return here && onTheLine(overlay->lastBands, *here);
      },
      20))
      << (here ? std::string(onTheLine(overlay->lastBands, *here).message()) : std::string("the extension told no place"));

  struct Tile {
    unsigned arrow;
    double left;  // where the half begins on the 1280-point screen
  };
  for (const Tile tile : {Tile{test::kEvdevLeft, 0}, Tile{test::kEvdevRight, 640}}) {
    SCOPED_TRACE(tile.left == 0 ? "tiled left" : "tiled right");
    ASSERT_TRUE(keyboard->key(test::kEvdevLeftMeta, true) && keyboard->tap(tile.arrow) &&
                keyboard->key(test::kEvdevLeftMeta, false));
    std::optional<ax::Rect> there;
    EXPECT_TRUE(dispatch::mainloop::runUntil(
        [&] {
          there = sentenceNow();
          return there && there->x >= tile.left && there->x < tile.left + 640 && onTheLine(overlay->lastBands, *there);
        },
        20))
        << (there ? std::string(onTheLine(overlay->lastBands, *there).message()) + "; the sentence at x " +
                        std::to_string(there->x)
                  : std::string("the extension told no place"));
  }
  h->stop();
}

TEST(WaylandBandless, WhereTheCompositorTellsNoPlaceTheReadHasNoBandAndSaysSo) {
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  EXPECT_FALSE(read.places->accessibilityOrigin(read.editor.pid(), read.capture->windowTitle))
      << "mutter tells no Wayland window's place";
  auto overlay = std::make_shared<RecordingOverlay>();
  int said = 0;
  auto h = Highlighter::make(*read.capture, [] { return std::optional(text::GraphemeRange{0, 20}); }, read.workspace,
                             [&](bool) { return overlay; });
  h->onUnplaced = [&] { ++said; };
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return said > 0 && overlay->shows > 0; }, 10));
  dispatch::mainloop::runUntil([] { return false; }, Highlighter::kRefresh * 2);
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(overlay->lastBands.empty());
  h->stop();
}

// A long page of numbered sentences, a paragraph each: "Sentence 35 tells of the tide."
std::string longPage(int sentences) {
  std::string html = "<!doctype html><html><head><title>Tide tables</title></head><body><h1>Tide tables</h1>";
  for (int n = 1; n <= sentences; ++n) html += "<p>Sentence " + std::to_string(n) + " tells of the tide.</p>";
  return html + "</body></html>";
}

// Where the paragraph of sentence `n` of the long page lies, in the page's own coordinates (those
// of its window): its element's frame, which Gecko tells at once, where it may tell the text's own
// place only once that part of the page has been drawn.
std::optional<ax::Rect> placeOfSentence(const Capture& capture, int n) {
  const std::string words = "Sentence " + std::to_string(n) + " tells";
  for (std::size_t i = 0; i < capture.elements.size() && i < capture.nodeTexts.size(); ++i) {
    const auto& text = capture.nodeTexts[i];
    if (!text || text->find(words) == std::string::npos) continue;
    const auto position = capture.elements[i].attribute(ax::attr::position);
    const auto size = capture.elements[i].attribute(ax::attr::size);
    const auto* p = position.ok() ? position.value.as<ax::Point>() : nullptr;
    const auto* z = size.ok() ? size.value.as<ax::Size>() : nullptr;
    if (!p || !z || !(z->height > 0)) return std::nullopt;
    return ax::Rect{p->x, p->y, z->width, z->height};
  }
  return std::nullopt;
}

// Without the window's place the band cannot be drawn, but a Wayland Firefox page still follows
// the read: sentence 35 of 161, far below the first screen, is brought into the window.
TEST(WaylandBandless, AWaylandFirefoxPageFollowsTheReadWithoutABand) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Read read(test::startWaylandFirefox(longPage(161)), std::nullopt);
  read.holding = "Sentence 35 tells";
  // Firefox brought to the front, as the user has the page they read (a window left behind may
  // not lay its page out at all).
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(keyboard->tapUntilInFront(
      60, [&] { return ax->application(read.editor.pid()).attribute(ax::attr::focusedWindow).ok(); }))
      << "the browser never came to the front";
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  ASSERT_TRUE(read.capture->windowFrame) << "the browser tells no place of its window";
  const Frame window = *read.capture->windowFrame;
  // Thirty-four paragraphs of a line and their margins above it: sentence 35 starts below the
  // first screen of a 600-point window, where Gecko may not place it, nor its paragraph, until it
  // has drawn there. Where it does place it, that is checked.
  if (const auto before = placeOfSentence(*read.capture, 35)) {
    ASSERT_GT(before->y, window[1] + window[3]) << "sentence 35 must start below the window for the test to tell";
  }

  auto overlay = std::make_shared<RecordingOverlay>();
  const std::string& text = read.capture->clean.text;
  const auto start = static_cast<std::int32_t>(text.find("Sentence 35 tells"));
  const auto end = static_cast<std::int32_t>(text.find("Sentence 36 tells"));
  ASSERT_GT(start, 0);
  auto h = highlighter(*read.capture, text::GraphemeRange{start, end}, read.workspace, overlay);
  h->start();
  std::optional<ax::Rect> after;
  const bool followed = dispatch::mainloop::runUntil(
      [&] {
        after = placeOfSentence(*read.capture, 35);
        return h->stats().scrolls > 0 && after && after->y > window[1] && after->y + after->height < window[1] + window[3];
      },
      20);
  EXPECT_TRUE(followed) << "scrolls " << h->stats().scrolls << "; sentence 35 at "
                        << (after ? std::to_string(after->y) : std::string("nowhere")) << " in a window from " << window[1]
                        << " to " << window[1] + window[3];
  EXPECT_TRUE(overlay->lastBands.empty()) << "a band where the window's place is unknown";
  h->stop();
}

bool onGnomeShell() {
  const char* compositor = std::getenv("ORVAK_TEST_COMPOSITOR");
  return compositor != nullptr && std::string_view(compositor) == "gnome48";
}

std::optional<ax::Rect> frameOf(const ax::Element& element) {
  const auto f = AXWalker::frame(element);
  if (!f || !((*f)[2] > 0) || !((*f)[3] > 0)) return std::nullopt;
  return ax::Rect{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
}

// Where the view the read's text shows in lies now, in the window's own coordinates (an X11
// window's: the screen's).
std::optional<ax::Rect> viewOf(const Capture& capture) {
  if (!capture.documentView || static_cast<std::size_t>(*capture.documentView) >= capture.elements.size()) {
    return std::nullopt;
  }
  return frameOf(capture.elements[static_cast<std::size_t>(*capture.documentView)]);
}

// The window's frame and its view's once both have stayed where they are for a second: the
// compositor may still place and size a window that has just shown.
std::optional<std::pair<ax::Rect, ax::Rect>> settledFrames(const Capture& capture) {
  std::optional<std::pair<ax::Rect, ax::Rect>> last;
  int same = 0;
  test::pollUntil(20, [&] {
    const auto window = capture.window ? frameOf(*capture.window) : std::nullopt;
    const auto view = viewOf(capture);
    if (!window || !view) return false;
    const std::pair now{*window, *view};
    same = last && *last == now ? same + 1 : 0;
    last = now;
    if (same >= 4) return true;
    dispatch::mainloop::runUntil([] { return false; }, 0.25);
    return false;
  });
  return same >= 4 ? last : std::nullopt;
}

// Where `length` characters from `words` lie, in the window's own coordinates, asked of the text
// holding them.
std::optional<ax::Rect> placeOfWords(const Capture& capture, const std::string& words, int length) {
  for (std::size_t i = 0; i < capture.elements.size() && i < capture.nodeTexts.size(); ++i) {
    const auto& text = capture.nodeTexts[i];
    const auto at = text ? text->find(words) : std::string::npos;
    if (at == std::string::npos) continue;
    // The texts are plain ASCII: byte offsets are UTF-16 offsets.
    const auto bounds = capture.elements[i].parameterizedAttribute(
        ax::query::boundsForRange, ax::Value(ax::Range{static_cast<int>(at), length}));
    const auto* r = bounds.ok() ? bounds.value.as<ax::Rect>() : nullptr;
    if (!r || !(r->width > 0)) return std::nullopt;
    return *r;
  }
  return std::nullopt;
}

// Whether every band lies inside `area`, within a point.
testing::AssertionResult allInside(const std::vector<std::vector<ax::Rect>>& shown, const ax::Rect& area) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (const ax::Rect& b : shown[i]) {
      if (b.x >= area.x - 1 && b.y >= area.y - 1 && b.x + b.width <= area.x + area.width + 1 &&
          b.y + b.height <= area.y + area.height + 1) {
        continue;
      }
      return testing::AssertionFailure() << "show " << i << " of " << shown.size() << ": band at " << b.x << ","
                                         << b.y << " " << b.width << "x" << b.height << ", outside " << area.x << ","
                                         << area.y << " " << area.width << "x" << area.height;
    }
  }
  return testing::AssertionSuccess();
}

// The sentence being read scrolled up out of a Wayland Firefox page, as a user's scroll leaves it:
// Gecko still tells its place, above the page, under the browser's tab strip and tool bar. The
// band goes with what the page shows and is drawn there no more. On KWin 6, and on GNOME 48 with
// Orvak's extension.
TEST(WaylandBandInPage, TextScrolledOutOfAFirefoxPageHasNoBandOverTheBrowsersBars) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  if (onGnomeShell()) {
    ASSERT_TRUE(switchOnShellExtension()) << "GNOME Shell did not switch Orvak's extension on";
  }
  Read read(test::startWaylandFirefox(longPage(161)), std::nullopt);
  read.holding = "Sentence 12 tells";
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(keyboard->tapUntilInFront(
      60, [&] { return ax->application(read.editor.pid()).attribute(ax::attr::focusedWindow).ok(); }))
      << "the browser never came to the front";
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  const auto frames = settledFrames(*read.capture);
  ASSERT_TRUE(frames) << "the window or the view around the page's text has no settled place";
  const std::optional<ax::Rect> view = frames->second;

  const std::string& text = read.capture->clean.text;
  const auto start = static_cast<std::int32_t>(text.find("Sentence 3 tells"));
  const auto end = static_cast<std::int32_t>(text.find("Sentence 4 tells"));
  ASSERT_GT(start, 0);
  auto overlay = std::make_shared<RecordingOverlay>();
  auto h = highlighter(*read.capture, text::GraphemeRange{start, end}, read.workspace, overlay);
  // Following stays off, as the user's scroll pauses it: the band must go with the page alone.
  h->follow = false;
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return !overlay->lastBands.empty(); }, 20))
      << "no band on the sentence before the scroll";

  // The page scrolled by the paragraph's own element to 40 points above the page's top: over the
  // browser's bars, inside the window.
  std::size_t paragraph = 0;
  while (paragraph < read.capture->nodeTexts.size() &&
         (!read.capture->nodeTexts[paragraph] ||
          read.capture->nodeTexts[paragraph]->find("Sentence 3 tells") == std::string::npos)) {
    ++paragraph;
  }
  ASSERT_LT(paragraph, read.capture->elements.size());
  const auto at = read.capture->elements[paragraph].attribute(ax::attr::position);
  const auto* p = at.ok() ? at.value.as<ax::Point>() : nullptr;
  ASSERT_TRUE(p) << "the paragraph tells no place";
  ASSERT_EQ(read.capture->elements[paragraph].scrollTo({p->x, view->y - 40}), ax::Error::success);
  std::optional<ax::Rect> placed;
  ASSERT_TRUE(test::pollUntil(20, [&] {
    placed = placeOfWords(*read.capture, "Sentence 3 tells", 10);
    return placed && placed->y + placed->height <= view->y && placed->y > 0;
  })) << "Gecko never told the sentence over the bars: "
      << (placed ? std::to_string(placed->y) : std::string("no place")) << " with the page from " << view->y;
  // Measured again twice after the scroll: a pass asked of a busy machine may take seconds.
  const int measured = h->stats().updates;
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return h->stats().updates >= measured + 2; }, 30))
      << "the band was not measured again after the scroll";

  const auto origin = read.places->accessibilityOrigin(read.editor.pid(), read.capture->windowTitle);
  ASSERT_TRUE(origin) << "the compositor no longer tells where the window is";
  const ax::Rect page{view->x + origin->x, view->y + origin->y, view->width, view->height};
  EXPECT_TRUE(allInside(overlay->shown, page));
  EXPECT_TRUE(overlay->lastBands.empty()) << "a band for a sentence the page no longer shows";
  h->stop();
}

// An X11 editor's line running past its window's right edge (no wrapping): the band of a sentence
// that starts inside the window and runs out of it ends at the edge of what the editor shows,
// never beside the window. On GNOME 48 and KWin 6, through XWayland.
TEST(X11BandInWindow, ALinePastTheWindowsEdgeHasItsBandEndAtTheEdge) {
  std::string line;
  for (int n = 1; n <= 30; ++n) line += "Boat " + std::to_string(n) + " comes home with the light behind it. ";
  Read read(test::startEditor("x11", line + "\n"), std::pair<std::string, std::string>{"mousepad", "Mousepad"});
  read.holding = "Boat 30 comes";
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  const auto frames = settledFrames(*read.capture);
  ASSERT_TRUE(frames) << "the window or the view around its text has no settled place";
  const auto& [window, view] = *frames;
  const double edge = std::min(view.x + view.width, window.x + window.width);

  // The first sentence that starts inside and ends outside.
  const std::string& text = read.capture->clean.text;
  std::optional<text::GraphemeRange> across;
  for (int n = 1; n < 30 && !across; ++n) {
    const std::string words = "Boat " + std::to_string(n) + " comes";
    const auto place = placeOfWords(*read.capture, words, static_cast<int>(words.size()) + 30);
    if (place && place->x < edge - 20 && place->x + place->width > edge) {
      const auto from = static_cast<std::int32_t>(text.find(words));
      const auto to = static_cast<std::int32_t>(text.find("Boat " + std::to_string(n + 1) + " comes"));
      across = text::GraphemeRange{from, to};
    }
  }
  ASSERT_TRUE(across) << "no sentence runs past the edge at " << edge << ": the editor wraps its lines?";

  auto overlay = std::make_shared<RecordingOverlay>();
  auto h = highlighter(*read.capture, *across, read.workspace, overlay);
  // The editor's view would move to the sentence: it is kept where it is.
  h->follow = false;
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return !overlay->lastBands.empty(); }, 20))
      << "no band on the part of the sentence the window shows";
  const int measured = h->stats().updates;
  dispatch::mainloop::runUntil([&] { return h->stats().updates >= measured + 2; }, 30);
  const ax::Rect shown{view.x, view.y, edge - view.x, view.height};
  EXPECT_TRUE(allInside(overlay->shown, shown));
  EXPECT_GT(overlay->lastBands.back().x + overlay->lastBands.back().width, edge - 20)
      << "the band stops short of the edge";
  h->stop();
}

}  // namespace
}  // namespace orvak
