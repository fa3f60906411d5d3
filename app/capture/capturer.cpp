#include "app/capture/capturer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "app/capture/answer_pace.h"
#include "app/capture/capture_dump.h"
#include "app/capture/click_tracker.h"
#include "app/capture/covered_start.h"
#include "app/capture/cut_rests.h"
#include "app/capture/document_area.h"
#include "app/capture/document_more.h"
#include "app/capture/document_notes.h"
#include "app/capture/front_window.h"
#include "app/capture/laid_out_pages.h"
#include "app/capture/loading_document.h"
#include "app/capture/page_columns.h"
#include "app/capture/page_selection.h"
#include "app/capture/point_answer.h"
#include "app/capture/profile_choice.h"
#include "app/capture/starting_program.h"
#include "app/capture/web_areas.h"
#include "core/base/log.h"
#include "core/page/cleaner.h"
#include "core/page/document_editor.h"
#include "core/page/document_view.h"
#include "core/page/drawn_pages.h"
#include "core/page/pdf_text.h"
#include "core/page/privacy.h"
#include "core/page/reading_profile.h"
#include "core/page/selection.h"
#include "core/page/sheet_cell.h"
#include "core/page/wrapped_rows.h"
#include "core/speech/read_stages.h"
#include "core/text/code_points.h"
#include "core/text/text.h"
#include "core/base/timing.h"
#include "platform/ax_deadline.h"

namespace orvak {

namespace {

constexpr std::string_view kBraillePrefix = "Braille support ";
constexpr std::string_view kBrailleEnabled = "Braille support enabled";
constexpr std::string_view kBrailleDisabled = "Braille support disabled";
constexpr std::string_view kDocumentArea = "Document content";

bool hasWebArea(const std::vector<AXNode>& nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const AXNode& n) { return n.role == Role::webArea; });
}

// Whether the selection's words stand in the text of the window being read. A program may hold a
// selection made elsewhere: a browser holds the primary selection of every tab and window at once,
// so a secret selected in a field of another tab is held while a PDF shows in front.
bool inWindowText(const std::string& selected, const WalkResult& walk, bool pdfText) {
  std::string text;
  for (const AXNode& n : walk.nodes) {
    if (!n.text || n.text->empty()) continue;
    text += *n.text;
    text += '\n';
  }
  // A PDF viewer's page text is its printed lines, as the selection held from it was before repair.
  if (pdfText) text = Cleaner::repairPdfText(text);
  return Selection::locate(selected, text).has_value();
}

}  // namespace

bool Capturer::coversThePage(const AXNode& dialog, const std::vector<AXNode>& nodes,
                             const std::optional<Frame>& windowFrame) {
  if (!dialog.subrole ||
      std::find(dialogSubroles.begin(), dialogSubroles.end(), *dialog.subrole) == dialogSubroles.end()) {
    return false;
  }
  // Something to close: an empty one (Gecko's announcer, in every window) covers nothing.
  if (dialog.childCount == 0 && !dialog.text) return false;
  if (!dialog.frame) return false;
  // What the reader sees of the page: its document where there is one, inside the window.
  std::optional<Frame> page = windowFrame;
  const auto area = std::find_if(nodes.begin(), nodes.end(), [](const AXNode& n) { return n.role == Role::webArea; });
  if (area != nodes.end() && area->frame) page = page ? intersection(*page, *area->frame) : area->frame;
  if (!page) return false;
  const double seen = (*page)[2] * (*page)[3];
  const Frame over = intersection(*dialog.frame, *page);
  // A toast in a corner leaves the page to read; a dialog or a consent banner takes a good part of it.
  return seen > 0 && over[2] * over[3] >= kCoveringShare * seen;
}

