// Measures a range of a scene's front window, or with --front of the real desktop's, the way the
// highlighter does during a read, prints the rectangles the overlay would draw and how many
// Accessibility requests they took; given a file name, it also draws a scene's marks over a
// picture of the window. With --follow the highlighter scrolls the range into view as a read does.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capturer.h"
#include "app/highlight/highlighter.h"
#include "app/views/shots/overlay_shots.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_workspace.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/gui_app.h"
#include "tools/orvak-dev/options.h"
#include "core/page/reading_profile.h"

namespace orvak::dev {

namespace {

// Reads an optional "A,B" option as a grapheme range. An absent option gives nullopt, and any
// other bad form throws UsageError. For example, "3,7" gives {3,7} and "5,5" gives an empty range,
// while "7,3" and "-1,4" are rejected.
std::optional<text::GraphemeRange> rangeOption(const Options& o, std::string_view name) {
  const auto v = o.value(name);
  if (!v) return std::nullopt;
  int a = 0, b = 0;
  char tail = 0;
  // The trailing %c catches extra text: "3,7x" fills three items, so sscanf returns 3 rather than
  // 2 and the value is rejected.
  if (std::sscanf(v->c_str(), "%d,%d%c", &a, &b, &tail) != 2 || a < 0 || b < a) {
    throw UsageError(std::string(name) + " takes A,B with 0 <= A <= B");
  }
  return text::GraphemeRange{a, b};
}

void printRect(const char* what, const ax::Rect& r) {
  std::printf("%s [%.0f,%.0f %.0f\u00D7%.0f]\n", what, r.x, r.y, r.width, r.height);
}

// Keeps what the highlighter last asked to draw.
class LastShown final : public HighlightOverlay {
 public:
  // Every show call overwrites all four fields, and shows counts the calls so that the caller can
  // wait for the first one.
  std::vector<ax::Rect> bands, saved;
  std::optional<ax::Rect> word, focus;
  int shows = 0;
  void show(const std::vector<ax::Rect>& b, const std::optional<ax::Rect>& w, const std::optional<ax::Rect>& f,
            const std::vector<ax::Rect>& s) override {
    bands = b, word = w, focus = f, saved = s;
    ++shows;
  }
  void close() override {}
};

// The window's text in the cells the desktop gives each character, relative to the window.
views::highlight::PagePicture pictureOf(const Capture& capture) {
  // A capture without a window frame is treated as an 800×600 window at the origin.
  views::highlight::PagePicture page;
  const auto frame = capture.windowFrame.value_or(Frame{0, 0, 800, 600});
  page.size = QSizeF(frame[2], frame[3]);
  // elements and nodeTexts are walked in step up to the shorter of the two, and nodes without text
  // are skipped.
  for (std::size_t i = 0; i < capture.elements.size() && i < capture.nodeTexts.size(); ++i) {
    if (!capture.nodeTexts[i]) continue;
    const QString text = QString::fromStdString(*capture.nodeTexts[i]);
    for (qsizetype at = 0; at < text.size(); ++at) {
      // Offsets are UTF-16 code units. A surrogate pair is asked for as one two-unit range
      // starting at its high surrogate, and low surrogates and whitespace get no cell of their
      // own.
      if (text[at].isLowSurrogate() || text[at].isSpace()) continue;
      const qsizetype units = text[at].isHighSurrogate() ? 2 : 1;
      const auto answer =
          capture.elements[i].parameterizedAttribute(ax::query::boundsForRange, ax::Value(ax::Range{at, units}));
      // A failed answer, or one that is not a rect, leaves that character without a cell instead
      // of stopping the walk.
      const auto* r = answer ? answer.value.as<ax::Rect>() : nullptr;
      if (r == nullptr) continue;
      // Screen coordinates are shifted by the frame origin: a cell at x 120 in a window at x 100
      // is drawn at x 20.
      page.characters.emplace_back(QRectF(r->x - frame[0], r->y - frame[1], r->width, r->height), text.mid(at, units));
    }
  }
  return page;
}

// Applies the same window-relative shift to each rect, keeping the width and the height.
std::vector<QRectF> inWindow(const std::vector<ax::Rect>& rects, const Frame& frame) {
  std::vector<QRectF> out;
  for (const auto& r : rects) out.emplace_back(r.x - frame[0], r.y - frame[1], r.width, r.height);
  return out;
}

// A missing rect stays missing; otherwise it is shifted through the vector overload.
std::optional<QRectF> inWindow(const std::optional<ax::Rect>& r, const Frame& frame) {
  if (!r) return std::nullopt;
  return inWindow(std::vector{*r}, frame).front();
}

}  // namespace

// Parses the options, captures either a scene file or the real front window, turns --find into a
// grapheme range, then drives one highlighter pass against a LastShown overlay and prints what it
// drew. With a picture path, it also renders an image offscreen.
int runHighlight(const Args& args) {
  std::string file;
  std::optional<text::GraphemeRange> range;
  std::optional<std::string> find;
  std::optional<text::GraphemeRange> word, saved;
  std::optional<std::string> picture;
  bool focus = false;
  bool front = false;
  bool follow = false;
  double after = 0;
  try {
    // --front is found by scanning the raw arguments before Options is built, because it decides
    // the plain-argument counts passed to the constructor.
    front = std::find(args.begin(), args.end(), "--front") != args.end();
    const Options o(args, {"--range", "--find", "--word", "--saved", "--after"}, {"--focus", "--front", "--follow"},
                    front ? 0 : 1, front ? 0 : 1);
    if (!front) file = o.plain()[0];
    if (!front && o.plain().size() > 1) picture = o.plain()[1];
    range = rangeOption(o, "--range");
    find = o.value("--find");
    // Exactly one of --range and --find is required; giving both or neither is a usage error.
    if (range.has_value() == find.has_value()) throw UsageError("give --range or --find");
    word = rangeOption(o, "--word");
    saved = rangeOption(o, "--saved");
    focus = o.flag("--focus");
    follow = o.flag("--follow");
    after = o.number("--after").value_or(0);
    // --after has to lie between 0 and 600 inclusive.
    if (after < 0 || after > 600) throw UsageError("--after");
  } catch (const UsageError& e) {
    std::fprintf(stderr,
                 "%s\nusage: orvak-dev highlight SCENE.json (--range A,B | --find TEXT) [--word C,D] [--saved E,F] "
                 "[--focus] [--follow] [OUT.png]\n       orvak-dev highlight --front [--after S] (--range A,B | --find "
                 "TEXT) [--word C,D] [--focus] [--follow]\n",
                 e.what());
    return 2;
  }

  std::shared_ptr<sim::SimDesktop> desktop;
  std::shared_ptr<platform::Workspace> workspace;
  std::shared_ptr<Capturer> capturer;
  if (front) {
    // In this branch desktop stays null, so the Accessibility request count below is neither
    // measured nor printed.
    const auto real = frontDesktop(after);
    if (!real) return 1;
    workspace = real->workspace;
    capturer = Capturer::make(real->ax, real->workspace, real->events);
  } else {
    desktop = sim::SimDesktop::load(file);
    workspace = std::make_shared<sim::SimWorkspace>(desktop);
    capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(desktop));
  }
  std::optional<CaptureOutcome> outcome;
  capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  // The capture answers through its callback, and the main loop is pumped for up to 120 s until it
  // does.
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 120)) {
    std::fprintf(stderr, "orvak-dev highlight: no answer from the capture\n");
    return 1;
  }
  if (const auto* error = std::get_if<CaptureError>(&*outcome)) {
    std::printf("%s\n", error->description().c_str());
    return 1;
  }
  const Capture& capture = std::get<Capture>(*outcome);
  if (find) {
    // find gives a byte offset, which is turned into graphemes. In "café au lait", "au" starts at
    // byte 6, the 5 graphemes before it give start 5, and the range becomes {5,7}.
    const auto at = capture.clean.text.find(*find);
    if (at == std::string::npos) {
      std::fprintf(stderr, "orvak-dev highlight: the page does not hold \"%s\"\n", find->c_str());
      return 1;
    }
    const int start = text::graphemeCount(std::string_view(capture.clean.text).substr(0, at));
    range = text::GraphemeRange{start, start + text::graphemeCount(*find)};
  }
  // By this point range has been set from either --range or --find, and an end past the page's
  // character count gives exit code 2.
  if (range->end > capture.clean.chars) {
    std::fprintf(stderr, "orvak-dev highlight: the page has %d characters\n", capture.clean.chars);
    return 2;
  }
  std::printf("profile %s, range %d,%d\n", std::string(capture.profile->name).c_str(), range->start, range->end);

  auto overlay = std::make_shared<LastShown>();
  // The range is captured by value, so the highlighter always sees this one range. The overlay
  // factory ignores its argument and returns the same LastShown each time.
  auto h = Highlighter::make(
      capture, [range] { return range; }, workspace, [overlay](bool) { return overlay; });
  if (word) h->wordNow = [word] { return word; };
  if (saved) h->saved = {*saved};
  h->focus = focus;
  h->follow = follow;
  h->spokenText = std::make_shared<const text::GraphemeText>(capture.clean.text);
  h->start();
  // The request count is read before tick, so the printed difference covers this pass and any
  // --follow wait after it.
  const auto before = desktop ? desktop->requestCount() : 0;
  h->tick(true);
  // The pass counts as finished when the overlay has been shown at least once, within 30 s.
  if (!dispatch::mainloop::runUntil([&] { return overlay->shows > 0; }, 30)) {
    std::fprintf(stderr, "orvak-dev highlight: the pass did not finish (the front window is not the captured one?)\n");
    return 1;
  }
  // A range brought into view is measured again once the view has moved.
  if (follow) dispatch::mainloop::runUntil([&] { return !overlay->bands.empty(); }, 5);
  for (const auto& r : overlay->bands) printRect("band", r);
  if (overlay->word) printRect("word", *overlay->word);
  for (const auto& r : overlay->saved) printRect("saved", r);
  if (overlay->focus) printRect("focus", *overlay->focus);
  if (desktop) std::printf("%zu Accessibility requests\n", desktop->requestCount() - before);
  // Scroll statistics are only printed with --follow.
  if (follow) std::printf("%d scrolls\n", h->stats().scrolls);
  h->stop();
  // A pass that drew no bands returns 1 after stopping, and no picture is written in that case.
  if (overlay->bands.empty()) return 1;
  if (picture) {
    const auto app = offscreenApp();
    // The same default frame as pictureOf keeps the drawn marks lined up with the character cells.
    const auto frame = capture.windowFrame.value_or(Frame{0, 0, 800, 600});
    const QImage image =
        views::highlight::overlayPicture(pictureOf(capture), inWindow(overlay->bands, frame), inWindow(overlay->word, frame),
                              inWindow(overlay->focus, frame), inWindow(overlay->saved, frame));
    if (!image.save(QString::fromStdString(*picture))) {
      std::fprintf(stderr, "orvak-dev highlight: could not write %s\n", picture->c_str());
      return 1;
    }
    std::printf("wrote %s\n", picture->c_str());
  }
  return 0;
}

}  // namespace orvak::dev
