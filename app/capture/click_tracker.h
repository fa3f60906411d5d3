// Remembers where the user last clicked in another application, so that a read can start at the
// sentence they clicked.
//
// Each left mouse-down in another application is turned into the Accessibility element under the
// pointer on the tracker's own queue "orvak.clicks" (the main thread never waits for another
// application); the click is then kept on the main thread. When a read starts, `offset` maps that
// element (or the nearest of its ancestors that produced text) to the start of its sentence in
// the captured page.
//
// Where the workspace does not see every window (a Wayland session: X hears no click in a Wayland
// window), the programs' own reports of their caret moving stand in for the pointer: a click in
// text puts the caret there, and the caret's character is the place clicked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "app/capture/capture.h"
#include "app/capture/paced_budget.h"
#include "core/base/dispatch.h"
#include "core/page/tree_rules.h"
#include "platform/ax.h"
#include "platform/events.h"
#include "platform/workspace.h"

namespace orvak {

class ClickTracker : public std::enable_shared_from_this<ClickTracker> {
  struct Token {};

 public:
  struct Click {
    ax::Element element;  // under the pointer, or the text the caret went to
    pid_t pid = 0;        // of the application that owns it
    std::uint64_t at = 0; // monotonic nanoseconds when it was recorded
    // Where, in the element's coordinates: the pointer on screen, or the caret's character as the
    // element places it; none when the element tells no place.
    std::optional<ax::Point> point;
    bool byCaret = false;  // told by the caret: the element's caret is the character clicked
  };

  static std::shared_ptr<ClickTracker> make(std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Events> events,
                                            std::shared_ptr<platform::Workspace> workspace);
  ClickTracker(Token, std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Events> events,
               std::shared_ptr<platform::Workspace> workspace);
  ClickTracker(const ClickTracker&) = delete;
  ClickTracker& operator=(const ClickTracker&) = delete;

  // Starts watching clicks (and, where the workspace does not see every window, caret moves), for
  // the life of the process. Call once, on the main thread.
  void start();

  // Main thread. Where a read of `capture` should begin because of a recent click in its
  // application: the start of the sentence holding the clicked character (in a text view or a
  // terminal whose click places its caret, or wherever the caret's move told of the click, the
  // caret tells which), else that of the clicked
  // element's text, or that of its nearest ancestor (at most nine up) that has text in the page.
  // None without such a click.
  // Spends about `kResolveBudget` seconds on each part of the search for the clicked place, the
  // budget stretched by how fast the program has been answering (Capture::answerPace, then the
  // search's own answers), at most `kMaxResolveSeconds` in all; the log says when a budget cut a
  // part.
  std::optional<int> offset(const Capture& capture);

  // Where a click on `clicked` starts a read of `capture`: the start of the sentence holding the
  // element's text (the character under `point`, when the element tells it from each node's
  // text), or that of its nearest ancestor (at most nine up) with text in the page, spending
  // `kResolveBudget` seconds on Accessibility answers, stretched by their pace as they come. `pdfText`: the page was cleaned as a
  // PDF's text, whose lines the cleaner joined, repaired and reordered (a footnote moved after its
  // sentence), and whose viewers answer a point with a line or a word inside the text walked: the
  // character is asked of the nearest element with text, and found again through the cleaner's
  // repairs. Any thread.
  static std::optional<int> offsetOf(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                                     const CleanResult& clean,
                                     const std::vector<std::optional<std::string>>* nodeTexts = nullptr,
                                     std::optional<ax::Point> point = std::nullopt, bool pdfText = false,
                                     const TreeRules& rules = {});

  // Whether a click on `clicked` starts a read of the page `elements` and `clean` describe: the
  // element or one of its nine nearest ancestors has text in the page. Which character of it the
  // click fell on (what `offset` asks, in a text view or a terminal the program's own answer for
  // the point) moves the start within that text and is not asked here: the capture needs only to
  // know that a click decides, before the read begins. Any thread.
  static bool decidesStart(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                           const CleanResult& clean);

  // The offset of the start of the sentence holding character `offset` of `text`: just after the
  // nearest preceding line feed, or after the nearest preceding ".", "!" or "?" followed by a
  // space, else 0. Knows no abbreviations.
  static int sentenceStart(std::string_view text, int offset);

  // Main thread.
  const std::optional<Click>& last() const { return last_; }
  // Forgets the remembered click, so that it serves one read only.
  void forget() { last_.reset(); }
  // Main thread. Whether the button went down in program `pid` after `since` (monotonic
  // nanoseconds). Unlike the click, this outlives the read it started: a program that keeps its
  // last selection as the desktop's primary selection after a click took it away is told apart
  // by it on every later read.
  bool pressedSince(pid_t pid, std::uint64_t since) const;
  bool isWatching() const { return monitor_.has_value(); }