namespace {

// The window read, a dialog or not, covers nothing: it is what is in front.
bool behindDialog(const std::vector<AXNode>& nodes, const std::optional<Frame>& windowFrame) {
  return nodes.size() > 1 && std::any_of(nodes.begin() + 1, nodes.end(), [&](const AXNode& n) {
           return Capturer::coversThePage(n, nodes, windowFrame);
         });
}

// The share of the window a picture must cover to be what the window shows.
constexpr double kPictureShare = 0.4;

// Whether the window shows its document as a picture: it holds nothing made to carry a document's
// text (a text area or a page, empty or not), and a good part of it is taken by something with no
// text and nothing inside (an image, a canvas, a drawing area) on which the pages are drawn.
// Such a program shows its text to nobody, whatever its status bar and tool bars say.
bool drawnAsPicture(const std::vector<AXNode>& nodes, const std::optional<Frame>& windowFrame) {
  const auto carriesText = [](const AXNode& n) { return n.role == Role::textArea || n.role == Role::webArea; };
  if (!windowFrame || std::any_of(nodes.begin(), nodes.end(), carriesText)) return false;
  const double window = (*windowFrame)[2] * (*windowFrame)[3];
  return std::any_of(nodes.begin() + (nodes.empty() ? 0 : 1), nodes.end(), [&](const AXNode& n) {
    const bool blank = n.childCount == 0 && !n.text &&
                       (n.role == Role::image || n.role == Role::group || n.role == Role::unknown);
    return blank && n.frame && (*n.frame)[2] * (*n.frame)[3] >= kPictureShare * window;
  });
}

// Whether the window's document is a page a web engine draws: a page with an address, taking a
// good part of the window (an e-book chapter in a document viewer), not a pane beside the program's
// own view. A viewer's own document view (Atril's and Evince's pages) is a document with no address.
bool enginePageShown(const WalkResult& walk) {
  if (!walk.windowFrame || !walk.url) return false;
  const double window = (*walk.windowFrame)[2] * (*walk.windowFrame)[3];
  return std::any_of(walk.nodes.begin(), walk.nodes.end(), [&](const AXNode& n) {
    return n.role == Role::webArea && n.frame && (*n.frame)[2] * (*n.frame)[3] >= kPictureShare * window;
  });
}

// Refines the capture's profile by the document `walk` shows: true when the walk must be taken
// again, by the rules of the profile it refined to.
bool refinedBy(ProfileChoice& choice, const WalkResult& walk) {
  const TreeRules walkedBy = choice.profile().tree;
  return choice.refine(walk.url, enginePageShown(walk)) && !(choice.profile().tree == walkedBy);
}

// A window whose walk shows nothing at all but its title shows its text to nobody either.
bool showsNothingInside(const std::vector<AXNode>& nodes) { return nodes.size() == 1; }

// Why a program of no known kind has nothing to read, when the part of its window its document is
// in shows no text: what else the window holds is its furniture. None when it shows text.
std::optional<CaptureError> whyNoDocumentText(const WalkResult& walk, const ProfileChoice& choice,
                                              const std::string& name) {
  if (choice.ofKnownKind() || !choice.profile().documentIsTheLargestArea) return std::nullopt;
  if (behindDialog(walk.nodes, walk.windowFrame)) return std::nullopt;
  switch (DocumentArea::shown(walk.nodes)) {
    case DocumentArea::Shown::none: return CaptureError::showsNoText(name);
    case DocumentArea::Shown::empty: return CaptureError::nothingReadable(name, false);
    case DocumentArea::Shown::text: return std::nullopt;
  }
  return std::nullopt;
}

// What a walk that kept no text says: a program too slow to answer, a walk that cut the page
// before any text (which tells nothing of the page, not that it is empty), a page with nothing
// to read, maybe behind a dialog, or a window that shows no text at all.
CaptureError whyNothingWasRead(const std::string& name, const WalkResult& walk, bool cutByTime, bool slow) {
  // A program already slow before its walk, cut by time before any text, is slow, not its page.
  if (walk.unanswered || (slow && cutByTime)) return CaptureError::slowToAnswer(name);
  // A cut at the walk's depth or node limit is why, whatever else was slow: the walk came to its end.
  if (walk.truncatedReason == "maxDepth") return CaptureError::cutTooDeep(name);
  if (walk.truncatedReason == "maxNodes") return CaptureError::cutTooLong(name);
  if (walk.slowAnswers > 0) return CaptureError::slowToAnswer(name);
  if (cutByTime) return CaptureError::outOfTime(name);
  const bool dialog = behindDialog(walk.nodes, walk.windowFrame);
  if (!dialog && showsNothingInside(walk.nodes)) return CaptureError::showsAnEmptyWindow(name);
  if (!dialog && drawnAsPicture(walk.nodes, walk.windowFrame)) return CaptureError::showsNoText(name);
  return CaptureError::nothingReadable(name, dialog);
}

// Why the search of the front program's windows gave none to read: the program was too slow to
// answer, which of its windows is in front cannot be told, or it shows none. None when it gave one.
std::optional<CaptureError> whyNoWindowToRead(const FrontWindow::Found& found, const std::string& name) {
  if (found.slow) return CaptureError::slowToAnswer(name);
  if (found.absent) return CaptureError::showsNoText(name);
  if (found.unsure) return CaptureError::unsureWindow(name);
  if (!found.window) return CaptureError::noWindow(name);
  return std::nullopt;
}

// A request that failed for another reason than the attribute having no value.
bool unanswered(const ax::Result<ax::Value>& r) {
  return !r && r.error != ax::Error::noValue && r.error != ax::Error::unsupported;
}

bool onDocumentPage(const WalkResult& walk) { return walk.url && documentEditor::isDocumentAddress(*walk.url); }

// Whether a walk shows enough web content to stop waiting for more: `enough` characters of it,
// or when one is enough, any text in every page there is.
bool webContentShown(const WalkResult& walk, std::int64_t enough) {
  if (enough > 1) return Capturer::webChars(walk.nodes) >= enough;
  return !hasWebArea(walk.nodes) || Capturer::webChars(walk.nodes) > 0;
}

// An Electron program whose accessibility was just switched on shows its page in pieces.
constexpr std::int64_t kNewlyEnabledText = 300;

// Characters of the page's text with and without a place on screen. Gecko tells where its text is
// only a moment after it is first asked: until then its runs have no frames, so a paragraph cannot
// be told from the link inside it and nothing counts as on screen.
struct Placement {
  std::int64_t placed = 0;
  std::int64_t unplaced = 0;
  // More than a tenth of the text is still without a place.
  bool unsettled() const { return unplaced * 10 > placed + unplaced; }
};

Placement webTextPlacement(const WalkResult& walk) {
  Placement p;
  forEachInWebAreas(walk.nodes, [&](std::size_t, const AXNode& n) {
    if (n.text) (n.frame ? p.placed : p.unplaced) += text::graphemeCount(*n.text);
  });
  return p;
}

// Gecko gives a paragraph its links a moment before the paragraph's own text: until then the
// paragraph's text is shorter than its children (each link stands in it as one character), and a
// walk reads only the links' words. Whether some element of a page is still so, asked of the
// elements whose walked children are links only (at most `kMaxPendingAsks` of them).
bool textStillPending(const WalkResult& walk) {
  constexpr int kMaxPendingAsks = 64;
  std::vector<std::int64_t> links(walk.nodes.size(), 0);
  std::vector<bool> other(walk.nodes.size(), false);
  forEachInWebAreas(walk.nodes, [&](std::size_t, const AXNode& n) {
    if (!n.parent) return;
    const auto p = static_cast<std::size_t>(*n.parent);
    if (n.role == Role::link) {
      ++links[p];
    } else {
      other[p] = true;
    }
  });
  int asked = 0;
  for (std::size_t i = 0; i < walk.nodes.size() && i < walk.elements.size() && asked < kMaxPendingAsks; ++i) {
    const AXNode& n = walk.nodes[i];
    if (other[i] || links[i] == 0 || links[i] != n.childCount) continue;
    ++asked;
    const auto count = walk.elements[i].attribute(ax::attr::numberOfCharacters);
    const double* chars = count ? count.value.as<double>() : nullptr;
    if (chars && *chars < static_cast<double>(n.childCount)) return true;
  }
  return false;
}

// Chromium hands a page's tree to the accessibility bus once the page has finished loading: until
// then its document is empty, and a page whose last image never arrives stays empty for good. The
// document that holds the focus, asked to take it, hands its tree over at once. Only a document
// that already has the focus is asked, so the reader's focus never moves. Whether one was asked.
bool wakeEmptyDocument(const WalkResult& walk) {
  for (std::size_t i = 0; i < walk.nodes.size() && i < walk.elements.size(); ++i) {
    const AXNode& n = walk.nodes[i];
    if (n.role != Role::webArea || n.childCount != 0) continue;
    const auto focused = walk.elements[i].attribute(ax::attr::focused);
    const bool* has = focused ? focused.value.as<bool>() : nullptr;
    if (has && *has) return walk.elements[i].setAttribute(ax::attr::focused, true) == ax::Error::success;
  }
  return false;
}

// Whether a page of the walk says it is still loading (its browser fills its tree in as the page
// comes: read now, a headline or a footer would be read as the page). The pages a window shows
// are few; a question each.
bool pageBusy(const WalkResult& walk) {
  constexpr int kMaxBusyAsks = 4;
  int asked = 0;
  for (std::size_t i = 0; i < walk.nodes.size() && i < walk.elements.size() && asked < kMaxBusyAsks; ++i) {
    if (walk.nodes[i].role != Role::webArea) continue;
    ++asked;
    if (LoadingDocument::busy(walk.elements[i])) return true;
  }
  return false;
}

// The page's selection in the cleaned text, and its words; none for a single word (a double click
// on it), which is no place to start from.
struct PlacedSelection {
  text::GraphemeRange range;
  std::string words;
};

std::optional<PlacedSelection> placedSelection(const PageSelection::Found& found, const CleanResult& clean,
                                               const std::vector<AXNode>& nodes, bool pdfText) {
  const auto range = PageSelection::inClean(found, clean, nodes, pdfText);
  if (!range) return std::nullopt;
  const text::GraphemeMap map(clean.text);
  const auto from = static_cast<std::size_t>(map.utf8Offset(range->start));
  const auto to = static_cast<std::size_t>(map.utf8Offset(range->end));
  auto words = Selection::meaningful(clean.text.substr(from, to - from));
  if (!words) return std::nullopt;
  return PlacedSelection{*range, std::move(*words)};
}

// What of the page's own selection is read, and where it lies in the cleaned text: its words where
// the text holds them; the selection by itself where nothing of it is in the page's text (the
// menu, the footer); nothing where it is only partly there, or a single word.
std::pair<std::optional<std::string>, std::optional<text::GraphemeRange>> pageSelectionToRead(
    const PageSelection::Found& found, const CleanResult& clean, const std::vector<AXNode>& nodes, bool pdfText) {
  if (auto placed = placedSelection(found, clean, nodes, pdfText)) return {std::move(placed->words), placed->range};
  if (!PageSelection::inClean(found, clean, nodes, pdfText)) {
    return {Selection::meaningful(PageSelection::rawText(found, nodes)), std::nullopt};
  }
  return {std::nullopt, std::nullopt};
}

// Whether the read will start elsewhere than at the first paragraph on screen whatever covers it:
// at the selection found in the page (unless the read is "read from here"), or at a click of a
// moment ago on text of the page.
bool startDecidedElsewhere(const CleanResult& clean, const WalkResult& walk, pid_t pid,
                           const std::optional<std::string>& selected,
                           const std::optional<PageSelection::Found>& inPage, const StartHint& hint,
                           bool pdfText) {
  if (hint.selectionCounts && selected && !selected->empty() && Selection::locate(*selected, clean.text)) return true;
  if (hint.selectionCounts && inPage && placedSelection(*inPage, clean, walk.nodes, pdfText)) return true;
  return hint.clicked && hint.clickedPid == pid && ClickTracker::decidesStart(*hint.clicked, walk.elements, clean);
}

}  // namespace

std::shared_ptr<Capturer> Capturer::make(std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Workspace> workspace,
                                         std::shared_ptr<platform::Events> events) {
  return std::make_shared<Capturer>(Token{}, std::move(ax), std::move(workspace), std::move(events));
}

Capturer::Capturer(Token, std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Workspace> workspace,
                   std::shared_ptr<platform::Events> events)
    : ax_(std::move(ax)),
      workspace_(std::move(workspace)),
      events_(std::move(events)),
      queue_(dispatch::makeQueue("orvak.capture")),
      kept_(ax_) {
  ax_->systemWide().setMessagingTimeout(kProcessTimeout);
  if (events_) events_->keepScrollTime();
}

void Capturer::capture(std::uint64_t handlerTime, Done done, Waiting waiting, StartHint hint) {
  capturesAsked_.fetch_add(1);
  queue_->async([self = shared_from_this(), handlerTime, done = std::move(done), waiting = std::move(waiting),
                 hint = std::move(hint)]() mutable {
    CaptureOutcome outcome = self->runOnceStarted(handlerTime, waiting, hint);
    // What the read was of: after it, its program's changes are heard and its walk kept.
    struct Read {
      pid_t pid;
      std::uint64_t launchedAt;
      bool isPrivate;
    };
    std::optional<Read> followed;
    if (const auto* read = std::get_if<Capture>(&outcome); read != nullptr && self->keepWalk.load()) {
      followed = Read{read->pid, read->launchedAt, read->isPrivate};
    }
    // Let go of the capturer before the caller hears of the outcome: a caller that then drops
    // its own reference (a command that returns and exits) must be the one to end it, on its
    // thread, rather than this queue at some moment during the process's exit, while the
    // exit handlers tear down what the capturer's X connection still needs.
    auto keeper = followed ? self : nullptr;
    self.reset();
    dispatch::main().async([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    // Off the read's way: its answer is already on its way.
    if (keeper) {
      keeper->readOnce_ = true;
      keeper->followAfterRead(followed->pid, followed->launchedAt, followed->isPrivate);
    }
  });
}

Capturer::~Capturer() {
  if (activations_) workspace_->removeActivationObserver(*activations_);
}

void Capturer::prepare() {
  std::weak_ptr<Capturer> weak = weak_from_this();
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    const std::uint64_t began = Clock::now();
    if (!self->ax_->isProcessTrusted()) return;
    const auto described = self->workspace_->runningApplications().size();
    if (const auto front = self->workspace_->frontmostApplication()) self->readyFor(*front);
    Log::write("capture: ready in " + Log::whole(Clock::ms(began)) + " ms, " + std::to_string(described) +
               " programs with a window described");
  });
  if (activations_) return;
  activations_ = workspace_->addActivationObserver([weak, queue = queue_](const platform::RunningApplication& app) {
    queue->async([weak, app] {
      if (auto self = weak.lock()) self->readyFor(app);
    });
  });
}

