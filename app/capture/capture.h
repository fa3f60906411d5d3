// The result of reading the front window once: what was in front, what the walk saw, the cleaned
// page, how long each step took, and the live elements the highlighter and the click tracker map
// offsets back onto. Or, when nothing could be read, a `CaptureError` whose description is the
// sentence shown to the user.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/answer_pace.h"
#include "core/base/shared_value.h"
#include "core/page/ax_node.h"
#include "core/page/clean_result.h"
#include "core/page/program_facts.h"
#include "core/speech/read_timing.h"
#include "core/text/text.h"
#include "platform/ax.h"
#include "platform/workspace.h"

namespace orvak {

struct Capture {
  std::string appName;  // "App" when the application has no name
  std::optional<std::string> bundleId;
  // What was known of the program, and the profile it was read with.
  ProgramFacts program;
  // Held apart so that a trait changed rebuilds only the files that read traits.
  SharedValue<ReadingProfile> profile;
  pid_t pid = 0;
  std::uint64_t launchedAt = 0;            // the program's launch stamp (platform/workspace.h)
  std::optional<std::string> windowTitle;  // from the last walk
  std::optional<std::string> url;          // from the last walk
  CleanResult clean;
  std::int64_t rawChars = 0;  // characters of every node's text in the last walk
  std::int64_t nodes = 0;     // nodes in the last walk
  double axWalkMs = 0;        // the last walk alone
  double axWalkTotalMs = 0;   // first walk to last, with every wait and the document-editor step
  int attempts = 1;           // walks made, 1 to 23; 0 when the walk kept since the last read served
  double cleanMs = 0;
  double hotkeyToTextMs = 0;  // from the triggering event to the end of cleaning
  std::optional<std::string> docsSetup;  // what the document-editor step did, when it ran
  std::vector<ax::Element> elements;     // the last walk's elements, by node id
  std::vector<std::optional<std::string>> nodeTexts;  // each node's text, by node id
  std::optional<Frame> windowFrame;
  // The node of the view the read's text is shown in (core/page/document_view.h): the band is
  // drawn inside it and inside the window, never over the program's bars or beside the window.
  std::optional<std::int64_t> documentView;
  bool isPrivate = false;
  std::optional<ax::Element> window;  // the window that was walked
  // The window server's number for that window, when the server named it as the active one
  // (app/capture/front_window.h): the highlighter shows the band while it stays active.
  std::optional<std::int64_t> serverWindow;
  std::optional<std::string> selectedText;
  // Where the selection lies in `clean.text`, when the page told where it begins and ends rather
  // than only what it holds (the same words may stand earlier in the page).
  std::optional<text::GraphemeRange> selectedRange;
  // When the program took that selection (Clock::now's nanoseconds), where it came from the
  // desktop's primary selection: a program keeps holding that one after a click took the
  // selection away, so a press in the program since tells it is gone (ClickTracker::pressedSince).
  std::optional<std::uint64_t> selectionTakenAt;
  // Set when the last walk stopped at its node limit: the page was cut, its end not read.
  std::optional<std::int64_t> cutAtNodes;
  // The walk ran out of time before the end of the window: the read holds what was walked.
  bool cutByTime = false;
  // The walk left out what lay nested deeper than it goes; the read holds the rest.
  bool cutByDepth = false;
  // The window's tree led back into itself; each element was read once.
  bool cutByCycle = false;
  // Set when the page held more text than a read can use: the walk, or the cleaning, stopped
  // taking text after this many bytes.
  std::optional<std::int64_t> cutAtTextBytes;
  // A document read in parts (app/capture/document_notes.h): the read stops after a paragraph that
  // calls this note, which the view did not show yet; reading on looks for it first.
  std::optional<std::string> awaitedNote;
  // The marks of the notes the read holds: shown again at their page's foot, they are not read twice.
  std::vector<std::string> notesRead;
  // The node of the first page past the text read that the viewer has not drawn yet
  // (ReadingProfile::drawsPagesNearView): reading on brings it into view. None when every page
  // past the text is drawn.
  std::optional<std::int64_t> nextPage;
  // The scrolled view the read's text comes from, [x, y, width, height], when the text read runs
  // on to the view's foot in a program of no known kind: the view may show only what is on
  // screen (a list of rows), so reading on scrolls the last text read to the view's top and
  // walks again (app/capture/document_more.h).
  std::optional<Frame> runsPastView;
  // The walk took the text of a part of the document (ReadingProfile::readsPagesFromView) and
  // stopped at its end: the document goes on past the text read, from the last page read on.
  bool partFollows = false;
  // How fast the program had been answering single questions when the capture was taken: the
  // limits of later questions about the page (where a click landed) stretch by it.
  AnswerPace answerPace;
  // The stages of the read it was taken for, up to its hand-over (core/speech/read_stages.h), and
  // that read's trigger (Clock::now's nanoseconds): a later read of the same capture (a start over,
  // a fallback) has stages of its own.
  std::vector<ReadStage> stages;
  std::uint64_t askedAt = 0;

