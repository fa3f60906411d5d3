/*
 * Helpers for desktop tests that read a real program over AT-SPI: builders of test text, checks
 * that compare the sentences a read found with the ones expected, and a way back from a screen
 * point to the character shown there. ProgramReader joins an AT-SPI desktop, the X11 workspace and
 * a simulated event source. It builds capturers from them, and it waits for captures, highlight
 * bands and selections to settle. Its constructor waits for the program to register on the bus and
 * come to the front, then starts the click tracker that click, drag and the selection checks rely
 * on.
 */
#include "tests/desktop/reading_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <variant>

#include "app/capture/capturer.h"
#include "app/controller/read_session.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "core/page/node_offset.h"
#include "core/speech/sentence_splitter.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/overlay_desktop/x_click.h"
#include "core/page/reading_profile.h"

namespace orvak::test {

namespace {

// Runs of space, newline and tab become one space, with none kept at either end: "  a\n\tb " goes
// to "a b". Any other whitespace, such as '\r', is kept as it is.
std::string squeezed(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// Refills each input line on its own, packing words greedily into lines of at most 72 columns. A
// word of 4 at column 68 needs 68+1+4=73 and starts a new line. A word longer than 72 still sits
// alone on its line, because no break happens at column 0. A blank input line stays blank, and
// runs of spaces shrink to one.
std::string filledTo72Columns(std::string_view text) {
  std::string out;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::size_t column = 0;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (column > 0 && column + 1 + word.size() > 72) {
        out += '\n';
        column = 0;
      } else if (column > 0) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
    }
    out += '\n';
  }
  return out;
}

// Each entry starts with "\n" and ends with "\n", so entries come out as paragraphs with a blank
// line between them. The place follows n%5 and the wind n%4: day 1 gets "the upper gallery" with
// "a southerly", and day 5 "the boat house". Every sentence carries its day number, so no two
// entries read alike.
std::string dayBookEntries(int entries) {
  static constexpr std::array<const char*, 5> kPlaces{"the boat house", "the upper gallery", "the oil store",
                                                      "the lower landing", "the signal mast"};
  static constexpr std::array<const char*, 4> kWinds{"a northerly", "a southerly", "an easterly", "a westerly"};
  std::string out;
  for (int n = 1; n <= entries; ++n) {
    const std::string day = std::to_string(n);
    out += std::string("\n") + "On day " + day + " the keeper walked down to " + kPlaces[std::size_t(n % 5)] +
           " and back before breakfast, counting the gulls on the rail of the gallery as he went. " +
           "He wrote the count for day " + day + " in the day book, beside a note of " + kWinds[std::size_t(n % 4)] +
           " wind and the height of the tide. " + "When the wind dropped on day " + day +
           " he opened the vents of the lamp room, so that the glass would not mist before dusk.\n";
  }
  return out;
}

// Joins the lines of a paragraph with single spaces and keeps a blank line as one "\n" between
// paragraphs: "a\nb\n\nc" becomes "a b\nc". The result is then split and squeezed the way
// sentencesMissing squeezes what was read.
std::vector<std::string> spokenSentencesOf(std::string_view document) {
  std::string joined;
  std::string_view rest = document;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // On the last line find gives npos, and substr(npos + 1) would wrap round to the whole text
    // and never end the loop; the rest is emptied instead.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (text::trim(line).empty()) {
      joined += "\n";
    } else {
      if (!joined.empty() && joined.back() != '\n') joined += ' ';
      joined += text::trim(line);
    }
  }
  std::vector<std::string> out;
  for (auto& s : SentenceSplitter::split(joined, 400)) {
    // Blank pieces the splitter gives back are dropped, so paragraph breaks never count as
    // sentences.
    if (!text::trim(s).empty()) out.push_back(squeezed(s));
  }
  return out;
}