void Capturer::readyFor(const platform::RunningApplication& app) {
  if (app.pid == workspace_->ownPid() || Privacy::neverRead(app.bundleId, app.name)) return;
  const ax::Element application = ax_->application(app.pid);
  if (!application.pid()) return;
  programFactsOf(app, application);
  // Until the first read there is no program read last to keep current: the one in front is kept
  // so instead, walked once it holds still, and the first tap finds its walk ready.
  if (keepWalk.load() && !readOnce_) followAfterRead(app.pid, app.launchedAt, false);
}

void Capturer::firstTap(double lapseSeconds) {
  if (!keepWalk.load()) return;
  const std::uint64_t asked = capturesAsked_.load();
  std::weak_ptr<Capturer> weak = weak_from_this();
  queue_->async([weak] {
    if (auto self = weak.lock()) {
      self->run(Clock::now(), {}, {}, true);
      self->keepWhatWasWalked();
    }
  });
  queue_->asyncAfter(lapseSeconds, [weak, asked] {
    auto self = weak.lock();
    if (!self || self->capturesAsked_.load() != asked) return;
    // No second tap: what the first one walked goes, with the watch on its program, unless it is
    // the program read last.
    if (self->kept_.followed() != self->lastReadPid_) self->kept_.drop();
  });
}

void Capturer::keepWhatWasWalked() {
  if (toKeep_) kept_.keep(std::move(*toKeep_));
  toKeep_.reset();
}

void Capturer::followAfterRead(pid_t pid, std::uint64_t launchedAt, bool isPrivate) {
  keepWhatWasWalked();
  lastReadPid_ = pid;
  rewalks_ = 0;
  if (isPrivate) {
    kept_.drop();
    return;
  }
  if (kept_.following(pid, launchedAt)) return;
  // Walked before anything was heard of its program: walked again once it is.
  if (kept_.follow(pid, launchedAt, changeHeard())) heardChange();
}

std::function<void()> Capturer::changeHeard() {
  // Called on the watch's thread, for each of a burst of changes (a scroll can make hundreds):
  // one task at a time goes to the queue, where everything else happens.
  return [weak = weak_from_this(), queue = queue_, pending = std::make_shared<std::atomic<bool>>(false)] {
    if (pending->exchange(true)) return;
    queue->async([weak, pending] {
      pending->store(false);
      if (auto self = weak.lock()) self->heardChange();
    });
  };
}

bool Capturer::wheelTurning() const {
  const auto wheel = events_ ? events_->lastScroll() : std::nullopt;
  return wheel && Clock::ms(*wheel) / 1000 < kQuietBeforeRewalk;
}

void Capturer::heardChange() {
  lastChange_ = Clock::now();
  // A page that changes as it scrolls tells of every picture and line it fills in: once the kept
  // walk is stale, none of that is worth waking for until the wheel stops.
  if (wheelTurning()) kept_.letGo();
  if (settling_) return;
  settling_ = true;
  queue_->asyncAfter(kQuietBeforeRewalk, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->settle();
  });
}

void Capturer::settle() {
  const auto again = [this](double after) {
    // A wait that rounds to no time at all would look again at the same instant, and again.
    queue_->asyncAfter(std::max(after, 0.001), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->settle();
    });
  };
  // Quiet is a spell with neither a change told nor the wheel turned: a page that changes as it is
  // scrolled (pictures and advertisements filled in near the view) is looked at once it stops.
  const auto wheel = events_ ? events_->lastScroll() : std::nullopt;
  const double quiet = std::min(Clock::ms(lastChange_), wheel ? Clock::ms(*wheel) : Clock::ms(lastChange_)) / 1000;
  const double needed = quietBeforeRewalk(rewalks_);
  if (quiet < needed) {
    again(needed - quiet);
    return;
  }
  settling_ = false;
  // Only the program read last is kept current, and only while it is in front.
  if (!keepWalk.load() || kept_.followed() == 0 || kept_.followed() != lastReadPid_) return;
  // Nothing it told since (a window brought back, a caret moved) makes the kept walk stale.
  if (kept_.current()) return;
  const auto front = workspace_->frontmostApplication();
  if (!front || front->pid != kept_.followed()) return;
  // Let go while the wheel turned: heard again now the wheel has stopped, and walked once the page
  // has been quiet a spell since (what the scroll brought near the view may still be filling in).
  if (!kept_.hearing()) {
    if (!kept_.resume(changeHeard())) return;
    lastChange_ = Clock::now();
    settling_ = true;
    again(kQuietBeforeRewalk);
    return;
  }
  // Scrolling tells the service nothing, and Gecko adds the odd element as a page scrolls: a walk
  // while the page still moves is wasted (its places are wrong by the next look). Its probes are
  // looked at a quiet spell apart, and the page walked once they hold still.
  if (auto places = kept_.places(); places && places != lastPlaces_) {
    lastPlaces_ = std::move(places);
    // A page that never holds still (something on it moves on its own) is walked at the tap.
    if (++stillLooks_ > kMaxStillLooks) {
      lastPlaces_.reset();
      stillLooks_ = 0;
      return;
    }
    settling_ = true;
    again(kQuietBeforeRewalk);
    return;
  }
  lastPlaces_.reset();
  stillLooks_ = 0;
  ++rewalks_;
  run(Clock::now(), {}, {}, true);
  keepWhatWasWalked();
}

double Capturer::quietBeforeRewalk(int rewalks) {
  return std::min(kQuietBeforeRewalk * std::pow(2.0, std::min(rewalks, 16)), kMaxQuietBeforeRewalk);
}

std::int64_t Capturer::webChars(const std::vector<AXNode>& nodes) {
  std::int64_t chars = 0;
  forEachInWebAreas(nodes, [&](std::size_t, const AXNode& n) {
    if (n.text) chars += text::graphemeCount(*n.text);
  });
  return chars;
}

std::string Capturer::docsState(const std::vector<AXNode>& nodes) {
  for (const AXNode& n : nodes) {
    if (n.role == Role::textArea && n.title == kDocumentArea && n.text && *n.text != kDocumentArea &&
        text::graphemeCount(*n.text) >= 40) {
      return "ready";
    }
  }
  const auto log = brailleLog(nodes);
  if (!log.empty() && log.back() == kBrailleEnabled) return "brailleOnButEmpty";
  return "off";
}

std::vector<std::string> Capturer::brailleLog(const std::vector<AXNode>& nodes) {
  std::vector<std::string> log;
  for (const AXNode& n : nodes) {
    if (n.text && n.text->starts_with(kBraillePrefix)) log.push_back(*n.text);
  }
  return log;
}

std::optional<std::string> Capturer::selectedText(const ax::Element& application) const {
  const auto focused = application.attribute(ax::attr::focusedUIElement);
  if (!focused) return std::nullopt;
  const ax::Element* element = focused.value.as<ax::Element>();
  if (!element || !*element) return std::nullopt;
  const auto role = element->attribute(ax::attr::role);
  const auto subrole = element->attribute(ax::attr::subrole);
  // A password field's selection is never read, not even to be thrown away; nor is the selection
  // of a field that did not answer what kind it is (a time-out can hide a password field).
  if (unanswered(role) || unanswered(subrole)) return std::nullopt;
  const Role* known = role ? role.value.as<Role>() : nullptr;
  const Subrole* subroleKnown = subrole ? subrole.value.as<Subrole>() : nullptr;
  if (AXWalker::isSecure(known ? *known : Role::unknown, subroleKnown ? std::optional(*subroleKnown) : std::nullopt)) {
    return std::nullopt;
  }
  // Read like every other text from the application, so it arrives as valid UTF-8.
  return Selection::meaningful(AXWalker::string(*element, ax::attr::selectedText));
}

std::optional<std::string> Capturer::selectionIn(const WalkResult& walk) {
  const auto& [node, range] = *walk.selection;
  const auto& text = walk.nodes[static_cast<std::size_t>(node)].text;
  if (!text) return std::nullopt;
  const icu::UnicodeString units = text::toUtf16(*text);
  if (range.location + range.length > units.length()) return std::nullopt;
  return Selection::meaningful(text::toUtf8(units, static_cast<std::int32_t>(range.location),
                                            static_cast<std::int32_t>(range.location + range.length)));
}

std::string Capturer::prepareDocument(pid_t pid, const ax::Element& window, WalkResult& walk, int& attempts,
                                     const TreeRules& tree) {
  // The chord must not merge with keys the user is still holding from the hotkey.
  const std::uint64_t waitStart = Clock::now();
  while (!events_->modifierFlags().empty() && Clock::ms(waitStart) < kKeyReleaseLimitMs) {
    dispatch::blockFor(kKeyReleasePoll);
  }
  const double waitedMs = Clock::ms(waitStart);

  // Control+Alt+H: the editor's braille switch on Linux (the Super key is the desktop's own).
  const platform::Modifiers chord{platform::Modifiers::control, platform::Modifiers::alt};
  const std::vector<std::string> recorded = brailleLog(walk.nodes);
  events_->postKeyChord(pid, kBrailleKeyCode, chord);
  int chords = 1;
  std::string state = "off";
  for (int tries = 0; tries < kMaxDocumentTries; ++tries) {
    dispatch::blockFor(kDocumentTryDelay);
    if (budget_ && budget_->spent()) {
      state = "out of time";
      break;
    }
    walk = AXWalker::walk(window, withinBudget({}), tree);
    ++attempts;
    if (!onDocumentPage(walk)) {
      state = "left-doc";
      break;
    }
    state = docsState(walk.nodes);
    if (state != "off") break;
    // The chord toggles: when it switched braille mode off (it was on already), switch it back.
    const std::vector<std::string> log = brailleLog(walk.nodes);
    if (chords == 1 && log != recorded && !log.empty() && log.back() == kBrailleDisabled) {
      events_->postKeyChord(pid, kBrailleKeyCode, chord);
      chords = 2;
    }
  }
  std::string summary = chords == 2 ? "Ctrl+Alt+H ×2" : "Ctrl+Alt+H";
  summary += " → " + state;
  if (waitedMs >= 20) {
    summary += " (waited " + Log::whole(waitedMs) + " ms for key release)";
  }
  return summary;
}

