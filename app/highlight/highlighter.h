// The band that follows the voice: one highlighter per read polls the player
// for the sentence and word being heard, measures their screen rectangles
// through Accessibility on its own queue
// ("orvak.highlight"), draws them on the overlay, underlines the page's earlier
// highlights, dims the window around the band in focus mode, and scrolls the
// page so that the sentence sits well inside the window when the band leaves the window's
// comfortable zone. The band keeps off the pill.
//
// Everything but measuring, the scroll action and the question whether the read's window is still
// in front runs on the main queue. At
// most one measuring pass is in flight; a pass holds the highlighter and the
// overlay strongly, so one that ends after `stop()` only updates the closed
// overlay. The timer and the delayed re-poll hold it weakly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/capture.h"
#include "app/highlight/highlight_measurer.h"
#include "app/highlight/highlight_overlay.h"
#include "core/base/dispatch.h"
#include "core/text/text.h"
#include "platform/workspace.h"

namespace orvak {

// Where the band may stand in a window, as pure geometry in screen coordinates.
namespace band {
// The parts of `rects` outside `area`: a line crossing it keeps its pieces left and right of it.
std::vector<ax::Rect> keptOff(const std::vector<ax::Rect>& rects, const std::optional<ax::Rect>& area);
// The parts of `rects` inside `area` (none: all of them), those with nothing inside left out.
std::vector<ax::Rect> keptIn(const std::vector<ax::Rect>& rects, const std::optional<ax::Rect>& area);
// How far the page's content should move up (negative: down) so that a band leaving the window's
// comfortable zone, or lying under `covered`, starts a quarter of the way down the window (at
// the zone's top when it would not fit there), clear of fixed bars at either edge; none when the
// band already sits in the zone.
std::optional<double> followShift(const std::vector<ax::Rect>& rects, const Frame& window,
                                  const std::optional<ax::Rect>& covered);
}  // namespace band

class Highlighter : public std::enable_shared_from_this<Highlighter> {
 public:
  using RangeSource = std::function<std::optional<text::GraphemeRange>()>;

  // Poll intervals and band opacity, with and without word marks.
  static constexpr double kWordInterval = 0.03;
  static constexpr double kSentenceInterval = 0.12;
  // The same sentence is measured again at most this often unless forced; the window's place on
  // screen is asked again as often.
  static constexpr double kRefresh = 0.5;
  // Whether the read's window is still in front is asked at most this often, with at most one
  // question out at a time.
  static constexpr double kFrontInterval = 0.1;

  struct Stats {
    int updates = 0;
    int rects = 0;
    int scrolls = 0;
    double worstMs = 0;
    int words = 0;
    int wordMisses = 0;
    int wordOutside = 0;
  };
  struct Why {
    int changed = 0;
    int force = 0;
    int stale = 0;
  };

  // The measurer a read of `capture` measures its band with.
  static HighlightMeasurer measurerFor(const Capture& capture);
  static std::shared_ptr<Highlighter> make(const Capture& capture, RangeSource rangeNow,
                                           std::shared_ptr<platform::Workspace> workspace,
                                           HighlightOverlayFactory makeOverlay);

  // Set by the controller before `start()`.
  RangeSource wordNow;  // absent: no word marks
  bool focus = false;
  std::vector<text::GraphemeRange> saved;
  std::shared_ptr<const text::GraphemeText> spokenText;  // the cleaned text's characters
  bool follow = true;
  // Where our own pill stands on screen now (none: hidden); asked on the main queue.
  std::function<std::optional<ax::Rect>()> coveredArea;
  // Called once, on the main queue, when the window's place on screen cannot be told (a Wayland
  // window on a compositor that tells no place): the read goes on without a band, and the page
  // still follows it.
  std::function<void()> onUnplaced;
  // Called on the main queue with the window's place on screen when it is first told and each time
  // it changes (a move to another screen).
  std::function<void(const ax::Rect&)> onPlaced;

  // Overlay and timer; nothing without spans and elements.
  void start();
  // One poll; `force` measures even an unchanged sentence.
  void tick(bool force);
  // Timer and overlay go; the summary line is written when a pass completed.
  void stop();

  // New earlier highlights (after one was saved during the read): measured
  // again at the next tick.
  void replaceSaved(std::vector<text::GraphemeRange> ranges);
  // The scroll watch pauses following for `seconds` after the user scrolled.
  void pauseFollowing(double seconds);

  const Stats& stats() const { return stats_; }
  const Why& why() const { return why_; }
  bool isRunning() const { return overlay_ != nullptr; }
  // The summary line `stop()` writes (empty before the first pass).
  std::string summary() const;

  struct Token {};
  Highlighter(Token, const Capture& capture, RangeSource rangeNow, std::shared_ptr<platform::Workspace> workspace,
              HighlightOverlayFactory makeOverlay);

