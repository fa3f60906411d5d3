// What the last read walked of the window in front, kept in memory between reads, so that a
// double tap on a page that has not changed since costs a few questions instead of a walk.
//
// A walk is kept only while the accessibility service tells of every change of its application
// (ax::System::watchChanges): the watch starts before the walk it keeps, and a change of what a
// read sees, heard after the walk began, makes the walk stale. Not every event is such a change:
// a window of the program coming back to the front changes nothing inside it, a caret that moved
// changes only that text's caret, asked again when the walk is used, and an element that ended
// changes only a walk that holds it. A change told of one element is judged by asking it: a text
// the walk holds is asked again and keeps the walk when it reads as walked (a program that lays
// out what a walk asked tells of it so), and an element the walk does not hold matters only when
// its parents lead into the window read (not a tooltip of the program). An element come into or
// gone out of view (a PDF viewer's pages as its view scrolls) is asked whether it shows: one the
// walk holds that shows, or a page's gone out of view (a page's text is walked wherever it lies),
// and one it does not hold that shows nothing or lies outside the window, keep the walk. A screen
// reader starting or stopping may make a program build its tree anew untold: the walk's probes and
// the children of its window and pages are asked, and the walk kept while they are what was
// walked. A container with no text of its own that holds an element that ended, or was told that
// its children changed, is listed again (a word processor's document, which ends the paragraphs
// scrolled away and tells nothing of those it makes for the paragraphs scrolled in): the children
// it no longer lists dropped, the new ones walked, those it kept placed anew, and the walk shaped
// again as its read shapes it. So a window that was behind while another was read, or while a screen reader looked at
// it, is judged by what it told meanwhile, not walked anew. When a change cannot be judged, it is
// walked. A walk gone stale keeps nothing worth hearing of: while the page scrolls (Firefox tells
// of about a hundred changes a second then), the watch is let go and the walk forgotten, and the
// program is heard again before its next walk begins. A kept walk is checked again when it is used: the same
// program and the same window in front, the window where it was, the page scrolled nowhere (a node
// of the page still where it was). The walk of every program read is kept (a web page, a document, a
// PDF, an editor, a terminal, a mail), never a private window's (the capture decides that after
// its walk) and nothing of a program that is never read (the capture stops before walking it).
// Nothing of its text is logged or written anywhere; why a walk kept went stale is logged (the kind
// of change, and the role and place in the walk of the element it was told of).
//
// Touched only on the capturer's queue; the watch tells of changes from its own thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/front_window.h"
#include "core/page/clean_result.h"
#include "core/page/tree_rules.h"
#include "platform/ax.h"
#include "platform/workspace.h"