namespace {

// Whether the program ended under the walk: its process is gone (a window the user closed leaves
// its program running), and it has left the accessibility bus with it (a workspace that cannot
// tell which processes run calls none running).
bool endedUnderWalk(const platform::RunningApplication& front, platform::Workspace& workspace, ax::System& ax) {
  return !workspace.isRunning(front.pid, front.launchedAt) && !ax.application(front.pid).pid();
}

// What names a program across its starts: a program that ended under a walk is known again when
// it is started anew.
std::string programKey(const platform::RunningApplication& app) {
  return app.bundleId.value_or(app.executable.value_or(app.name.value_or("")));
}

// Character for character: the walk's offsets, and so the band's, still name the same characters.
void joinWrappedRows(WalkResult& walk) {
  for (AXNode& node : walk.nodes) {
    if (node.role == Role::textArea && node.text) node.text = WrappedRows::join(*node.text);
  }
}

// A file or mail filled to a fixed width gives its lines in whichever text holds them (a text view's
// text area, a mail's preformatted block).
void joinFilledLines(WalkResult& walk) {
  for (AXNode& node : walk.nodes) {
    if (node.text && node.text->find('\n') != std::string::npos) node.text = WrappedRows::joinProse(*node.text);
  }
}

// What the profile changes in a walk before it is cleaned: rows the program or the author wrapped
// by hand are joined, and footnotes are put after their calls.
// The reader of the text after an element in its document's flow, by the program's own account.
DocumentMore::FlowOf flowBy(const ReadingProfile& profile) {
  return [tree = profile.tree](const ax::Element& element) -> std::optional<ax::Element> {
    const auto next = element.readBy(tree).attribute(ax::attr::flowsTo);
    const auto* e = next ? next.value.as<ax::Element>() : nullptr;
    if (e && *e) return *e;
    return std::nullopt;
  };
}

void shapeForProfile(WalkResult& walk, const ReadingProfile& profile) {
  if (profile.rowsAreHardWrapped) joinWrappedRows(walk);
  if (profile.linesMayBeFilled) joinFilledLines(walk);
  if (profile.footnotesFollowTheirCall) DocumentNotes::order(walk, {});
  if (profile.cutTextsEndAtWraps && profile.textsNameTheirFlow) CutRests::follow(walk, flowBy(profile));
}

// A web page's answer at a point comes after the program's own guess (point_answer.h).
CoveredStart::HitTest hitTestOn(const ax::Element& window, bool settles, AnswerPace& pace) {
  return [&window, settles, &pace](const std::vector<ax::Point>& points, const PointAnswer::Known& known) {
    std::vector<PointAnswer::Ask> asks;
    for (const ax::Point p : points) {
      asks.emplace_back([&window, &pace, p]() -> std::optional<ax::Element> {
        const std::uint64_t asked = Clock::now();
        auto answered = window.elementAtPosition(p.x, p.y);
        const double took = Clock::ms(asked);
        pace.heard(took / 1000);
        if (answered.error == ax::Error::cannotComplete) {
          Log::write("start: the element at a paragraph's first line went unanswered within " + Log::whole(took) +
                     " ms; the paragraph taken as uncovered");
        }
        if (!answered || !answered.value) return std::nullopt;
        return answered.value;
      });
    }
    if (settles) return PointAnswer::settled(asks, pace, known);
    PointAnswer::Settled once;
    for (const auto& ask : asks) once.answers.push_back(ask());
    return once;
  };
}

// What a walk's limits cut, for the log: the whole walk at its time budget, or one question at its
// own limit (what lies below the element asked is left out), or the window's first answer.
void logWalkCut(const WalkResult& walk, double budgetMs, double askSeconds) {
  const std::string nodes = std::to_string(walk.nodes.size()) + " nodes";
  if (walk.unanswered) {
    Log::write("walk: the window answered nothing within " + Log::whole(askSeconds * 1000) + " ms");
  } else if (walk.truncatedReason == "timeBudget" && walk.ms < budgetMs) {
    Log::write("walk: a question went unanswered within its " + Log::whole(askSeconds * 1000) + " ms after " + nodes +
               " (" + Log::whole(walk.ms) + " ms); what lies below the element asked is left out");
  } else if (walk.truncatedReason == "timeBudget") {
    Log::write("walk: cut at its time budget of " + Log::whole(budgetMs) + " ms after " + nodes);
  }
}

// What the walk took of the window, and where it was cut.
void takeWalk(Capture& c, const WalkResult& walk) {
  c.windowTitle = walk.windowTitle;
  c.url = walk.url;
  c.rawChars = walk.rawChars();
  c.nodes = static_cast<std::int64_t>(walk.nodes.size());
  if (walk.truncatedReason == "maxNodes") c.cutAtNodes = c.nodes;
  c.cutByTime = walk.truncatedReason == "timeBudget";
  c.cutByDepth = walk.truncatedReason == "maxDepth";
  c.cutByCycle = walk.truncatedReason == "cycle";
  if (walk.truncatedReason == "maxText") {
    std::int64_t bytes = 0;
    for (const AXNode& n : walk.nodes) bytes += n.text ? static_cast<std::int64_t>(n.text->size()) : 0;
    c.cutAtTextBytes = bytes;
  }
  c.elements = walk.elements;
  c.nodeTexts.reserve(walk.nodes.size());
  for (const AXNode& n : walk.nodes) c.nodeTexts.push_back(n.text);
  c.windowFrame = walk.windowFrame;
  c.documentView = DocumentView::holding(c.clean.spans, walk.nodes);
  c.isPrivate = Privacy::isPrivateWindow(walk.windowTitle, walk.nodes);
  c.partFollows = c.profile->readsPagesFromView && LaidOutPages::partFollows(walk);
  if (c.profile->drawsPagesNearView) {
    std::int64_t last = -1;
    for (const TextSpan& span : c.clean.spans) last = std::max<std::int64_t>(last, span.node);
    c.nextPage = DrawnPages::firstUndrawnAfter(walk.nodes, last);
  }
}

// A spreadsheet whose sheet shows no cell text is read as the cell its formula bar shows, never as
// the sheet's name or its tab's; where that cell is empty too, a program that never tells its cells
// shows no text to read, and one that does shows an empty sheet: nothing readable.
std::optional<CaptureError> readCurrentCell(Capture& c, const WalkResult& walk) {
  const ReadingProfile& profile = *c.profile;
  if (!profile.currentCellInFormulaBar || (profile.exposesDocumentText && SheetCell::showsCellText(walk.nodes))) {
    return std::nullopt;
  }
  const auto cell = SheetCell::current(walk.nodes);
  if (auto read = cell ? SheetCell::read(*cell) : std::nullopt) {
    c.clean = std::move(*read);
    return std::nullopt;
  }
  if (!profile.exposesDocumentText) return CaptureError::noDocumentText(c.appName);
  return CaptureError::nothingReadable(c.appName, false);
}

// Brings an element into view; one that cannot scroll itself there is followed by the view when the
// caret is put at its start.
void bringIntoView(const std::optional<ax::Element>& element) {
  if (!element || element->performAction(ax::action::scrollToVisible) == ax::Error::success) return;
  element->setAttribute(ax::attr::selectedTextRange, ax::Range{0, 0});
}

// When the questions of the places of a page's lines end.
std::uint64_t askingDeadline() {
  return Clock::now() + static_cast<std::uint64_t>(PageColumns::kAskSeconds * 1e9);
}

// Cleans the walk. A selection or a click that decides the start spares the covered-start
// questions; `spared` says whether they were spared.
CleanResult cleanWalk(const WalkResult& walk, const ax::Element& window, const ReadingProfile& profile, pid_t pid,
                      const std::optional<std::string>& selected,
                      const std::optional<PageSelection::Found>& inPage, const StartHint& hint, bool& spared,
                      AnswerPace& pace) {
  const auto decided = [&](const CleanResult& r) {
    spared = startDecidedElsewhere(r, walk, pid, selected, inPage, hint, profile.pdfText);
    return spared;
  };
  const auto ordered = profile.pdfText ? PageColumns::inReadingOrder(walk, askingDeadline()) : std::nullopt;
  return CoveredStart::clean(ordered ? *ordered : walk.nodes, walk.elements, walk.windowFrame, profile, walk.url,
                             hitTestOn(window, profile.settlesPointAnswers, pace), decided);
}

// Where reading on past this capture begins, as its program shows its document: up to a gap in
// the document's flow, a footnote held back for the paragraph that calls it, and the view's foot
// in a program of no known kind that may show only the part in view.
void holdForReadingOn(Capture& c, const WalkResult& walk) {
  const SharedValue<ReadingProfile> held = c.profile;
  const ReadingProfile& profile = *held;
  if (profile.textsNameTheirFlow) DocumentMore::cutAtFlowGap(c, c.clean.start.offset, flowBy(profile));
  if (profile.footnotesFollowTheirCall && profile.showsPartOfDocument) DocumentNotes::hold(c, walk, c.clean.start.offset);
  if (!profile.showsPartOfDocument && profile.mayShowOnlyTheView) {
    c.runsPastView = DocumentMore::viewRunOnto(c.clean, walk.nodes);
  }
}

}  // namespace

