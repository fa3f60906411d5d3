// Reads the window in front of the user into one `Capture`.
//
// A capture checks that Orvak may read and is allowed to read the front application, picks and
// walks its window, gives web content time to appear, switches on the accessibility of Electron
// applications (which expose nothing until asked), prepares the online document editor's pages
// so that their text is exposed, cleans the nodes, tests for a private window and reads the
// user's selection. Every capture runs on the capturer's own serial queue "orvak.capture", one at
// a time, blocking it for all its waits (which come from the dispatch clock, so tests run in
// virtual time); the answer arrives on the main queue.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/capture/answer_pace.h"
#include "app/capture/ax_walker.h"
#include "app/capture/capture.h"
#include "app/capture/capture_budget.h"
#include "app/capture/front_window.h"
#include "app/capture/kept_walk.h"
#include "app/capture/page_selection.h"
#include "app/capture/profile_choice.h"
#include "app/capture/start_hint.h"
#include "core/base/dispatch.h"
#include "platform/ax_fwd.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/workspace.h"

namespace orvak {

// What the accessibility service and the workspace say of the program in front, its reading
// profile chosen from (the document it shows refines it later).
ProgramFacts programFactsOf(const platform::RunningApplication& front, const ax::Element& application);

class Capturer : public std::enable_shared_from_this<Capturer> {
  struct Token {};

 public:
  // Sets the process-wide Accessibility time-out (on the system-wide element) to 1 second.
  static std::shared_ptr<Capturer> make(std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Workspace> workspace,
                                        std::shared_ptr<platform::Events> events);
  Capturer(Token, std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Workspace> workspace,
           std::shared_ptr<platform::Events> events);
  Capturer(const Capturer&) = delete;
  Capturer& operator=(const Capturer&) = delete;
  ~Capturer();

  using Done = std::function<void(CaptureOutcome)>;
  // Called on the main queue, at most once a capture, when the page in front has shown no text
  // for two walks in a row and the capture goes on waiting for it to load.
  using Waiting = std::function<void()>;
  // Returns at once; `done` is called on the main queue. `handlerTime` is the monotonic
  // nanoseconds of the event that asked for the capture; `hint` what else may decide the start.
  void capture(std::uint64_t handlerTime, Done done, Waiting waiting = {}, StartHint hint = {});

  // Reads on past `before` in a program that shows only part of its document
  // (app/capture/document_more.h): moves the program's view past the last text walked, walks the
  // window again and answers, on the main queue, `before` continued by the text that follows, or
  // none at the document's end.
  using More = std::function<void(std::optional<Capture>)>;
  void more(std::shared_ptr<const Capture> before, More done);
  // The view is walked again this long after it was moved, this many times at most while it shows
  // nothing new.
  static constexpr double kViewSettleDelay = 0.3;
  static constexpr int kMaxMoreWalks = 10;
  // The text a part of a long document takes (ReadingProfile::readsPagesFromView): the page in
  // view and the next two or three, whose lines the columns' questions put in order in well under
  // a second where a page in two columns holds 4,000 characters.
  static constexpr std::size_t kPartTextBytes = 16 * 1024;
  // The texts walked last asked for the paragraph that follows them, at most.
  static constexpr std::size_t kFlowAsks = 6;
  // Paragraphs the walk reached already (empty ones on screen) followed past, at most.
  static constexpr int kFlowSteps = 40;
  // Texts along the flow from the one a moved view shows, looked for in the next walk, at most.
  static constexpr int kFlowAnchors = 4;
  // The view moves on this many times at most to find a note called where it did not show.
  static constexpr int kNoteMoves = 8;

  // Write a capture dump after each capture of a window that is not private. Set on the main
  // thread from the settings (see capture_settings.h), read by the capture run.
  std::atomic<bool> saveDumps{false};
  // Capture this program's own window too; on only while onboarding shows its try-it step.
  std::atomic<bool> allowSelf{false};
  // Keep what a read walked of the window in front, current from the accessibility service's
  // events, so that a double tap on a page that has not changed costs a check, not a walk
  // (kept_walk.h); and walk at the first tap, a walk the double tap then reads. Off, every capture walks after the double tap.
  std::atomic<bool> keepWalk{false};

  // Makes ready, on the capture queue, what a first read would otherwise set up after its tap:
  // the accessibility bus connected, the programs with a window described (their desktop entries
  // read), and the program in front found on the bus with its toolkit (a bridge that offers a
  // connection of its own connected to); then again for each program that comes to the front.
  // With `keepWalk`, until the first read the program in front is followed and its window walked
  // and kept as the program read last is after a read. Returns at once.
  void prepare();