// The expected sentences must turn up in order: each search starts just after the last match, so a
// duplicate needs its own occurrence. With read [A,B,C] and expected [B,A,C], B matches at 1, A is
// not found from 2 on, and C matches, so the result is [A].
std::vector<std::string> sentencesMissing(std::string_view clean, const std::vector<std::string>& expected) {
  std::vector<std::string> read;
  for (const auto& s : SentenceSplitter::split(clean, 400)) read.push_back(squeezed(s));
  std::vector<std::string> missing;
  std::size_t from = 0;
  for (const auto& sentence : expected) {
    const auto at = std::find(read.begin() + static_cast<std::ptrdiff_t>(from), read.end(), sentence);
    if (at == read.end()) {
      missing.push_back(sentence);
    } else {
      from = static_cast<std::size_t>(at - read.begin()) + 1;
    }
  }
  return missing;
}

// Uses the first occurrence only and turns its byte offset into a count of graphemes; the end is
// exclusive.
std::optional<text::GraphemeRange> rangeOf(const Capture& capture, std::string_view sentence) {
  const auto at = capture.clean.text.find(sentence);
  if (at == std::string::npos) return std::nullopt;
  const int start = text::graphemeCount(std::string_view(capture.clean.text).substr(0, at));
  return text::GraphemeRange{start, start + text::graphemeCount(sentence)};
}

std::string describe(const std::vector<ax::Rect>& rects) {
  std::string out;
  for (const auto& r : rects) {
    out += "(" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) +
           "x" + std::to_string(int(r.height)) + ") ";
  }
  return out;
}

std::optional<int> characterShownAt(const Capture& capture, ax::Point at) {
  // Elements whose place holds the point first; then any other, since Evince places a page a
  // little off where it draws it while its characters' places are right.
  for (const bool placed : {true, false}) {
    // Only nodes that have raw text and give at least one span to the clean text are asked, since
    // only they can map to a clean offset.
    for (std::size_t node = 0; node < capture.elements.size() && node < capture.nodeTexts.size(); ++node) {
      const auto& raw = capture.nodeTexts[node];
      if (!raw || std::none_of(capture.clean.spans.begin(), capture.clean.spans.end(),
                               [&](const TextSpan& s) { return s.node == static_cast<int>(node); })) {
        continue;
      }
      const ax::Element& element = capture.elements[node];
      const auto position = element.attribute(ax::attr::position);
      const auto size = element.attribute(ax::attr::size);
      const auto* p = position ? position.value.as<ax::Point>() : nullptr;
      const auto* z = size ? size.value.as<ax::Size>() : nullptr;
      // Half-open test: a point on the right or bottom edge lies outside the element.
      const bool holds = p && z && at.x >= p->x && at.y >= p->y && at.x < p->x + z->width && at.y < p->y + z->height;
      if (holds != placed) continue;
      // Asked as a read asks it, by the program's rules.
      const auto answer = element.readBy(capture.profile->tree).parameterizedAttribute(ax::query::rangeForPosition, at);
      const auto* range = answer ? answer.value.as<ax::Range>() : nullptr;
      // A negative location means the program found no character at the point.
      if (!range || range->location < 0) continue;
      // The node-local index becomes an offset in the clean text; the first node that maps it
      // wins.
      if (const auto offset = cleanOffsetOfNode(capture.clean, static_cast<int>(node), *raw,
                                                static_cast<int>(range->location), capture.profile->pdfText)) {
        return offset;
      }
    }
  }
  return std::nullopt;
}

// Probes 2 pixels inside the band's first and last rectangles, at half their height, and expects
// the characters found there within slack of the range's first character and of its last one (end
// - 1, since end is exclusive).
void ProgramReader::expectBandOnRange(const Capture& capture, text::GraphemeRange range, int slack) {
  const auto band = this->band(capture, range);
  ASSERT_FALSE(band.empty()) << "no band";
  const auto& first = band.front();
  const auto& last = band.back();
  const auto start = characterShownAt(capture, {first.x + 2, first.y + first.height / 2});
  const auto end = characterShownAt(capture, {last.x + last.width - 2, last.y + last.height / 2});
  ASSERT_TRUE(start && end) << "the program shows no character at the band's ends: " << describe(band);
  EXPECT_LE(std::abs(*start - range.start), slack) << describe(band);
  EXPECT_LE(std::abs(*end - (range.end - 1)), slack) << describe(band);
}