bool Capturer::switchOnAccessibility(const platform::RunningApplication& front, const ax::Element& application) {
  // A process id the system handed to a new process after the old one quit is a new application:
  // it gets the first-time wait again.
  const auto known = enabledPids_.find(front.pid);
  const bool newlyEnabled = known == enabledPids_.end() || known->second != front.launchedAt;
  application.setAttribute(ax::attr::manualAccessibility, true);
  enabledPids_[front.pid] = front.launchedAt;
  return newlyEnabled;
}

bool Capturer::waitForPageText(WalkResult& walk, int& attempts, const ax::Element& window, ProfileChoice& choice,
                               bool newlyEnabled, std::uint64_t walkStart, const LoadLimits& limits, bool ahead,
                               const Waiting& waiting, const AXWalker::WalkOptions& options) {
  // A page with no text yet is still loading: it is waited for up to a bound, then read as it is.
  // Too little text, or text without a place, is waited for a few walks only: some pages are
  // short, and some text a browser never places.
  bool woken = false;
  bool told = false;
  int recuts = 0;
  std::optional<std::int64_t> charsBefore;  // the page's text in the walk before
  int alike = 0;                            // walks in a row that found as much
  for (int extra = 0;; ++extra) {
    const bool inTime = Clock::ms(walkStart) < limits.pageMs;
    // The document shown decides what else is waited for (a browser showing a PDF): a walk that
    // found its address refines the profile, and the walks after it read by it.
    if (refinedBy(choice, walk)) {
      walk = AXWalker::walk(window, options, choice.profile().tree);
      ++attempts;
    }
    const SharedValue<ReadingProfile> held = choice.shared();
    const ReadingProfile& profile = *held;
    const std::int64_t enoughText = newlyEnabled ? kNewlyEnabledText : profile.enoughPageText;
    // A walk that ran out of time shows a page too large or a program too slow to walk whole:
    // walking it again for its text would only make the user wait as long once more. A PDF
    // viewer's walk cut where one request went unanswered is walked again, a few times: read as it
    // is, it would end at the page before the part left out, as if nothing came after it.
    const bool recut = profile.pdfText && profile.showsPartOfDocument &&
                       LaidOutPages::cutWhereUnanswered(walk, options.timeBudgetMs);
    if (walk.truncatedReason == "timeBudget" && !recut) return true;
    const bool documentInTime = Clock::ms(walkStart) < limits.documentMs;
    if (recut && (recuts >= kMaxRecuts || !documentInTime)) {
      Log::write("capture: the viewer left a request unanswered in each of " + std::to_string(recuts + 1) +
                 " walks; read as the last one shows it");
      return false;
    }
    const bool placing = profile.placesTextLate && extra < kMaxPlacementRewalks && webTextPlacement(walk).unsettled();
    // Text still being filled in is waited for as long as a loading page is.
    const bool filling = profile.placesTextLate && extra < kMaxWebRewalks && inTime && textStillPending(walk);
    // A viewer drawing the pages near its view is waited for as a loading page is: read before the
    // page after those in view holds its text, the last page read would end mid-sentence and its
    // running head be read, standing on one page alone.
    const bool drawingNow = walk.windowFrame && profile.drawsPagesNearView &&
                            DrawnPages::drawingNearView(walk.nodes, *walk.windowFrame);
    const bool drawing = inTime && drawingNow;
    // A document the program loads into a pane of its own after its window shows.
    const bool documentLoading =
        profile.loadingPane && LoadingDocument::stillLoading(walk, *profile.loadingPane);
    // A page its browser still loads is read once a few walks in a row find as much of its text:
    // its tree comes in pieces while it loads, and a page whose last picture never comes stays busy.
    const std::int64_t chars = webChars(walk.nodes);
    const bool busy = profile.waitsForPageText && pageBusy(walk);
    alike = charsBefore == chars ? alike + 1 : 1;
    charsBefore = chars;
    const bool arriving = busy && inTime && alike < kBusyPageAlikeWalks;
    // A window that showed a page and shows none is opening one anew: the browser takes the old
    // page out a moment before the new one comes.
    const bool pageAway = profile.waitsForPageText && !hasWebArea(walk.nodes) && showedAPage(window);
    if (profile.waitsForPageText && hasWebArea(walk.nodes)) showsAPage(window);
    const bool shown = (!profile.waitsForPageText || webContentShown(walk, enoughText)) && !pageAway;
    if (shown && !recut && !placing && !filling && !drawing && !documentLoading && !arriving) {
      if (!drawingNow) return true;
      Log::write("capture: the viewer was still drawing the pages near its view after " +
                 Log::whole(Clock::ms(walkStart)) + " ms, the wait's limit; read as it is");
      return false;
    }
    const bool pageLoading = profile.waitsForPageText && ((hasWebArea(walk.nodes) && chars == 0) || busy || pageAway);
    const bool loading = pageLoading || documentLoading;
    if (ahead && loading) return false;
    if (extra >= kMaxWebRewalks && !recut && !(documentLoading && documentInTime) &&
        !((pageLoading || drawing) && inTime)) {
      if (loading) {
        Log::write("capture: the document was still loading after " + Log::whole(Clock::ms(walkStart)) +
                   " ms, the wait's limit; read as it is");
      }
      return false;
    }
    if (!woken && profile.waitsForPageText) woken = wakeEmptyDocument(walk);
    // A page empty on its first walk is often only a moment from its text; empty on the next
    // too, it is loading, and the user hears nothing until it has loaded.
    if (loading && extra >= 1 && !told && waiting) {
      told = true;
      dispatch::main().async(waiting);
    }
    if (recut) ++recuts;
    if (budget_) budget_->heard(walk);
    if (budget_ && budget_->spent()) {
      Log::write("capture: the read's time ran out after " + std::to_string(attempts) +
                 " walks; read as the last one shows it");
      return false;
    }
    dispatch::blockFor(kWebRewalkDelay);
    walk = AXWalker::walk(window, withinBudget(options), profile.tree);
    ++attempts;
  }
}

void Capturer::showsAPage(const ax::Element& window) {
  if (showedAPage(window)) return;
  if (pageWindows_.size() >= kMaxPageWindows) pageWindows_.erase(pageWindows_.begin());
  pageWindows_.push_back(window);
}

bool Capturer::showedAPage(const ax::Element& window) const {
  return std::find(pageWindows_.begin(), pageWindows_.end(), window) != pageWindows_.end();
}

std::optional<KeptWalk::Stamp> Capturer::keepStamp(const platform::RunningApplication& front, bool ahead) {
  // The program followed is heard again before a read walks it, where its watch was let go while
  // the page scrolled: the read's walk (a scroll's check of what shows) is then kept.
  if (ahead || kept_.followed() == front.pid) return kept_.follow(front.pid, front.launchedAt, changeHeard());
  return kept_.stamp(front.pid, front.launchedAt);
}

AXWalker::WalkOptions Capturer::walkOptions(pid_t pid) const {
  AXWalker::WalkOptions options;
  const auto pace = paces_.find(pid);
  if (pace != paces_.end()) {
    options.timeBudgetMs = pace->second.stretch(AXWalker::timeBudgetMs / 1000, kMaxWalkSeconds) * 1000;
  }
  return options;
}

AXWalker::WalkOptions Capturer::withinBudget(AXWalker::WalkOptions own) const {
  return budget_ ? budget_->walk(own) : own;
}

Capturer::LoadLimits Capturer::loadLimits(pid_t pid) const {
  const auto pace = paces_.find(pid);
  if (pace == paces_.end()) return {};
  return {pace->second.stretch(kWebWaitLimitMs / 1000, kMaxLoadWaitSeconds) * 1000,
          pace->second.stretch(kDocumentWaitLimitSeconds, kMaxLoadWaitSeconds) * 1000};
}

FrontWindow::Found Capturer::findFrontWindow(const ax::Element& application, pid_t pid,
                                             const std::optional<platform::WindowInfo>& serverActive) {
  // A program already slow has until the point it must show text by; else the read's budget holds.
  const ax::RequestDeadline bound(budget_->questionsEndNs());
  const std::uint64_t asked = Clock::now();
  FrontWindow::Found found = FrontWindow::find(application, pid, serverActive);
  // Two questions at least: the windows, and the one with the focus.
  budget_->heard(Clock::ms(asked) / 1000 / 2);
  return found;
}