  // What the pill tells when the read holds only part of the page: the walk stopped at its time,
  // its node or its text limit, and the rest of the page will not be heard; or it left out what
  // lay nested deeper than it goes.
  std::optional<std::string> cutNote() const;

  bool operator==(const Capture&) const = default;
};

// Why a capture found nothing to read. Only these reach the caller: every Accessibility failure
// along the way is absorbed.
struct CaptureError {
  enum class Kind {
    neverRead,
    noWindow,
    nothingReadable,
    notTrusted,
    noFrontApp,
    frontIsOrvak,
    unsureWindow,
    noDocumentText,
    slowToAnswer,
    outOfTime,
    showsNoText,
    closedWhileRead,
    cutTooDeep,
    cutTooLong,
    stillStarting
  };

  Kind kind = Kind::noFrontApp;
  std::string appName;        // every kind but notTrusted, noFrontApp and frontIsOrvak
  bool behindDialog = false;  // nothingReadable: a dialog covers the page
  // showsNoText: the window it shows on the accessibility bus holds nothing at all, as a program's
  // does before its contents come; not a program off the bus, nor a document drawn as a picture.
  bool emptyWindow = false;

  static CaptureError neverRead(std::string app) { return {Kind::neverRead, std::move(app), false}; }
  static CaptureError noWindow(std::string app) { return {Kind::noWindow, std::move(app), false}; }
  static CaptureError nothingReadable(std::string app, bool behindDialog) {
    return {Kind::nothingReadable, std::move(app), behindDialog};
  }
  static CaptureError notTrusted() { return {Kind::notTrusted, {}, false}; }
  static CaptureError noFrontApp() { return {Kind::noFrontApp, {}, false}; }
  static CaptureError frontIsOrvak() { return {Kind::frontIsOrvak, {}, false}; }
  // The application has windows, but which of them is in front cannot be told; with no
  // application, the workspace cannot tell which application's window is in front.
  static CaptureError unsureWindow(std::string app) { return {Kind::unsureWindow, std::move(app), false}; }
  // The application's reading profile says it shows its document's text to nobody: what it
  // shows is its tool bars and sidebars, which are not the document.
  static CaptureError noDocumentText(std::string app) { return {Kind::noDocumentText, std::move(app), false}; }
  // The application did not answer the accessibility requests in time (stopped, swapping, busy):
  // the read says so rather than blame its windows.
  static CaptureError slowToAnswer(std::string app) { return {Kind::slowToAnswer, std::move(app), false}; }
  // The walk ran out of time before it came to any text: the program answers too slowly, or its
  // page is too large to walk in time. Nothing on the page says it is empty.
  static CaptureError outOfTime(std::string app) { return {Kind::outOfTime, std::move(app), false}; }
  // The application shows the accessibility service no text at all: it is not on the accessibility
  // bus (a terminal without a bridge), or its window holds nothing that carries text (pages drawn
  // as pictures), only its furniture.
  static CaptureError showsNoText(std::string app) { return {Kind::showsNoText, std::move(app), false}; }
  static CaptureError showsAnEmptyWindow(std::string app) { return {Kind::showsNoText, std::move(app), false, true}; }
  // The application ended while its window was walked: the read says so rather than blame the
  // window, and its next walks ask only what programs are known to answer safely.
  static CaptureError closedWhileRead(std::string app) { return {Kind::closedWhileRead, std::move(app), false}; }
  // The walk cut the page before any of its text: all of it lay nested deeper than a walk goes, or
  // came after more elements than a walk visits. The page is not empty, and the read says so.
  static CaptureError cutTooDeep(std::string app) { return {Kind::cutTooDeep, std::move(app), false}; }
  static CaptureError cutTooLong(std::string app) { return {Kind::cutTooLong, std::move(app), false}; }
  // The application started a moment ago and has not shown its window's contents yet: what it
  // shows now says nothing of what it will show (app/capture/starting_program.h).
  static CaptureError stillStarting(std::string app) { return {Kind::stillStarting, std::move(app), false}; }

  // The sentence shown to the user.
  std::string description() const;

  bool operator==(const CaptureError&) const = default;
};

// What a capture hands back: the page or the reason there is none.
using CaptureOutcome = std::variant<Capture, CaptureError>;

// Where the accessibility coordinates of the window of `pid` titled `title` count from on screen:
// for a program that places in its own window (TreeRules::placesInWindow), the corner of that
// window's content, whose size `windowFrame` gives; else as the workspace says of any window.
// None: unknown. May take a round trip to the window server or the compositor.
std::optional<ax::Point> screenOrigin(platform::Workspace& workspace, pid_t pid, const std::optional<std::string>& title,
                                      const std::optional<Frame>& windowFrame, bool placesInWindow);
std::optional<ax::Point> screenOrigin(platform::Workspace& workspace, const Capture& capture);

}  // namespace orvak