  // The first tap of what may become a double tap: the window in front is looked up and walked
  // now, so that the capture of the double tap finds its walk ready. What it walked is dropped
  // when no capture is asked within `lapseSeconds`, unless it is of the program read last (whose
  // walk is kept current). Returns at once; nothing without `keepWalk`.
  void firstTap(double lapseSeconds);
  // After a change, the kept walk is walked again once its program has been quiet a spell and its
  // page held still as long: half a second before the first walk since the last read, each walk
  // after it twice the spell before it (a minute at most). A page that keeps changing (a ticker, a
  // clock) soon costs no walk until the tap; one that changed in a burst and settled (a screen
  // reader started and stopped beside it) is current again by the tap.
  static constexpr double kQuietBeforeRewalk = 0.5;
  static constexpr double kMaxQuietBeforeRewalk = 60;
  // The quiet spell the walk after `rewalks` walks since the last read waits for.
  static double quietBeforeRewalk(int rewalks);
  // Looks, a quiet spell apart, for a changed page to hold still before it is left to the tap.
  static constexpr int kMaxStillLooks = 20;

  // What one question may take when it sets no limit of its own, from a program answering briskly;
  // a read stretches it by its program's pace (answer_pace.h), this far at most: beside busy loops
  // Firefox now and then takes several seconds for one answer, and a walk cut at one second there
  // left out the whole page.
  static constexpr double kProcessTimeout = 1.0;
  static constexpr double kMaxAskSeconds = 5;
  static constexpr int kMaxWebRewalks = 8;
  // How long a page that shows no text yet is waited for before what it shows is read.
  static constexpr double kWebWaitLimitMs = 8000;
  // How long a document a program loads after its window shows (loading_document.h) is waited
  // for, from a program answering briskly: a PDF viewer's document comes several seconds after its
  // window on a loaded machine. Both limits stretch with a slower program's answers
  // (answer_pace.h), this far at most.
  static constexpr double kDocumentWaitLimitSeconds = 15;
  static constexpr double kMaxLoadWaitSeconds = 30;
  static constexpr double kWebRewalkDelay = 0.2;
  // Walks in a row that find as much of a page's text as it still loads, before it is read: its
  // browser adds to it a piece at a time, a few a second.
  static constexpr int kBusyPageAlikeWalks = 3;
  // Whether the first paragraph on screen is covered is asked of a web page until the page answers
  // (point_answer.h); never when a selection or a click decides the start.
  // The limits that follow a program answering slowly (answer_pace.h) stretch this far at most:
  // the walk, and the search for a page's selection (all its questions, and each one).
  static constexpr double kMaxWalkSeconds = 15;
  static constexpr double kMaxSelectionSeconds = 4;
  // The most any read's questions and walks take together, from the tap (app/capture/capture_budget.h):
  // the longest wait for a document to load, and a last walk of it.
  static constexpr double kMaxCaptureSeconds = kMaxLoadWaitSeconds + kMaxWalkSeconds;
  // Firefox beside busy loops answers a question of the search in over a second now and then: cut
  // at one second, the same question was cut again in the search made after.
  static constexpr double kMaxSelectionAskSeconds = 2;
  // Searches for a page's selection at most, when one is cut by its limits.
  static constexpr int kSelectionSearches = 2;
  // Of those, the walks that wait for a page's text to be placed on screen (Gecko places it about
  // half a second after it is first asked).
  static constexpr int kMaxPlacementRewalks = 3;
  // Walks of a PDF viewer cut where a request went unanswered (laid_out_pages.h) that are walked
  // again at most: beside busy loops Firefox now and then leaves one request of a walk unanswered.
  static constexpr int kMaxRecuts = 2;
  static constexpr int kMaxDocumentTries = 14;
  static constexpr double kDocumentTryDelay = 0.25;
  static constexpr double kKeyReleasePoll = 0.01;
  static constexpr double kKeyReleaseLimitMs = 800;
  // The editor's braille-mode chord: H with Control and Alt.
  static constexpr int kBrailleKeyCode = platform::kH;

  static constexpr std::array dialogSubroles = {Subrole::applicationDialog, Subrole::applicationAlertDialog,
                                                Subrole::dialog};
  // The share of the visible page a dialog must lie over to count as covering it.
  static constexpr double kCoveringShare = 0.1;
  // Whether `dialog` is a dialog covering the page: one of the dialog subroles, holding something,
  // placed over at least `kCoveringShare` of what shows of the page (its document, inside the
  // window). Then an empty page says to close it; otherwise the message names the application.
  static bool coversThePage(const AXNode& dialog, const std::vector<AXNode>& nodes,
                            const std::optional<Frame>& windowFrame);