std::optional<PageSelection::Found> Capturer::searchPageSelection(const WalkResult& walk, AnswerPace& pace) {
  // A search cut by its limits is made once more, within the limits its own slow answers now give,
  // going on from the answers the first one heard.
  PageSelection::Answers answers;
  for (int tries = 1;; ++tries) {
    const PageSelection::Limits limits{pace.stretch(PageSelection::kBudgetSeconds, kMaxSelectionSeconds),
                                       pace.stretch(PageSelection::kAskTimeout, kMaxSelectionAskSeconds)};
    const std::uint64_t began = Clock::now();
    const PageSelection::Searched searched = PageSelection::search(walk, limits, answers);
    for (const double answer : searched.answerSeconds) pace.heard(answer);
    if (searched.found) return searched.found;
    const bool again = searched.cut && tries < kSelectionSearches;
    const double slowest = searched.answerSeconds.empty()
                               ? 0
                               : *std::max_element(searched.answerSeconds.begin(), searched.answerSeconds.end());
    Log::write("selection: none found in the page: " + std::string(PageSelection::describe(searched.ending)) + " (" +
               std::to_string(searched.asked) + " questions in " + Log::whole(Clock::ms(began)) + " ms, the slowest " +
               Log::whole(slowest * 1000) + " ms; " +
               Log::whole(limits.askSeconds * 1000) + " ms each and " + Log::whole(limits.budgetSeconds * 1000) +
               " ms in all allowed)" +
               (again                                                 ? "; searched again"
                : searched.ending == PageSelection::Ending::noneSelected ? ""
                                                                       : "; a selection the page shows may be missed"));
    if (!again) return std::nullopt;
  }
}

Capturer::PageWalk Capturer::walkPage(pid_t pid, const ax::Element& window, ProfileChoice& choice, bool newlyEnabled,
                                      std::uint64_t walkStart, bool ahead, const Waiting& waiting) {
  AXWalker::WalkOptions options = walkOptions(pid);
  // A long document's first part: the pages from the one in view on.
  if (choice.profile().readsPagesFromView) options.part = AXWalker::TextPart{kPartTextBytes, std::nullopt};
  PageWalk page{AXWalker::walk(window, withinBudget(options), choice.profile().tree), 1, true, std::nullopt};
  if (refinedBy(choice, page.walk)) {
    page.walk = AXWalker::walk(window, withinBudget(options), choice.profile().tree);
    ++page.attempts;
  }
  if (choice.profile().waitsForPageText || choice.profile().loadingPane) {
    page.settled = waitForPageText(page.walk, page.attempts, window, choice, newlyEnabled, walkStart, loadLimits(pid),
                                   ahead, waiting, options);
  }
  const ReadingProfile& profile = choice.profile();
  if (!ahead && profile.preparesOnlineDocuments && onDocumentPage(page.walk) && docsState(page.walk.nodes) == "off") {
    page.docsSetup = prepareDocument(pid, window, page.walk, page.attempts, profile.tree);
  }
  return page;
}

std::optional<std::string> Capturer::selectionToRead(const ax::Element& application, const WalkResult& walk,
                                                     const ReadingProfile& profile, pid_t pid,
                                                     std::optional<std::uint64_t>& takenAt) const {
  std::optional<std::string> selected = selectedText(application);
  if (selected) return inWindowText(*selected, walk, profile.pdfText) ? selected : std::nullopt;
  // Where the program places its selection wrongly, the text it selected is asked of it instead,
  // while it tells it has one: a terminal keeps the primary selection after a click took its
  // selection off the screen. A program that tells nothing of its selection has it asked always:
  // whether a press came since it was taken is the read's to judge.
  if (profile.selectionFromPrimary || profile.selectionUntold) {
    if (!walk.selection && !profile.selectionUntold) return std::nullopt;
    const auto held = workspace_->primarySelection(pid);
    if (!held) return std::nullopt;
    // A PDF viewer gives the printed lines, as it gives the page: hyphens at a line's end,
    // ligatures, footnote marks.
    selected = Selection::meaningful(profile.pdfText ? Cleaner::repairPdfText(held->text) : held->text);
    if (selected && !inWindowText(*selected, walk, profile.pdfText)) return std::nullopt;
    if (selected && held->heldForMs) {
      const auto ago = static_cast<std::uint64_t>(*held->heldForMs) * 1'000'000;
      const std::uint64_t now = Clock::now();
      takenAt = now > ago ? now - ago : 0;
    }
    return selected;
  }
  // The offsets told are into the walk's own text: it holds what they select.
  if (walk.selection) selected = selectionIn(walk);
  return selected;
}

std::variant<platform::RunningApplication, CaptureError> Capturer::frontToRead() const {
  if (!ax_->isProcessTrusted()) return CaptureError::notTrusted();
  const auto front = workspace_->frontmostApplication();
  if (!front) return workspace_->seesEveryWindow() ? CaptureError::noFrontApp() : CaptureError::unsureWindow({});
  if (front->pid == workspace_->ownPid() && !allowSelf.load()) return CaptureError::frontIsOrvak();
  if (Privacy::neverRead(front->bundleId, front->name)) return CaptureError::neverRead(front->name.value_or("App"));
  return *front;
}

AnswerPace& Capturer::paceOf(pid_t pid) {
  // Programs come and go: the paces of those gone are forgotten by the bunch.
  if (paces_.size() >= kMaxPaces && !paces_.contains(pid)) paces_.clear();
  return paces_[pid];
}

void Capturer::askAtPace(const AnswerPace& pace) {
  // A question that sets no limit of its own (what the program is, which window is in front, a
  // point's element, a caret) waits as long as this program's recent answers say it may need.
  ax_->systemWide().setMessagingTimeout(pace.stretch(kProcessTimeout, kMaxAskSeconds));
}

ProfileChoice Capturer::choiceFor(const platform::RunningApplication& front, const ax::Element& application,
                                      AnswerPace& pace) {
  askAtPace(pace);
  // Two questions of the program by themselves: how fast it answers now, before any limit is set.
  const std::uint64_t factsAsked = Clock::now();
  ProgramFacts facts = [&] {
    const ax::RequestDeadline bound(budget_->questionsEndNs());
    return programFactsOf(front, application);
  }();
  pace.heard(Clock::ms(factsAsked) / 1000 / 2);
  budget_->heard(Clock::ms(factsAsked) / 1000 / 2);
  askAtPace(pace);
  // A program that ended while it was walked before (its process since started again) is asked
  // only what every program answers safely.
  return ProfileChoice(std::move(facts), endedWhileWalked_.contains(programKey(front)));
}

std::optional<CaptureError> Capturer::afterWalk(const platform::RunningApplication& front, const WalkResult& walk,
                                                AnswerPace& pace) {
  logWalkCut(walk, walkOptions(front.pid).timeBudgetMs, ax_->systemWide().messagingTimeout());
  // The walk's own slow answers stretch the limits of what this read asks next, and of the next read.
  pace.heard(walk.slowestAnswerMs / 1000);
  askAtPace(pace);
  if (!endedUnderWalk(front, *workspace_, *ax_)) return std::nullopt;
  // A request it could not answer may have ended it, and will not be asked of it again.
  const std::string name = front.name.value_or("App");
  endedWhileWalked_.insert(programKey(front));
  Log::write("capture: " + name + " ended while it was walked; it is walked cautiously from now on");
  return CaptureError::closedWhileRead(name);
}

void Capturer::keepForNextRead(const Capture& c, const FrontWindow::Found& found, WalkResult& walk,
                               const KeptWalk::Stamp& stamp, KeptWalk::Texts walkedTexts, bool spared) {
  // Rows joined twice would not read as walked: such a walk is walked again, never mended.
  const SharedValue<ReadingProfile> profile = c.profile;
  const bool reshapes = !profile->rowsAreHardWrapped && !profile->linesMayBeFilled;
  toKeep_ = KeptWalk::Entry{
      .pid = c.pid,
      .launchedAt = c.launchedAt,
      .found = found,
      .walk = std::move(walk),
      .clean = spared ? std::nullopt : std::optional(c.clean),
      .atWalk = stamp,
      .texts = std::move(walkedTexts),
      .tree = profile->tree,
      .reshape = reshapes ? [profile](WalkResult& w) { shapeForProfile(w, *profile); }
                          : std::function<void(WalkResult&)>{},
      .relisted = {},
      .mends = 0,
  };
}

CaptureOutcome Capturer::runOnceStarted(std::uint64_t handlerTime, const Waiting& waiting, const StartHint& hint) {
  // The user hears once that the read waits, whether for the program or for its page.
  const auto told = std::make_shared<bool>(false);
  const Waiting once = waiting ? Waiting([waiting, told] {
    if (!std::exchange(*told, true)) waiting();
  })
                               : Waiting{};
  for (;;) {
    CaptureOutcome outcome = run(handlerTime, once, hint);
    const auto* why = std::get_if<CaptureError>(&outcome);
    if (!why || !runFront_) return outcome;
    const auto running = workspace_->secondsSinceLaunch(runFront_->pid, runFront_->launchedAt);
    if (!StartingProgram::waitsFor(*why, running, Clock::ms(handlerTime) / 1000)) {
      const CaptureError said = StartingProgram::said(*why, running);
      if (said.kind != why->kind) Log::write("capture: " + said.appName + " started " + Log::whole(*running) +
                                             " s ago and shows nothing yet; said to be still starting");
      return said;
    }
    if (once) dispatch::main().async(once);
    dispatch::blockFor(StartingProgram::kLookDelay);
  }
}

