// What the desktop tests of real programs check of a read: the sentences of the document read
// as the read speaks them, the band of a sentence, and the start of a read from a click or a selection, on a
// program started beside the test and captured as a double tap captures it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/capture.h"
#include "app/capture/capturer.h"
#include "app/capture/click_tracker.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/sim/sim_events.h"

namespace orvak::x11 {
class X11Workspace;
}  // namespace orvak::x11

namespace orvak::test {

// `text` filled to 72 columns, as a text written in a plain editor or a mail program is: a
// paragraph's lines end where its next word would pass the 72nd column, each line of `text` a
// paragraph of its own.
std::string filledTo72Columns(std::string_view text);

// A long plain text written a paragraph to a line with a blank line between: `entries` entries of a
// keeper's day book, three sentences each, every sentence naming its entry. Filled to 72 columns,
// 500 entries make about 3,000 lines.
std::string dayBookEntries(int entries);

// The sentences of a plain text document, as a read splits them: paragraphs end at blank lines,
// the lines of a paragraph are one.
std::vector<std::string> spokenSentencesOf(std::string_view document);

// The sentences of `expected` a read of `clean` does not speak whole as one of its sentences, in
// the order given (each after the one before): a sentence the read cuts in two (at a line's end)
// is missing, though its words are all there (tests/desktop/document_text.h compares words).
std::vector<std::string> sentencesMissing(std::string_view clean, const std::vector<std::string>& expected);

// Where `sentence` begins and ends in the capture's clean text, in characters.
std::optional<text::GraphemeRange> rangeOf(const Capture& capture, std::string_view sentence);

std::string describe(const std::vector<ax::Rect>& rects);

// The program's own answer for the character it shows at a point of the screen, as a character of
// the capture's clean text: asked of the elements with text in the page, those whose place holds
// the point first. None where none answers.
std::optional<int> characterShownAt(const Capture& capture, ax::Point at);


// One started program, in front, captured as a double tap captures it, and clicked as a user
// clicks it: through the X server, with the click tracker watching.
class ProgramReader {
 public:
  // `startSeconds`: how long the program may take to show a window on the accessibility bus.
  ProgramReader(pid_t pid, std::string bundleId, double startSeconds = 60);

  // Whether the program showed a window and came to the front.
  bool ready() const { return ready_; }
  // Captures until `wanted` takes a capture, for up to `seconds`; `last` tells what the last one read.
  std::optional<Capture> captureUntil(const std::function<bool(const Capture&)>& wanted, double seconds,
                                      std::string* last = nullptr);
  // What a read of `before` adds as it nears the end of the text walked (Capturer::more): `before`
  // and what follows it, or none when nothing follows. `keys` posts what keys the read presses in
  // the program (the X server's, for a program turned by keys); none, they go nowhere.
  std::optional<Capture> more(const Capture& before, double seconds = 60,
                              std::shared_ptr<platform::Events> keys = nullptr);
  // Captures until two captures in a row read the same text holding `text`.
  std::optional<Capture> settled(std::string_view text, double seconds = 60);
  // A press and release of the primary button at a point of the screen, seen by the click tracker.
  void click(ax::Point at);
  // A selection made with the mouse, from one point to another: the button is let go once the
  // program shows a change between the two points.
  void drag(ax::Point from, ax::Point to);
  // The band a read draws over clean range `range` of `capture`, on screen where the program's
  // window is.
  std::vector<ax::Rect> band(const Capture& capture, text::GraphemeRange range);
  // Checks, by the program's own hit testing, that the band of clean range `range` lies on the
  // range's lines: the middle of the band's left end shows the range's first character and the
  // middle of its right end the last one (within `slack` characters, a glyph's edge). A band half
  // a line off shows another line's characters.
  void expectBandOnRange(const Capture& capture, text::GraphemeRange range, int slack = 1);
  // Selects `phrase` of `capture` with the mouse, from inside its first character to inside its
  // last, and checks where a read then starts (as ReadSession decides it): at the phrase, from its
  // first word's beginning whatever part of it the program selected, to its last word's end. Then
  // a click on `clickedWord` takes the selection away, and a read no longer starts at it. `whole`
  // says which captures read the document as it was (a program may show its text late).
  void expectSelectionStartsTheRead(const Capture& capture, std::string_view phrase, std::string_view clickedWord,
                                    const std::function<bool(const Capture&)>& whole);
  // The band a highlighter shows over `range` of `capture` once it stays put over two of its
  // measures (after any scroll it makes to bring the range into view), waited for up to
  // `seconds`; empty when it never showed one that stayed.
  std::vector<ax::Rect> bandShown(const Capture& capture, text::GraphemeRange range, double seconds = 20);
  // Turns the mouse wheel down by `notches` over a point of the screen.
  void wheelDown(ax::Point at, int notches);
  // Moves the program's largest window to a point of the screen (there is no window manager to
  // place it) and waits until the server has it there; false when it never got there.
  bool moveWindow(ax::Point to);
  ClickTracker& clicks() { return *clicks_; }
  // A capturer of the program in front, as a read makes one (to read on with `Capturer::more`).
  std::shared_ptr<Capturer> capturer() const;
  const std::shared_ptr<atspi::AtspiDesktop>& desktop() const { return desktop_; }

 private:
  pid_t pid_;
  std::string bundleId_;
  bool ready_ = false;
  std::shared_ptr<atspi::AtspiDesktop> desktop_;
  std::shared_ptr<x11::X11Workspace> workspace_;
  std::shared_ptr<sim::SimEvents> events_;
  std::shared_ptr<ClickTracker> clicks_;
};

}  // namespace orvak::test