  static constexpr double kMaxAgeSeconds = 180;
  static constexpr double kPositionTimeout = 0.25;  // the process-wide time-out while the point is asked
  static constexpr double kParentTimeout = 0.2;
  // A program on a busy machine takes a few hundred milliseconds to answer: with 0.3 s the
  // budget ran out before the answer for the clicked character, and the read started at the start
  // of the clicked element's text instead. That is the budget of a brisk program; a slower one's
  // stretches with its answers (Evince beside busy loops answers a far page's places past a
  // second, and the read started at the first page), up to the ceiling: a program that does not
  // answer holds a read's start at most that long.
  static constexpr double kResolveBudget = 1;
  static constexpr double kMaxResolveSeconds = 4;
  // One question's limit for a brisk program, stretched in the same way up to its own ceiling.
  static constexpr double kMaxQuestionSeconds = 1;
  static constexpr int kMaxLevels = 10;  // the clicked element and nine ancestors

 private:
  void record(const platform::Events::MouseDown& down);
  // A caret moved to `text`: the newest of those waiting is resolved on the queue.
  void caretMoved(const ax::Element& text);
  void recordCaret();
  // What a click is resolved against.
  struct Resolving {
    const std::vector<ax::Element>& elements;
    const CleanResult& clean;
    const std::vector<std::optional<std::string>>* nodeTexts;
    std::optional<ax::Point> point;
    bool pdfText = false;
    TreeRules rules{};  // the program's, by which its text's point is asked
  };
  // `offsetOf` within `budget`.
  static std::optional<int> offsetWithin(const Resolving& r, const ax::Element& clicked, PacedBudget& budget);
  static std::optional<int> runInside(const Resolving& r, int node, const ax::Element& clicked, PacedBudget& budget);
  // The spans of the runs the walk took from `clicked`'s text, which follow its node `node`.
  static std::vector<const TextSpan*> runsOf(const Resolving& r, int node, const ax::Element& clicked,
                                             PacedBudget& budget);
  // The character of the page the caret stands at, in whichever of those runs holds it.
  std::optional<int> caretInRuns(const Capture& capture, int node, const ax::Element& paragraph,
                                 PacedBudget& budget) const;
  static std::optional<int> characterAt(const Resolving& r, const TextSpan& span, PacedBudget& budget);
  static std::optional<ax::Element> parentWithin(const ax::Element& element, PacedBudget& budget);
  // In a program whose clicks find their character (ReadingProfile::clickFindsCharacter), the
  // character of `capture`'s clean text the last click landed on: the program's answer for the
  // point in the text under it, or where the click put the caret in a program that answers every
  // point with its text's start.
  std::optional<int> clickedCharacter(const Capture& capture, PacedBudget& budget) const;
  // In a program whose element under a point cannot be trusted but whose texts find the character
  // under it from their own places (TreeRules::pointsFromPlaces), the character of `capture`'s
  // clean text the last click landed on, asked of the texts read: those whose place holds the
  // point first.
  std::optional<int> placedCharacter(const Capture& capture, PacedBudget& budget) const;
  // The process owning the window under a point of the screen.
  std::optional<pid_t> ownerAt(ax::Point at) const;
  // Each text read in `capture` (its first span) with its place as the program tells it, asked
  // within `budget`.
  struct PlacedText {
    const TextSpan* span;
    std::optional<ax::Rect> place;
  };
  static std::vector<PlacedText> placedTexts(const Capture& capture, PacedBudget& budget);
  // The captured text whose place, put on screen where the window is, holds the last click: for
  // a program that places things from its own window's corner.
  std::optional<ax::Element> textUnder(const Capture& capture, PacedBudget& budget) const;

  std::shared_ptr<ax::System> ax_;
  std::shared_ptr<platform::Events> events_;
  std::shared_ptr<platform::Workspace> workspace_;
  std::shared_ptr<dispatch::Queue> queue_;
  std::optional<std::uint64_t> monitor_;
  std::shared_ptr<ax::ChangeWatch> carets_;
  // The newest caret move not yet resolved: moves come as fast as keys are typed, and only the
  // last one counts. Written by the watch's thread, read on the queue.
  std::mutex caretLock_;
  std::optional<ax::Element> pendingCaret_;
  std::optional<Click> last_;
  // When the button last went down in each program clicked (monotonic nanoseconds).
  std::map<pid_t, std::uint64_t> lastPress_;
};

}  // namespace orvak