namespace orvak {

class KeptWalk {
 public:
  // What had been heard of the program when a walk began: changes of what a read sees, carets
  // moved, elements ended, and changes told of one element (judged up to `touched` since).
  struct Stamp {
    std::uint64_t changes = 0;
    std::uint64_t carets = 0;
    std::uint64_t gone = 0;
    std::uint64_t watch = 0;  // which watch heard them: counts of another watch tell nothing here
    std::uint64_t touched = 0;
    std::uint64_t switches = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Each text of a walk as it was walked, before the capture shaped it (rows joined, notes
  // moved): a print of it, and whether it was the element's value or its whole text by range.
  struct Walked {
    std::size_t print = 0;
    bool byValue = false;
  };
  using Texts = std::unordered_map<ax::Element, Walked>;
  static Texts textsOf(const WalkResult& walk);

  struct Entry {
    pid_t pid = 0;
    std::uint64_t launchedAt = 0;
    FrontWindow::Found found;
    WalkResult walk;
    // The page cleaned with the covered-start check made; none when a click or a selection spared it.
    std::optional<CleanResult> clean;
    Stamp atWalk;  // heard when the walk began
    Texts texts;   // as walked
    // How the walk was read, and how its program's reading shapes a walk (notes after their calls):
    // a container told of new children (a word processor's view, whose paragraphs it makes anew as
    // it scrolls) is listed again, only its new children walked, and the walk shaped again. None
    // where shaping a shaped walk again would change it (rows joined twice): such a walk is walked.
    TreeRules tree;
    std::function<void(WalkResult&)> reshape;
    // Containers listed again, with the count of changes told of one element when they were: a
    // change of what they hold told up to it is judged.
    std::unordered_map<ax::Element, std::uint64_t> relisted;
    std::uint64_t mends = 0;  // a look at its places before a mend was at another walk
  };

  explicit KeptWalk(std::shared_ptr<ax::System> ax) : ax_(std::move(ax)) {}

  // Hears the changes of the program `pid` from now on (a new watch, which drops what was kept of
  // another program); `changed` is called on the watch's thread for each change told, a window
  // brought to the front too (which makes no walk stale). The stamp for a walk that begins now;
  // none when this desktop does not tell of changes.
  std::optional<Stamp> follow(pid_t pid, std::uint64_t launchedAt, std::function<void()> changed);
  // The stamp for a walk that begins now, when `pid` is followed.
  std::optional<Stamp> stamp(pid_t pid, std::uint64_t launchedAt) const;
  bool following(pid_t pid, std::uint64_t launchedAt) const { return stamp(pid, launchedAt).has_value(); }
  // The program followed, heard or let go; 0 when none.
  pid_t followed() const { return pid_; }
  // Whether the program followed is heard now, not let go.
  bool hearing() const { return watch_ != nullptr; }
  // Stops hearing the program followed, and forgets what was kept of it, when that is stale or
  // nothing is kept: nothing it tells from now on can make a stale walk staler. It stays followed,
  // and `follow` (or `resume`) hears it again before its next walk begins. False when it was not
  // let go (nothing followed, or what is kept is current).
  bool letGo();
  // Hears the program followed again after `letGo`, as `follow` does; none when nothing is
  // followed or this desktop does not tell.
  std::optional<Stamp> resume(std::function<void()> changed);

  // Keeps `entry` when nothing changed since its walk began and it is a page worth keeping.
  void keep(Entry entry);
  // The kept walk of the window in front when it still shows what a walk now would; the carets
  // that moved since it was walked asked again (and its cleaned page dropped when one did). A view
  // that only scrolled (its texts all moved alike, nothing told of a change) is placed anew: what
  // it holds moved by as much, and what now shows is asked where it is. The watch is given
  // `catchUpSeconds` to hear what the program told before (kCatchUpSeconds from a brisk program,
  // stretched by a slower one's pace): past it, the walk is not used.
  std::optional<Entry> reuse(const platform::RunningApplication& front,
                             const std::optional<platform::WindowInfo>& serverActive, double catchUpSeconds);
  // Keeps `clean`, the page a read cleaned from the walk `reuse` gave it with none (a view placed
  // anew, a caret moved): the reads that follow, while nothing changes, are served it instead of
  // cleaning the page again (a PDF viewer's lines are asked their places, a page where its start
  // shows). Called on the same turn of the queue as `reuse`, with nothing kept between.
  void keepClean(CleanResult clean);
  // Whether a walk is kept and nothing heard since it began changed what it holds: the changes
  // told of one element are judged (a few questions), and once judged are not asked again.
  bool current();
  // Where the kept page's probe nodes are now: two looks that agree tell that the page holds
  // still. None when nothing is kept.
  std::optional<std::vector<std::optional<Frame>>> places() const;
  // Forgets the walk and stops hearing changes.
  void drop();

  // Whether a walk is worth keeping: walked to its end, not the online document editor's page
  // (whose capture prepares the document itself), with text whose place tells when it moved.
  static bool worthKeeping(const WalkResult& walk);
  // How long the watch may take to hear what a brisk program told before a kept walk is used, and
  // the most a slow one's pace stretches it to. Beside busy loops the watch's thread hears a screen
  // reader's burst of changes late: cut at half a second, the page was walked again, which there
  // takes several times as long.
  static constexpr double kCatchUpSeconds = 0.5;
  static constexpr double kMaxCatchUpSeconds = 3;
  // Texts on screen asked where they are after a scroll, at most: more, and the view is walked.
  static constexpr std::size_t kMaxPlaceChecks = 200;
  // Distinct texts whose caret moves are remembered, at most; more make the walk stale.
  static constexpr std::size_t kMaxCarets = 16;
  // Elements that ended since the walk kept began, remembered at most; more make it stale.
  static constexpr std::size_t kMaxGone = 4096;
  // Elements told changed since the walk kept began, remembered at most; more make it stale.
  static constexpr std::size_t kMaxTouched = 256;
  // New children walked when a kept walk's containers are listed again, at most: more, and the
  // window is walked (a view scrolled by a page or more holds little of what was kept).
  static constexpr int kMaxMendWalks = 24;
  // Looks at a kept walk's places when it is used, at most: mended after each (its program making
  // the view anew all the while), it is walked.
  static constexpr int kMaxLooks = 3;
  // Questions a walk's judging may ask (texts again, parents up to the window); past them it is
  // as good as changed, and walked.
  static constexpr int kMaxJudgeQuestions = 120;
  // The nodes whose places tell that the page scrolled: the first, the middle and the last text
  // that has a place (not only the first: a fixed header does not move), of the web areas where
  // the window shows a page, else of the whole window (a document's view, a terminal's rows).
  static std::vector<std::size_t> probes(const WalkResult& walk);

 private:
  // What the watch heard, written on its thread.
  struct Heard {
    std::atomic<std::uint64_t> changes{0};
    mutable std::mutex mutex;
    std::uint64_t caretMoves = 0;  // every move heard
    // Each text whose caret moved, once, with the move count when it last moved.
    std::vector<std::pair<ax::Element, std::uint64_t>> carets;
    std::uint64_t ended = 0;  // every element that ended
    // Each element that ended, with the count then.
    std::vector<std::pair<ax::Element, std::uint64_t>> gone;
    std::uint64_t watch = 0;  // the watch that hears into this record
    std::atomic<std::uint64_t> switches{0};  // the desktop's accessibility switched
    std::uint64_t touches = 0;  // every change told of one element
    // Each element told changed, once, with the count when it last changed and what changed of it
    // since it was first told: only its text, only whether it shows, or more.
    struct Touch {
      ax::Element element;
      std::uint64_t last = 0;
      ax::Change::Kind kind = ax::Change::Kind::content;  // text, showing, or content for any other
    };
    std::vector<Touch> touched;
    // Counts the change; false for one that changes nothing a read sees.
    bool hear(const ax::Change& change);
    Stamp stamp() const;
    // The texts whose caret moved after `since`.
    std::vector<ax::Element> caretsSince(const Stamp& since) const;
    // Whether one of `elements` ended after `since`.
    bool endedSince(const Stamp& since, const std::vector<ax::Element>& elements) const;
    // The elements that ended after `since`, and the count they make up to.
    std::pair<std::unordered_set<ax::Element>, std::uint64_t> endedAfter(const Stamp& since) const;
    // Forgets the elements that ended up to `stamp`.
    void forgetGone(const Stamp& stamp);
    // The elements told changed after `since`, and the count they make up to.
    std::pair<std::vector<Touch>, std::uint64_t> touchedSince(const Stamp& since) const;
  };
  struct Shift {
    double dx = 0;
    double dy = 0;
    bool operator==(const Shift&) const = default;
  };
  // How far the probes moved, all alike (those that stayed, a fixed header, aside); none when they
  // did not move alike, or one is gone.
  static std::optional<Shift> scrolledBy(const WalkResult& walk, const std::vector<std::size_t>& probed,
                                         const std::vector<std::optional<Frame>>& now);
  // Moves what lies in the view holding the probes by `by`, asking the texts that then show where
  // they are; false when too many show to ask.
  static bool replaced(WalkResult& walk, const std::vector<std::size_t>& probed, const Shift& by);
  // Where the walk's `nodes` are now, asked together.
  static std::vector<std::optional<Frame>> placesOf(const WalkResult& walk, const std::vector<std::size_t>& nodes);
  // Whether the watch hears every element of `walk`.
  bool heardWhole(const WalkResult& walk) const;
  // Whether nothing heard since `e`'s walk began changed what it holds; what was judged so is
  // not asked again. Why not is logged, once a walk kept.
  bool holds(Entry& e);
  // What heard since `e`'s walk began may have changed what it holds (the kind of change, and the
  // role and place in the walk of the element told of, never its text); none when nothing did.
  std::optional<std::string> whyStale(Entry& e) const;
  // Lists again each container of `e`'s walk, with no text of its own and outside a web page, that
  // holds an element that ended or was told that its children changed, where the walk can be
  // shaped again: the children it no longer lists dropped, its new ones walked, those it kept
  // placed anew, and `e` mended. Why it could not be mended (the walk is then as it was); none when
  // it was, or nothing was to be listed.
  std::optional<std::string> whyNotMended(Entry& e) const;
  // What of the changes told of one element since `e`'s walk began may leave what it holds
  // otherwise: a text it holds that reads otherwise, a change in its window it cannot ask again.
  // None when they are all judged, and the stamp moves past them.
  std::optional<std::string> whyChanged(Entry& e) const;
  // Whether `element`, which the walk does not hold, lies in its window: its parents asked up to
  // an element the walk holds, or to the top of the program (another window of it) or an element
  // that is gone. Unsure (too many questions, no answer in time), it does.
  using Held = std::unordered_map<ax::Element, std::size_t>;  // each element of a walk, with its node
  static bool inWindow(const ax::Element& element, const Held& held, int& asked);
  // Whether `element`, told to have come into or gone out of view, leaves the walk as it was: one
  // it holds (its `node`) that shows, or a page's that went out of view (a page's text is walked
  // wherever it lies); one it does not hold that shows nothing, or shows outside the window read.
  static bool shownAsWalked(const ax::Element& element, std::optional<std::size_t> node, const WalkResult& walk,
                            const Held& held, int& asked);
  // Whether `element`'s text reads as `walked` now.
  static bool readsAsWalked(const ax::Element& element, const Walked& walked);
  // After the desktop's accessibility was switched (a screen reader started or stopped), what of
  // the tree walked the program no longer shows: a probe that reads otherwise, a window or page
  // that holds other children than it held. A program that made its tree anew differs: its old
  // elements answer nothing. None when nothing differs.
  static std::optional<std::string> whyTreeDiffers(const Entry& e);
  // The caret of each node of `walk` whose text is one of `moved`, asked again; true when one of
  // them changed.
  static bool caretsAskedAgain(WalkResult& walk, const std::vector<ax::Element>& moved);

  std::shared_ptr<ax::System> ax_;
  std::shared_ptr<ax::ChangeWatch> watch_;
  pid_t pid_ = 0;
  std::uint64_t launchedAt_ = 0;
  std::uint64_t watches_ = 0;  // watches made so far
  std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
  std::optional<Entry> entry_;
  bool staleTold_ = false;  // why the walk kept went stale is logged
};

}  // namespace orvak