// The event source comes from a simulated desktop with no applications; ProgramReader's click
// feeds it the click points.
ProgramReader::ProgramReader(pid_t pid, std::string bundleId, double startSeconds)
    : pid_(pid),
      bundleId_(std::move(bundleId)),
      desktop_(std::make_shared<atspi::AtspiDesktop>()),
      workspace_(x11::X11Workspace::open()),
      events_(std::make_shared<sim::SimEvents>(sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})")))) {
  // Without an X workspace nothing else is set up: no click tracker is made.
  if (!workspace_) return;
  // The program registers with the accessibility bus some time after it starts.
  const bool shown = pollUntil(startSeconds, [&] {
    auto windows = desktop_->application(pid_).attribute(ax::attr::windows);
    return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
  });
  // Activation is asked again on every poll until the frontmost application is this pid.
  const bool front = shown && pollUntil(30, [&] {
    workspace_->activate(pid_);
    const auto app = workspace_->frontmostApplication();
    return app && app->pid == pid_;
  });
  clicks_ = ClickTracker::make(desktop_, events_, workspace_);
  clicks_->start();
  // Ready only once the program had windows on the bus and came to the front; the click tracker is
  // started either way.
  ready_ = front;
}

std::shared_ptr<Capturer> ProgramReader::capturer() const { return Capturer::make(desktop_, workspace_, events_); }

// Each poll runs one capture to its end on the main loop. Only a capture from the expected bundle
// id is passed to wanted, and a stateful predicate such as settled's sees nothing else. When last
// is given, it records the text or error of the latest capture for failure messages. The result is
// empty on time-out.
std::optional<Capture> ProgramReader::captureUntil(const std::function<bool(const Capture&)>& wanted, double seconds,
                                                   std::string* last) {
  auto capturer = this->capturer();
  std::optional<Capture> capture;
  pollUntil(seconds, [&] {
    std::optional<CaptureOutcome> outcome;
    capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    // A capture unfinished after 30 seconds makes the poll fail, and pollUntil tries again.
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
    if (auto* c = std::get_if<Capture>(&*outcome)) {
      if (last) *last = "(" + c->bundleId.value_or("no bundle id") + ") " + c->clean.text;
      if (c->bundleId == bundleId_ && wanted(*c)) capture = *c;
    } else if (last) {
      *last = std::get<CaptureError>(*outcome).description();
    }
    return capture.has_value();
  });
  return capture;
}

std::optional<Capture> ProgramReader::more(const Capture& before, double seconds,
                                           std::shared_ptr<platform::Events> keys) {
  auto capturer = Capturer::make(desktop_, workspace_, keys ? std::move(keys) : events_);
  // The outer optional tells "not answered yet" apart from an answer of no capture; both the
  // time-out and that answer come back as nullopt.
  std::optional<std::optional<Capture>> answer;
  capturer->more(std::make_shared<const Capture>(before), [&](std::optional<Capture> c) { answer = std::move(c); });
  if (!dispatch::mainloop::runUntil([&] { return answer.has_value(); }, seconds)) return std::nullopt;
  return *answer;
}

// A capture is accepted once it holds the text and its clean text matches the previous capture
// that held it. With reads X1, X2, X2 the third is taken. previous moves only on captures holding
// the text, so a read without it neither counts nor breaks the pair.
std::optional<Capture> ProgramReader::settled(std::string_view text, double seconds) {
  std::optional<std::string> previous;
  std::string last;
  auto capture = captureUntil(
      [&](const Capture& c) {
        if (c.clean.text.find(text) == std::string::npos) return false;
        const bool same = previous == c.clean.text;
        previous = c.clean.text;
        return same;
      },
      seconds, &last);
  EXPECT_TRUE(capture) << "never read the same twice with \"" << text << "\"; last read:\n" << last;
  return capture;
}