 private:
  struct Pass {
    bool measure = false;
    text::GraphemeRange range;
    std::optional<text::GraphemeRange> word;
    bool wordChanged = false;
    bool sentenceChanged = false;
    bool force = false;
    std::vector<text::GraphemeRange> saved;  // the pass's own copy: `saved` may change meanwhile
    bool bringIntoView = false;              // by the caret, when the range measures nothing
    // By the element the range starts in, when neither the range nor that element has a place.
    bool reveal = false;
  };
  struct Result {
    std::vector<ax::Rect> rects;
    std::optional<std::vector<ax::Rect>> savedRects;
    std::optional<ax::Rect> wordRect;
    double elapsedMs = 0;
    std::optional<ax::Point> origin;  // where the window's own coordinates begin; none: unknown
    // Without the origin, the sentence in the window's own coordinates: nothing to draw, but
    // enough to keep the page following the read.
    std::vector<ax::Rect> unplacedRects;
    // The sentence measured nothing: the frame of the element it starts in, in the window's own
    // coordinates, which the page is followed by (never drawn).
    std::optional<ax::Rect> standIn;
    std::optional<bool> caretMoved;   // asked to bring the range into view: whether it took
    std::optional<bool> revealed;     // its element asked to scroll into view: whether it took
    // Measured with the sentence: where the document shows on screen now, the band's bounds.
    std::optional<ax::Rect> shownArea;
  };
  // The window's origin (screenOrigin in app/capture/capture.h), asked at most every kRefresh; on q_.
  std::optional<ax::Point> windowOrigin();
  // The frame of the element `range` starts in, in the window's own coordinates, when it is a part
  // of the page (less than half the window high; a view holding the whole text tells nothing of
  // where in it the range is); on q_.
  std::optional<ax::Rect> standInFor(text::GraphemeRange range);
  // The window frame of the capture in screen coordinates, by the last origin known.
  std::optional<Frame> placedFrame() const;
  // Where the document's view and the window overlap on screen now, asked of the program with the
  // window's origin at `origin`; none when neither tells a place; on q_.
  std::optional<ax::Rect> shownArea(ax::Point origin) const;
  // Asks, off the main queue, whether the read's window is still in front; the answer updates
  // `inFront_` and, when it changed, polls again at once.
  void askFront();
  void run(Pass pass);
  void apply(const Pass& pass, Result result, const std::shared_ptr<HighlightOverlay>& overlay);
  // The program scrolled for the band: measure again once it has drawn the new place.
  void remeasureAfterScroll();
  // `frame`: the window, in the coordinates of `rects` and `covered`.
  void followIfNeeded(text::GraphemeRange range, const std::vector<ax::Rect>& rects, const std::optional<Frame>& frame,
                      const std::optional<ax::Rect>& covered);
  static double now();

  std::vector<ax::Element> elements_;
  std::vector<TextSpan> spans_;
  // The window read and the view its text shows in, asked where they are at each measure: a
  // scroll, a move or a resize changes what of the page shows.
  std::optional<ax::Element> window_;
  std::optional<ax::Element> view_;
  pid_t pid_;
  std::optional<std::int64_t> serverWindow_;  // the captured window, when the window server named it
  std::optional<std::string> title_;
  std::optional<Frame> windowFrame_;
  bool placesInWindow_;
  bool caretScrolls_;  // the program's view follows its caret (ReadingProfile::caretScrollsIntoView)
  RangeSource rangeNow_;
  std::shared_ptr<platform::Workspace> workspace_;
  HighlightOverlayFactory makeOverlay_;
  std::shared_ptr<dispatch::Queue> q_;
  std::shared_ptr<dispatch::Queue> frontQ_;      // the front question's own queue
  std::shared_ptr<HighlightMeasurer> measurer_;  // used on q_ only
  std::optional<ax::Point> askedOrigin_;         // on q_ only
  double originAskedAt_;                         // on q_ only
  ax::Point origin_;                             // main queue: the last origin a pass found
  std::optional<Frame> toldPlace_;               // main queue: what `onPlaced` was last called with
  bool saidUnplaced_ = false;

  std::shared_ptr<HighlightOverlay> overlay_;
  dispatch::RepeatingTimer timer_;
  std::optional<text::GraphemeRange> lastRange_;
  std::optional<text::GraphemeRange> caretScrolledTo_;  // the last range the caret was put at
  std::optional<text::GraphemeRange> revealedTo_;       // the last range its element was asked to show
  std::optional<text::GraphemeRange> lastWord_;
  std::vector<ax::Rect> lastRects_;
  std::vector<ax::Rect> savedRects_;
  std::optional<ax::Rect> shownArea_;  // from the last measure
  bool busy_ = false;
  bool inFront_ = true;  // the captured window was in front when the read began
  bool frontAsked_ = false;
  double frontAskedAt_;
  double followPausedUntil_;
  double lastAutoScroll_;
  double lastMeasure_;
  Stats stats_;
  Why why_;
  int wordLogs_ = 0;
  int hlwordLogs_ = 0;
};

}  // namespace orvak