CaptureOutcome Capturer::run(std::uint64_t handlerTime, const Waiting& waiting, const StartHint& hint, bool ahead) {
  toKeep_.reset();
  runFront_.reset();
  // The capture waits behind the walk its double tap's first tap began on this queue, if any.
  std::vector<ReadStage> stages;
  readStages::ended(stages, "first tap's walk", handlerTime);
  // The program in front, when it may be read, and the profile it reads with.
  const auto toRead = frontToRead();
  if (const auto* refused = std::get_if<CaptureError>(&toRead)) return *refused;
  const platform::RunningApplication& front = std::get<platform::RunningApplication>(toRead);
  runFront_ = front;
  const std::string name = front.name.value_or("App");
  const ax::Element application = ax_->application(front.pid);
  readStages::ended(stages, "program lookup", handlerTime);
  AnswerPace& pace = paceOf(front.pid);
  // The questions and walks to come share one budget from the tap; none of them waits past it.
  budget_.emplace(handlerTime, kMaxCaptureSeconds);
  // A program slow of late must show its text in time from its first question on.
  if (const auto slowest = pace.slowest()) budget_->heard(*slowest);
  std::optional<ax::RequestDeadline> bounded;
  bounded.emplace(budget_->endNs());
  ProfileChoice choice = choiceFor(front, application, pace);
  if (!choice.profile().exposesDocumentText && !choice.profile().currentCellInFormulaBar) {
    return CaptureError::noDocumentText(name);
  }
  const bool newlyEnabled = choice.profile().asksForAccessibility && switchOnAccessibility(front, application);
  readStages::ended(stages, "profile", handlerTime);

  // Its window: the one the last read walked while that walk is current, else the one in front.
  const auto serverActive = workspace_->activeWindow();
  // The watch hears the program late on a busy machine, as the program answers late there.
  const double catchUp = pace.stretch(KeptWalk::kCatchUpSeconds, KeptWalk::kMaxCatchUpSeconds);
  const std::optional<KeptWalk::Entry> kept = keepWalk.load() ? kept_.reuse(front, serverActive, catchUp) : std::nullopt;
  readStages::ended(stages, "kept walk check", handlerTime);
  // A walk ahead of a page already kept has nothing to do but clean it when it was placed anew (the
  // reading order of a PDF viewer's lines asked again); its outcome goes nowhere.
  if (ahead && kept && kept->clean) return CaptureError::noWindow(name);
  const FrontWindow::Found found = kept ? kept->found : findFrontWindow(application, front.pid, serverActive);
  if (auto refused = whyNoWindowToRead(found, name)) {
    // The questions of a program already slow were cut where it had to show its text by.
    return budget_->slow() && budget_->questionsCut() ? CaptureError::slowToAnswer(name) : *std::move(refused);
  }
  const ax::Element& window = *found.window;
  readStages::ended(stages, "window lookup", handlerTime);

  // The walk, walked again while the page loads; a kept walk is used as it was kept, but for the
  // shaping its read gave it then.
  const std::uint64_t walkStart = Clock::now();
  // A walk is kept only when its program's changes were heard from before it began.
  const auto stamp = keepWalk.load() && !kept ? keepStamp(front, ahead) : std::nullopt;
  // Walked ahead without hearing its program's changes, nothing could be kept.
  if (ahead && !stamp && !kept) return CaptureError::noWindow(name);
  PageWalk page = kept ? PageWalk{kept->walk, 0, true, std::nullopt}
                       : walkPage(front.pid, window, choice, newlyEnabled, walkStart, ahead, waiting);
  WalkResult& walk = page.walk;
  budget_->heard(walk);
  const bool runSlow = budget_->slow();
  const bool slowBeforeText = runSlow && !budget_->textShown() && (walk.unanswered || walk.truncatedReason == "timeBudget");
  bounded.reset();
  budget_.reset();
  if (!kept) {
    if (auto ended = afterWalk(front, walk, pace)) return *std::move(ended);
  }
  // Nothing was walked to look for a selection in or to clean: said at once, within its time.
  if (slowBeforeText) return CaptureError::slowToAnswer(name);
  // A kept walk was read by the profile its read refined to; a walk taken now was refined as it went.
  choice.refine(walk.url, enginePageShown(walk));
  Log::write("profile: " + choice.describe());
  const ReadingProfile& profile = choice.profile();
  const double axWalkTotalMs = Clock::ms(walkStart);
  readStages::ended(stages, "walk", handlerTime);
  // What a change told of one text is judged against, once the kept walk is used again.
  KeptWalk::Texts walkedTexts = stamp ? KeptWalk::textsOf(walk) : KeptWalk::Texts{};
  if (!kept) shapeForProfile(walk, profile);
  if (auto none = whyNoDocumentText(walk, choice, name)) return *std::move(none);

  // The user's selection, and the page cleaned to what is worth reading, from where the read starts.
  const std::uint64_t cleanStart = Clock::now();
  std::optional<std::uint64_t> selectionTakenAt;
  std::optional<std::string> selected =
      ahead ? std::nullopt : selectionToRead(application, walk, profile, front.pid, selectionTakenAt);
  // A page's selection is told by the page alone, not by a focused element.
  std::optional<PageSelection::Found> inPage;
  if (!ahead && !selected && hasWebArea(walk.nodes)) inPage = searchPageSelection(walk, pace);
  bool spared = false;
  CleanResult clean = kept && kept->clean
                          ? *kept->clean
                          : cleanWalk(walk, window, profile, front.pid, selected, inPage, hint, spared, pace);
  std::optional<text::GraphemeRange> selectedRange;
  if (inPage) std::tie(selected, selectedRange) = pageSelectionToRead(*inPage, clean, walk.nodes, profile.pdfText);
  const std::uint64_t cleaned = Clock::now();

  // The capture, carrying the one profile everything after it reads by.
  Capture c;
  c.appName = name;
  c.bundleId = front.bundleId;
  c.program = choice.facts();
  c.profile = choice.shared();
  c.pid = front.pid;
  c.launchedAt = front.launchedAt;
  c.clean = std::move(clean);
  takeWalk(c, walk);
  c.axWalkMs = kept ? 0 : walk.ms;
  c.axWalkTotalMs = axWalkTotalMs;
  c.attempts = page.attempts;
  c.cleanMs = Clock::ms(cleanStart, cleaned);
  c.hotkeyToTextMs = Clock::ms(handlerTime, cleaned);
  c.docsSetup = std::move(page.docsSetup);
  c.window = window;
  c.serverWindow = found.serverNumber;
  c.selectedText = std::move(selected);
  c.selectedRange = selectedRange;
  c.selectionTakenAt = selectionTakenAt;
  c.answerPace = pace;
  c.askedAt = handlerTime;
  holdForReadingOn(c, walk);

  if (auto noCell = readCurrentCell(c, walk)) return *std::move(noCell);
  if (saveDumps.load() && !c.isPrivate && !ahead) CaptureDump::write(c, walk);
  if (c.clean.chars < 1) return whyNothingWasRead(name, walk, c.cutByTime, runSlow);
  readStages::ended(stages, "clean", handlerTime);
  c.stages = std::move(stages);
  // Kept for the next read.
  if (stamp && page.settled && !c.isPrivate) {
    keepForNextRead(c, found, walk, *stamp, std::move(walkedTexts), spared);
  } else if (kept && !kept->clean && !spared) {
    kept_.keepClean(c.clean);
  }
  return c;
}

ProgramFacts programFactsOf(const platform::RunningApplication& front, const ax::Element& application) {
  ProgramFacts f;
  f.desktopId = front.bundleId;
  f.executable = front.executable;
  f.frameworks = front.frameworks;
  f.webEngines = front.webEngines;
  f.toolkit = AXWalker::string(application, ax::attr::toolkitName);
  f.toolkitVersion = AXWalker::string(application, ax::attr::toolkitVersion);
  return f;
}