// The real click goes to the program through X, and the same point goes to the simulated events
// for the click tracker. forget comes first, so an earlier click's answer cannot pass for this
// one.
void ProgramReader::click(ax::Point at) {
  const auto x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  EXPECT_TRUE(views::clickAt(x, y));
  clicks_->forget();
  events_->click(at);
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return clicks_->last().has_value(); }, 10))
      << "the click tracker found nothing at " << x << "," << y;
}

// The measurer gives rectangles relative to the window; adding the window's screen origin puts
// them in screen coordinates. The result is empty, with a failed expectation, when the origin is
// unknown.
std::vector<ax::Rect> ProgramReader::band(const Capture& capture, text::GraphemeRange range) {
  const auto origin = screenOrigin(*workspace_, capture);
  EXPECT_TRUE(origin) << "the window's place on screen is unknown";
  if (!origin) return {};
  auto measurer = Highlighter::measurerFor(capture);
  measurer.setSpokenText(std::make_shared<const text::GraphemeText>(capture.clean.text));
  auto rects = measurer.measure(range);
  for (auto& r : rects) {
    r.x += origin->x;
    r.y += origin->y;
  }
  return rects;
}

namespace {

// The bands shown, each time the highlighter showed some.
class RecordingOverlay final : public HighlightOverlay {
 public:
  // Empty shows are not recorded, so settled only ever compares two real bands.
  std::vector<std::vector<ax::Rect>> bands;
  void show(const std::vector<ax::Rect>& shown, const std::optional<ax::Rect>&, const std::optional<ax::Rect>&,
            const std::vector<ax::Rect>&) override {
    if (!shown.empty()) bands.push_back(shown);
  }
  void close() override {}
  // The same band shown twice in a row: the view has stopped moving.
  bool settled() const { return bands.size() >= 2 && bands.back() == bands[bands.size() - 2]; }
};

}  // namespace

// The highlighter always asks for the same range, and its overlay factory always hands back this
// one recording overlay. The result is empty when no two bands in a row matched within seconds.
std::vector<ax::Rect> ProgramReader::bandShown(const Capture& capture, text::GraphemeRange range, double seconds) {
  auto overlay = std::make_shared<RecordingOverlay>();
  auto highlighter = Highlighter::make(capture, [range] { return std::optional(range); }, workspace_,
                                       [overlay](bool) { return overlay; });
  highlighter->spokenText = std::make_shared<const text::GraphemeText>(capture.clean.text);
  highlighter->start();
  // A view may glide to where it scrolls: the band measured on the way is measured again.
  dispatch::mainloop::runUntil([&] { return overlay->settled(); }, seconds);
  highlighter->stop();
  return overlay->settled() ? overlay->bands.back() : std::vector<ax::Rect>{};
}

void ProgramReader::wheelDown(ax::Point at, int notches) {
  // Buttons 4 and 5 are the wheel's turns up and down.
  for (int i = 0; i < notches; ++i) EXPECT_TRUE(views::clickAt(static_cast<int>(at.x), static_cast<int>(at.y), 5));
}

// Picks the pid's top-level window with the largest area; windows without a frame are skipped, and
// on a tie the first one stays. XSync sends the move before the poll waits for the frame to report
// exactly the target position.
bool ProgramReader::moveWindow(ax::Point to) {
  auto x = x11::Connection::open();
  if (!x) return false;
  std::optional<Window> largest;
  double area = 0;
  for (Window w : x->topLevels()) {
    const auto frame = x->frameOf(w);
    if (x->pidOf(w) != pid_ || !frame || frame->width * frame->height <= area) continue;
    largest = w;
    area = frame->width * frame->height;
  }
  if (!largest) return false;
  XMoveWindow(x->display(), *largest, static_cast<int>(to.x), static_cast<int>(to.y));
  XSync(x->display(), False);
  return pollUntil(10, [&] {
    const auto frame = x->frameOf(*largest);
    return frame && frame->x == to.x && frame->y == to.y;
  });
}