  // Characters of the texts inside the walk's web areas (the areas' own texts not counted).
  static std::int64_t webChars(const std::vector<AXNode>& nodes);
  // "ready", "brailleOnButEmpty" or "off": how far the editor's document text is exposed.
  static std::string docsState(const std::vector<AXNode>& nodes);
  // The editor's braille-mode announcements, in node order.
  static std::vector<std::string> brailleLog(const std::vector<AXNode>& nodes);

 private:
  // `ahead`: a walk made before the read asks for it (the first tap, a change heard), to be kept;
  // it never waits for a page to load, never prepares the document editor, never reads the
  // selection, and its outcome goes nowhere.
  CaptureOutcome run(std::uint64_t handlerTime, const Waiting& waiting, const StartHint& hint, bool ahead = false);
  // `run`, again a moment later while what it found of the program in front is what a program
  // just started shows (app/capture/starting_program.h), for a while from the tap.
  CaptureOutcome runOnceStarted(std::uint64_t handlerTime, const Waiting& waiting, const StartHint& hint);
  // On `queue_`: what a read of `app` asks first, asked now (prepare).
  void readyFor(const platform::RunningApplication& app);
  // The program in front when it may be read; else why not: Orvak may not read the desktop, no
  // program or Orvak itself is in front, or the program is one never read.
  std::variant<platform::RunningApplication, CaptureError> frontToRead() const;
  // How fast program `pid` has been answering, kept across its reads.
  AnswerPace& paceOf(pid_t pid);
  // Questions that set no limit of their own wait as long as `pace` says the program may need.
  void askAtPace(const AnswerPace& pace);
  // The profile `front` reads with, chosen from what it and the accessibility service say of it.
  ProfileChoice choiceFor(const platform::RunningApplication& front, const ax::Element& application, AnswerPace& pace);
  // What a walk just taken tells of its program: its pace, and whether the program ended under it
  // (then why the read has nothing).
  std::optional<CaptureError> afterWalk(const platform::RunningApplication& front, const WalkResult& walk,
                                        AnswerPace& pace);
  // On `queue_`: the run's walk, stamped and read as `c`, kept for the next read to use.
  void keepForNextRead(const Capture& c, const FrontWindow::Found& found, WalkResult& walk,
                       const KeptWalk::Stamp& stamp, KeptWalk::Texts walkedTexts, bool spared);
  // Switches on the accessibility of a program that keeps it off until asked; true when it was
  // off for this process until now.
  bool switchOnAccessibility(const platform::RunningApplication& front, const ax::Element& application);
  // A stamp for the walk that begins now, following the program's changes from now on when the
  // walk is ahead of the read.
  std::optional<KeptWalk::Stamp> keepStamp(const platform::RunningApplication& front, bool ahead);
  // The window walked until its page can be read: waited for while it loads, and the document
  // editor's text switched on. The first walk that finds the document's address refines `choice`
  // (a browser showing a PDF); the walks after it read by the refined profile.
  struct PageWalk {
    WalkResult walk;
    int attempts = 1;
    bool settled = true;  // false when the page was read before it settled
    std::optional<std::string> docsSetup;
  };
  PageWalk walkPage(pid_t pid, const ax::Element& window, ProfileChoice& choice, bool newlyEnabled,
                    std::uint64_t walkStart, bool ahead, const Waiting& waiting);
  // The selection the user made, in the focused element or in a text area the walk found; in a
  // program whose profile says it tells no selection or places it wrongly, the text it holds as
  // the primary selection (repaired as the page's text is, for a PDF's printed lines), and
  // `takenAt` when it took it, where it says. None unless its words stand in the walked window's
  // text: holding a selection proves nothing about the window in front.
  std::optional<std::string> selectionToRead(const ax::Element& application, const WalkResult& walk,
                                             const ReadingProfile& profile, pid_t pid,
                                             std::optional<std::uint64_t>& takenAt) const;
  // Walks `window` again until its page shows enough text, placed, and a document the program
  // loads after its window shows has loaded (loading_document.h), or the waits run out; replaces
  // `walk` with the last walk. False when the page was read as it was, unsettled. A walk's address
  // refines `choice`, once; what is waited for is the refined profile's (a PDF the browser shows).
  // How long after the walk's start a page, and a document, still loading are waited for.
  struct LoadLimits {
    double pageMs = kWebWaitLimitMs;
    double documentMs = kDocumentWaitLimitSeconds * 1000;
  };
  bool waitForPageText(WalkResult& walk, int& attempts, const ax::Element& window, ProfileChoice& choice,
                       bool newlyEnabled, std::uint64_t walkStart, const LoadLimits& limits, bool ahead,
                       const Waiting& waiting, const AXWalker::WalkOptions& options);
  // Remembers that a walk found a page in `window`; whether one did, of the last few windows.
  void showsAPage(const ax::Element& window);
  bool showedAPage(const ax::Element& window) const;
  // Program `pid`'s load limits, from how fast it has been answering.
  LoadLimits loadLimits(pid_t pid) const;
  // The program's window in front, asked within the run's budget (`budget_`), whose pace its
  // answers feed.
  FrontWindow::Found findFrontWindow(const ax::Element& application, pid_t pid,
                                     const std::optional<platform::WindowInfo>& serverActive);
  // `own` within what is left of the run's budget (all of `own` outside a run).
  AXWalker::WalkOptions withinBudget(AXWalker::WalkOptions own) const;
  // The walk's limits for program `pid`, from how fast it has been answering.
  AXWalker::WalkOptions walkOptions(pid_t pid) const;
  // The page's own selection, searched within limits that follow the program's pace (which the
  // search's answers feed); a search cut by them says so in the log.
  static std::optional<PageSelection::Found> searchPageSelection(const WalkResult& walk, AnswerPace& pace);
  // On `queue_`: what the run just walked is kept, when it may be.
  void keepWhatWasWalked();
  // On `queue_`: after a read of `pid` (before the first, when it comes to the front), its changes
  // are heard from now on and its page walked again to be kept; a private window's read keeps
  // nothing.
  void followAfterRead(pid_t pid, std::uint64_t launchedAt, bool isPrivate);
  std::function<void()> changeHeard();
  void heardChange();
  // Whether the wheel turned over another program within a quiet spell: the accessibility service
  // tells nothing of a scroll, and a look at a page's places or a walk while it still scrolls is
  // wasted.
  bool wheelTurning() const;
  void settle();
  std::optional<Capture> runMore(const Capture& before);
  // Moves the program's view past the last text `before` walked. Where the program names the
  // text that follows in its document's flow, that text is shown, and the texts from it on along
  // the flow (a few) are answered: what the view shows from them on is new.
  std::vector<ax::Element> moveViewOn(const Capture& before);
  // `before`, read up to a paragraph calling a note not yet shown, followed by that note once the
  // view, moved on, shows it; the view then goes back to that paragraph.
  Capture withAwaitedNote(const Capture& before);
  // A capture of `walk` alone, read by `before`'s profile, its notes in reading order but for
  // those `before` read.
  static Capture viewed(WalkResult& walk, const Capture& before);
  std::optional<std::string> selectedText(const ax::Element& application) const;
  // The selection the walk found in a text area, when it reads as a selection: the desktop's
  // accessibility service tells no focused element to ask (AT-SPI).
  static std::optional<std::string> selectionIn(const WalkResult& walk);
  // Sends the editor's braille-mode chord and walks until the document text shows; replaces
  // `walk` with the last walk and returns the step's summary.
  std::string prepareDocument(pid_t pid, const ax::Element& window, WalkResult& walk, int& attempts,
                              const TreeRules& tree);