std::vector<ax::Element> Capturer::moveViewOn(const Capture& before) {
  // The next part of a document the program holds whole is walked from the page after the last one
  // read: the view need not move.
  if (before.partFollows) return {};
  // A program showing one page at a time turns it at the key that does so, pressed in its window
  // (nothing is posted unless it is in front).
  if (before.profile->showsOnePageAtATime) {
    events_->postKeyChord(before.pid, platform::kPageDown, {});
    return {};
  }
  // A view that shows only what is in it: the last text read goes to its top, and what follows
  // comes into view below.
  if (before.runsPastView && !before.profile->showsPartOfDocument) {
    const TextSpan* last = DocumentMore::lastRead(before.clean);
    if (!last || static_cast<std::size_t>(last->node) >= before.elements.size()) return {};
    const auto node = static_cast<std::size_t>(last->node);
    const ax::Element& element = before.elements[node];
    const Frame& view = *before.runsPastView;
    if (element.scrollTo({view[0], view[1]}) != ax::Error::success) element.performAction(ax::action::scrollToVisible);
    return {};
  }
  // A viewer that draws the pages near its view draws the next page once it is in view.
  if (before.profile->drawsPagesNearView) {
    const auto page = static_cast<std::size_t>(before.nextPage.value_or(-1));
    if (page < before.elements.size()) before.elements[page].performAction(ax::action::scrollToVisible);
    return {};
  }
  // The texts walked last, the last first: the element of each span, once.
  std::vector<std::size_t> last;
  for (auto span = before.clean.spans.rbegin(); span != before.clean.spans.rend() && last.size() < kFlowAsks; ++span) {
    const auto node = static_cast<std::size_t>(span->node);
    if (node < before.elements.size() && std::find(last.begin(), last.end(), node) == last.end()) last.push_back(node);
  }
  if (last.empty()) return {};
  // A program that names the paragraph after a text, shown or not (Writer), is sent to the first
  // one the walk did not reach, past empty paragraphs on screen: a caret put at its start brings
  // it into view, whatever lies between (a page's foot, a footnote). The last text walked may be
  // a footnote, whose flow ends with it, or a run of a paragraph: the texts before it and a run's
  // paragraph are asked too.
  const auto flowOf = flowBy(*before.profile);
  const auto walked = [&](const ax::Element& e) {
    return std::find(before.elements.begin(), before.elements.end(), e) != before.elements.end();
  };
  for (const std::size_t node : last) {
    auto next = flowOf(before.elements[node]);
    if (!next) {
      const auto parent = before.elements[node].attribute(ax::attr::parent);
      const auto* up = parent ? parent.value.as<ax::Element>() : nullptr;
      if (up && *up) next = flowOf(*up);
    }
    for (int steps = 0; next && walked(*next) && steps < kFlowSteps; ++steps) next = flowOf(*next);
    if (next && !walked(*next) &&
        next->setAttribute(ax::attr::selectedTextRange, ax::Range{0, 0}) == ax::Error::success) {
      // The text shown and a few after it: one the next walk leaves out (an empty paragraph, a
      // heading not placed yet) is passed for the next.
      std::vector<ax::Element> along{*next};
      for (auto after = flowOf(*next); after && along.size() < kFlowAnchors; after = flowOf(*after)) {
        along.push_back(*after);
      }
      return along;
    }
  }
  // Brought into view; a program that cannot scroll to an element follows a caret put at its end.
  const ax::Element& element = before.elements[last.front()];
  if (element.performAction(ax::action::scrollToVisible) == ax::Error::success) return {};
  const auto length = last.front() < before.nodeTexts.size()
                          ? text::CodePointMap(before.nodeTexts[last.front()].value_or("")).utf16Length()
                          : 0;
  element.setAttribute(ax::attr::selectedTextRange, ax::Range{length, 0});
  return {};
}

void Capturer::more(std::shared_ptr<const Capture> before, More done) {
  queue_->async([self = shared_from_this(), before = std::move(before), done = std::move(done)]() mutable {
    std::optional<Capture> next = before ? self->runMore(*before) : std::nullopt;
    self.reset();
    dispatch::main().async([done = std::move(done), next = std::move(next)]() mutable { done(std::move(next)); });
  });
}

Capture Capturer::viewed(WalkResult& walk, const Capture& before) {
  if (before.profile->footnotesFollowTheirCall) DocumentNotes::order(walk, before.notesRead);
  if (before.profile->cutTextsEndAtWraps && before.profile->textsNameTheirFlow) CutRests::follow(walk, flowBy(*before.profile));
  Capture c;
  c.profile = before.profile;
  const auto ordered = before.profile->pdfText ? PageColumns::inReadingOrder(walk, askingDeadline()) : std::nullopt;
  // A part that holds a page or two cannot tell its head from its text alone: the parts read before it can.
  c.clean = Cleaner::clean(ordered ? *ordered : walk.nodes, walk.windowFrame, *before.profile, walk.url,
                           before.clean.runningLines);
  takeWalk(c, walk);
  return c;
}

Capture Capturer::withAwaitedNote(const Capture& before) {
  const std::string mark = *before.awaitedNote;
  std::optional<Capture> found;
  // On along the document until the note shows at its page's foot.
  Capture shown = before;
  for (int moves = 0; moves < kNoteMoves && !found; ++moves) {
    moveViewOn(shown);
    dispatch::blockFor(kViewSettleDelay);
    WalkResult walk = AXWalker::walk(*before.window, {}, before.profile->tree);
    Capture blank;
    blank.profile = before.profile;
    Capture seen = viewed(walk, blank);
    if (const auto range = DocumentNotes::noteText(seen, walk, mark)) {
      found = DocumentNotes::withNote(before, seen, *range);
    } else if (seen.clean.spans.empty()) {
      break;
    }
    shown = std::move(seen);
  }
  // Back to the paragraph that calls it (a caret at its start shows it at the top, with what
  // follows it), to read on from there. The program let go of it when it left the view: it is
  // found again back along the flow from the first text the view shows now, by its text.
  const auto last = std::max_element(before.clean.spans.begin(), before.clean.spans.end(),
                                     [](const TextSpan& a, const TextSpan& b) { return a.end < b.end; });
  const auto node = static_cast<std::size_t>(last->node);
  const std::string calling = node < before.nodeTexts.size() ? before.nodeTexts[node].value_or("") : "";
  std::optional<ax::Element> back;
  if (!shown.clean.spans.empty()) {
    back = shown.elements[static_cast<std::size_t>(shown.clean.spans.front().node)].readBy(before.profile->tree);
  }
  for (int steps = 0; back && steps < 2 * kFlowSteps; ++steps) {
    if (AXWalker::stringForRange(*back).value_or("") == calling) break;
    const auto previous = back->attribute(ax::attr::flowsFrom);
    const auto* e = previous ? previous.value.as<ax::Element>() : nullptr;
    back = e && *e ? std::optional(*e) : std::nullopt;
  }
  if (back) back->setAttribute(ax::attr::selectedTextRange, ax::Range{0, 0});
  Capture out = found ? std::move(*found) : before;
  out.awaitedNote.reset();
  out.notesRead.push_back(mark);
  return out;
}

std::optional<Capture> Capturer::runMore(const Capture& before) {
  if (!before.window || before.clean.spans.empty()) return std::nullopt;
  // Every page past the text read is drawn: it holds the document's end.
  if (before.profile->drawsPagesNearView && !before.nextPage) return std::nullopt;
  Capture base = before;
  std::vector<ax::Element> shown;
  if (before.awaitedNote) {
    base = withAwaitedNote(before);
  } else {
    shown = moveViewOn(before);
  }
  // A PDF viewer lays out the pages it adds or draws while the walks are taken: what follows is
  // taken once two walks in a row show them alike, whole.
  const bool laysOutPages = base.profile->pdfText && !base.partFollows;
  std::optional<LaidOutPages::Layout> previous;
  std::optional<std::pair<WalkResult, Capture>> last;  // the last walk read, and what it showed
  // As long as the program took to answer the read's own walk: a busy machine slows every walk.
  AXWalker::WalkOptions options = walkOptions(before.pid);
  if (base.partFollows) {
    const TextSpan* read = DocumentMore::lastRead(base.clean);
    const auto node = read ? static_cast<std::size_t>(read->node) : base.elements.size();
    if (node >= base.elements.size()) return std::nullopt;
    options.part = AXWalker::TextPart{kPartTextBytes, base.elements[node]};
  }
  for (int walks = 0; walks < kMaxMoreWalks; ++walks) {
    // The program holding its whole document has nothing to settle: it is walked at once, and again
    // once a page it had not filled in was brought into view.
    if (!base.partFollows || walks > 0) dispatch::blockFor(kViewSettleDelay);
    WalkResult walk = AXWalker::walk(*before.window, options, before.profile->tree);
    if (laysOutPages) {
      const bool lastTry = walks + 1 == kMaxMoreWalks;
      const bool cut = LaidOutPages::cutWhereUnanswered(walk, AXWalker::timeBudgetMs);
      const LaidOutPages::Layout layout = LaidOutPages::of(walk);
      const bool alike = !cut && previous == layout;
      if (!cut) previous = layout;
      if (!alike && !lastTry) continue;
      if (!alike) {
        Log::write("more: the viewer's pages still changed, or a request went unanswered, after " +
                   std::to_string(kMaxMoreWalks) + " walks; read as the last one shows them");
      }
    }
    const Capture after = viewed(walk, base);
    if (base.partFollows) {
      if (auto next = DocumentMore::nextPart(base, after)) return next;
      // A walk that ran out of time before the text after the part tells nothing of what follows.
      if (walk.truncatedReason == "timeBudget") continue;
      // The pages after the last one read have no text yet: the viewer fills them in as it draws
      // them, the one brought into view first.
      const auto unfilled = LaidOutPages::firstUnfilledAfter(walk, *options.part->after);
      if (!unfilled) return std::nullopt;
      bringIntoView(unfilled);
      continue;
    }
    if (base.profile->showsOnePageAtATime) {
      if (auto next = DocumentMore::turned(base, after)) return next;
      continue;
    }
    // What was read last may have left the view (a picture, a page's foot or a column lay
    // between): the text shown then tells where the new text starts.
    auto next = DocumentMore::continued(base, after);
    if (!next) next = DocumentMore::continuedAt(base, after, shown);
    if (next) {
      if (base.profile->textsNameTheirFlow) DocumentMore::cutAtFlowGap(*next, base.clean.chars, flowBy(*base.profile));
      if (base.profile->footnotesFollowTheirCall) DocumentNotes::hold(*next, walk, base.clean.chars, base.elements.size());
      return next;
    }
    last.emplace(std::move(walk), after);
  }
  // Nothing follows: the document ends here. A footnote held back for its sentence's rest on a
  // part to come is read now, after the sentence it interrupts.
  if (last) {
    if (auto ended = DocumentMore::atEnd(base, last->second, last->first.nodes)) return ended;
  }
  // The document ends with the paragraph that called the note.
  if (base.clean.chars > before.clean.chars) return base;
  return std::nullopt;
}

}  // namespace orvak