// Drags from 2 pixels inside the phrase band's first rectangle to 2 pixels inside its last one. It
// then needs a capture that passes whole and carries selected text, and expects the shown
// selection to cover exactly the phrase's range.
void ProgramReader::expectSelectionStartsTheRead(const Capture& capture, std::string_view phrase,
                                                 std::string_view clickedWord,
                                                 const std::function<bool(const Capture&)>& whole) {
  const auto words = rangeOf(capture, phrase);
  ASSERT_TRUE(words) << phrase << " is not in\n" << capture.clean.text;
  const auto band = this->band(capture, *words);
  ASSERT_FALSE(band.empty());
  const auto& first = band.front();
  const auto& last = band.back();
  drag({first.x + 2, first.y + first.height / 2}, {last.x + last.width - 2, last.y + last.height / 2});
  std::string read;
  auto selected = captureUntil([&](const Capture& c) { return whole(c) && c.selectedText.has_value(); }, 30, &read);
  ASSERT_TRUE(selected) << "the selection never showed; last read:\n" << read;
  EXPECT_TRUE(ReadSession::selectionHeld(*selected, clicks_.get()));
  const auto start = ReadSession::selectionShown(*selected);
  ASSERT_TRUE(start) << "\"" << *selected->selectedText << "\" is not in\n" << selected->clean.text;
  EXPECT_EQ(*start, rangeOf(*selected, phrase))
      << "selected: \"" << *selected->selectedText << "\", dragged over " << describe(band);

  // A click on a word elsewhere takes the selection away (a viewer may keep its text as the
  // desktop's primary selection all the same).
  const auto word = rangeOf(*selected, clickedWord);
  ASSERT_TRUE(word) << clickedWord;
  const auto box = this->band(*selected, *word);
  ASSERT_FALSE(box.empty());
  // The click lands at the middle of clickedWord's first rectangle, then the check waits for a
  // capture where the selection is no longer held.
  click({box.front().x + box.front().width / 2, box.front().y + box.front().height / 2});
  const auto after = captureUntil(
      [&](const Capture& c) { return whole(c) && !ReadSession::selectionHeld(c, clicks_.get()); }, 30, &read);
  EXPECT_TRUE(after) << "the selection outlived the click that took it away; last read:\n" << read;
  if (after) {
    EXPECT_TRUE(clicks_->offset(*after)) << "the click starts the read instead";
  }
}

void ProgramReader::drag(ax::Point from, ax::Point to) {
  const int x0 = static_cast<int>(std::min(from.x, to.x));
  // The watched area starts 2 pixels above the higher point and reaches 5 pixels more than the
  // vertical distance between them, so it takes in the one-pixel wiggle below.
  const int y0 = static_cast<int>(std::min(from.y, to.y)) - 2;
  const int width = static_cast<int>(std::abs(to.x - from.x)) + 1;
  const int height = static_cast<int>(std::abs(to.y - from.y)) + 5;
  const auto before = views::pixels(x0, y0, width, height);
  ASSERT_FALSE(before.empty()) << "the screen cannot be read";
  ASSERT_TRUE(views::pressAndMove(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                                  static_cast<int>(to.y)));
  // The button stays down until the program shows the selection between the two points. A
  // program may take moves that come with the press for part of the click (Evince): the hand
  // goes on moving, a pixel up and down over the end character, until the selection shows.
  int moves = 0;
  EXPECT_TRUE(pollUntil(30, [&] {
    // ++moves gives 1, 2, 3, so the pointer alternates between to.y + 1 and to.y on each poll.
    EXPECT_TRUE(views::moveTo(static_cast<int>(to.x), static_cast<int>(to.y) + (++moves % 2)));
    return views::pixels(x0, y0, width, height) != before;
  })) << "the program showed no selection while the button was down";
  // The pointer goes back to the exact end point before the button is released.
  EXPECT_TRUE(views::moveTo(static_cast<int>(to.x), static_cast<int>(to.y)));
  EXPECT_TRUE(views::release());
}

}  // namespace orvak::test