  std::shared_ptr<ax::System> ax_;
  std::shared_ptr<platform::Workspace> workspace_;
  std::shared_ptr<platform::Events> events_;
  std::shared_ptr<dispatch::Queue> queue_;
  // Electron applications whose accessibility this capturer switched on, by process id, with the
  // launch of the process it was switched on for. Touched only on `queue_`; only grows.
  std::map<pid_t, std::uint64_t> enabledPids_;
  // How fast each program read has been answering, by process id. Touched only on `queue_`; one
  // small record a program read.
  std::map<pid_t, AnswerPace> paces_;
  static constexpr std::size_t kMaxPaces = 64;
  // Touched only on `queue_`.
  KeptWalk kept_;
  std::optional<KeptWalk::Entry> toKeep_;  // the last run's walk, stamped
  std::optional<platform::RunningApplication> runFront_;  // the program the last run read
  // The browsers' windows a walk found a page in, the latest last. Touched only on `queue_`.
  std::vector<ax::Element> pageWindows_;
  static constexpr std::size_t kMaxPageWindows = 16;
  std::optional<CaptureBudget> budget_;    // the run's, while it walks
  pid_t lastReadPid_ = 0;
  bool readOnce_ = false;  // a read was captured
  std::uint64_t lastChange_ = 0;
  bool settling_ = false;
  int rewalks_ = 0;
  // Where the kept page's probes were at the last look while a walk waits for the page to stop.
  std::optional<std::vector<std::optional<Frame>>> lastPlaces_;
  int stillLooks_ = 0;
  std::atomic<std::uint64_t> capturesAsked_{0};
  // Programs that ended while they were walked, by desktop id (else executable, else name): their
  // later walks are cautious (TreeRules::cautious). Touched only on `queue_`; only grows.
  std::set<std::string> endedWhileWalked_;
  // The workspace's word of each program coming to the front, once `prepare` asked for it.
  std::optional<std::uint64_t> activations_;
};

}  // namespace orvak
