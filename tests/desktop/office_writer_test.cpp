// LibreOffice Writer read through the AT-SPI backend: a report longer than one screen, with
// headings, a link inside a sentence, a list, a table and a footnote. Writer shows the
// accessibility service only the paragraphs on screen, so a read moves its view on and fetches
// what follows until the document ends. One Writer serves every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/capturer.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "core/text/code_points.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/proc_apps.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";
// The launcher starts Writer's own process (again, after making a fresh user profile).
constexpr const char* kWriter = "soffice";

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process running Writer's executable among the descendants of `launcher`; none yet.
std::optional<pid_t> writerProcess(pid_t launcher) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    pid_t pid = 0;
    try {
      pid = static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    } catch (const std::exception&) {
      continue;
    }
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path() / "exe", ec).filename() != "soffice.bin") continue;
    for (pid_t up = pid; up > 1;) {
      if (up == launcher) return pid;
      std::istringstream stat(fileText("/proc/" + std::to_string(up) + "/stat"));
      std::string skip;
      stat >> skip >> skip >> skip >> up;  // pid, name, state, parent
      if (!stat) break;
    }
  }
  return std::nullopt;
}

// Lower-case words of letters and digits.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// The F1 score of the words of `read` against those of `truth`, counted as bags of words.
double wordF1(std::string_view read, std::string_view truth) {
  std::map<std::string, int> want;
  for (auto& w : words(truth)) ++want[w];
  const auto got = words(read);
  int common = 0;
  for (const auto& w : got) {
    if (auto it = want.find(w); it != want.end() && it->second > 0) {
      --it->second;
      ++common;
    }
  }
  const auto truthWords = static_cast<double>(words(truth).size());
  if (common == 0) return 0;
  const double precision = common / static_cast<double>(got.size());
  const double recall = common / truthWords;
  return 2 * precision * recall / (precision + recall);
}

// The sentences of the document's own text: its lines cut after each full stop.
std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest = text::trim(line);
    for (auto stop = rest.find(". "); !rest.empty(); stop = rest.find(". ")) {
      const std::string_view s = stop == std::string_view::npos ? rest : rest.substr(0, stop + 1);
      if (s.size() > 30 && s.ends_with('.')) out.emplace_back(s);
      rest = stop == std::string_view::npos ? std::string_view() : text::trim(rest.substr(stop + 2));
    }
  }
  return out;
}

class OfficeWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new std::filesystem::path(test::freshDir("writer-home"));
    // No first-start dialog, no tip of the day: the document's window is the one in front.
    const auto user = *home_ / ".config/libreoffice/4/user";
    std::filesystem::create_directories(user);
    std::ofstream(user / "registrymodifications.xcu")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>7.4</value></prop></item>
</oor:items>
)";
    const auto document = *home_ / "river-report.odt";
    std::filesystem::copy_file(kFixtures / "river-report.odt", document);
    // GTK's bridge puts Writer on the accessibility bus.
    writer_ = new test::ChildProcess({kWriter, "--norestore", "--nologo", document.string()},
                                     {"HOME=" + home_->string(), "SAL_USE_VCLPLUGIN=gtk3"}, true);
    desktop_ = new std::shared_ptr<atspi::AtspiDesktop>(std::make_shared<atspi::AtspiDesktop>());
  }
  static void TearDownTestSuite() {
    delete desktop_;
    delete writer_;
    delete home_;
  }

  void SetUp() override {
    pid_t pid = 0;
    ASSERT_TRUE(test::pollUntil(60, [&] {
      const auto running = writerProcess(writer_->pid());
      if (!running) return false;
      pid = *running;
      auto windows = (*desktop_)->application(pid).attribute(ax::attr::windows);
      return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
    })) << "Writer never showed a window";
    const auto front = x11::describeProcess(pid, std::pair<std::string, std::string>{"libreoffice", "libreoffice-writer"});
    ASSERT_TRUE(front);
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    capturer_ = Capturer::make(*desktop_, std::make_shared<test::ProgramInFront>(*front),
                               std::make_shared<sim::SimEvents>(sim));
  }

  std::optional<Capture> capture() {
    std::optional<CaptureOutcome> outcome;
    capturer_->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return std::nullopt;
    if (auto* c = std::get_if<Capture>(&*outcome)) return *c;
    last_ = std::get<CaptureError>(*outcome).description();
    return std::nullopt;
  }

  // A capture that holds the document's title, once two in a row agree (Writer lays the document
  // out after its window shows, and fills its paragraphs in as it goes).
  Capture shown() {
    std::optional<Capture> c;
    std::optional<std::string> previous;
    const bool ready = test::pollUntil(60, [&] {
      c = capture();
      if (!c || c->clean.text.find("Report on the River Survey") == std::string::npos) return false;
      const bool same = previous == c->clean.text;
      previous = c->clean.text;
      return same;
    });
    EXPECT_TRUE(ready) << "last: " << (c ? c->clean.text.substr(0, 200) : last_);
    return c.value_or(Capture{});
  }

  std::optional<Capture> more(const Capture& before) {
    std::optional<std::optional<Capture>> answer;
    capturer_->more(std::make_shared<const Capture>(before), [&](std::optional<Capture> c) { answer = std::move(c); });
    if (!dispatch::mainloop::runUntil([&] { return answer.has_value(); }, 30)) return std::nullopt;
    return *answer;
  }

  // The element of the paragraph holding `sentence` in `c`, and where the sentence starts.
  static std::optional<std::pair<ax::Element, int>> paragraphOf(const Capture& c, std::string_view sentence) {
    const auto at = c.clean.text.find(sentence);
    if (at == std::string::npos) return std::nullopt;
    const int start = text::graphemeCount(std::string_view(c.clean.text).substr(0, at));
    for (const auto& span : c.clean.spans) {
      if (span.start <= start && start < span.end && span.node < static_cast<int>(c.elements.size())) {
        return std::pair{c.elements[static_cast<std::size_t>(span.node)], start};
      }
    }
    return std::nullopt;
  }

  static std::filesystem::path* home_;
  static test::ChildProcess* writer_;
  static std::shared_ptr<atspi::AtspiDesktop>* desktop_;
  std::shared_ptr<Capturer> capturer_;
  std::string last_;
};

std::filesystem::path* OfficeWriter::home_ = nullptr;
test::ChildProcess* OfficeWriter::writer_ = nullptr;
std::shared_ptr<atspi::AtspiDesktop>* OfficeWriter::desktop_ = nullptr;

// A paragraph on the first screen.
const std::string kListed = "The drainage board questioned the amount of silt after the storm without any help from the city.";

TEST_F(OfficeWriter, AReadStartsAtTheCaretsParagraph) {
  const Capture before = shown();
  const auto paragraph = paragraphOf(before, kListed);
  ASSERT_TRUE(paragraph) << before.clean.text;
  // A click puts Writer's caret where it lands: here the caret is put in the list's second item.
  ASSERT_EQ(paragraph->first.setAttribute(ax::attr::selectedTextRange, ax::Range{10, 0}), ax::Error::success);
  std::optional<Capture> c;
  ASSERT_TRUE(test::pollUntil(20, [&] {
    c = capture();
    return c && c->clean.start.reason == ReadStart::Reason::cursor;
  })) << (c ? c->clean.text.substr(0, 100) : last_);
  const auto at = c->clean.text.find(kListed);
  ASSERT_NE(at, std::string::npos);
  const int listed = text::graphemeCount(std::string_view(c->clean.text).substr(0, at));
  EXPECT_LE(c->clean.start.offset, listed);
  EXPECT_GE(c->clean.start.offset, listed) << "the caret's paragraph starts the read";

}

TEST_F(OfficeWriter, TheBandLiesOnTheSentencesLine) {
  const Capture c = shown();
  const std::string sentence = "They are updated every Monday morning.";
  const auto paragraph = paragraphOf(c, sentence);
  ASSERT_TRUE(paragraph) << c.clean.text;
  auto measurer = Highlighter::measurerFor(c);
  measurer.setSpokenText(std::make_shared<const text::GraphemeText>(c.clean.text));
  const auto band = measurer.measure({paragraph->second, paragraph->second + text::graphemeCount(sentence)});
  ASSERT_FALSE(band.empty());
  // Where Writer draws the sentence's first character: its line.
  std::optional<std::string> own;
  for (const auto& span : c.clean.spans) {
    if (c.elements[static_cast<std::size_t>(span.node)] == paragraph->first) own = c.nodeTexts[static_cast<std::size_t>(span.node)];
  }
  ASSERT_TRUE(own);
  const auto in = own->find(sentence);
  ASSERT_NE(in, std::string::npos);
  const auto units = text::CodePointMap(own->substr(0, in)).utf16Length();
  const auto bounds = paragraph->first.parameterizedAttribute(ax::query::boundsForRange, ax::Range{units, 1});
  ASSERT_TRUE(bounds.ok());
  const auto* line = bounds.value.as<ax::Rect>();
  ASSERT_TRUE(line);
  ASSERT_GT(line->height, 0);
  for (const auto& rect : band) {
    EXPECT_GT(rect.width, 0);
    EXPECT_NEAR(rect.height, line->height, line->height / 2);
  }
  EXPECT_NEAR(band.front().y, line->y, line->height / 2);
  EXPECT_NEAR(band.front().x, line->x, line->height);
}

// Last: it moves the view on.
TEST_F(OfficeWriter, TheReadGoesOnPastTheFirstScreenInTheDocumentsOrder) {
  Capture read = shown();
  ASSERT_EQ(read.profile.name, "libreoffice-writer");
  ASSERT_TRUE(read.profile.showsPartOfDocument);
  const std::string truth = fileText(kFixtures / "river-report.txt");
  const auto all = sentences(truth);
  // The document's sentences found in order in a text, from the first on: how many.
  const auto inOrder = [&](const std::string& text) {
    std::string flowing = text;
    // A paragraph the view cut (a page's end, the screen's) may come in two, a pause between.
    for (auto at = flowing.find("\n\n"); at != std::string::npos; at = flowing.find("\n\n", at)) {
      flowing.replace(at, 2, " ");
    }
    std::size_t from = 0;
    std::size_t found = 0;
    for (; found < all.size(); ++found) {
      const auto at = flowing.find(all[found], from);
      if (at == std::string::npos) break;
      from = at + all[found].size();
    }
    return found;
  };
  const std::size_t firstScreen = inOrder(read.clean.text);
  const double firstF1 = wordF1(read.clean.text, truth);
  ASSERT_GT(firstScreen, 10u) << read.clean.text;
  ASSERT_LT(firstScreen, all.size()) << "the first screen should not hold the whole report";
  int fetches = 0;
  for (; fetches < 40; ++fetches) {
    auto next = more(read);
    if (!next) break;
    ASSERT_GT(next->clean.chars, read.clean.chars);
    ASSERT_TRUE(next->clean.text.starts_with(read.clean.text)) << "what was read stays as it was";
    read = std::move(*next);
  }
  ASSERT_LT(fetches, 40) << "the read never stopped";
  const std::size_t reached = inOrder(read.clean.text);
  EXPECT_GT(wordF1(read.clean.text, truth), firstF1 + 0.2);
  EXPECT_GE(reached, firstScreen + 15) << "read on " << fetches << " times:\n" << read.clean.text;
  // Headings, the link inside its sentence, the list, and the table's cells row by row.
  for (const std::string piece : {"Section 2: The Channel", "kept on the survey website for anyone",
                                  "Every sediment sample delayed the width of the flood plain in spite of the cold."}) {
    EXPECT_NE(read.clean.text.find(piece), std::string::npos) << piece;
  }
  std::size_t cell = 0;
  for (const std::string text : {"Gauge", "Speed in metres per second", "North", "zero point nine", "Bridge",
                                 "one point eight", "Mill", "zero point six"}) {
    const auto at = read.clean.text.find(text, cell);
    EXPECT_NE(at, std::string::npos) << "table cell missing or out of order: " << text << "\n" << read.clean.text;
    if (at == std::string::npos) break;
    cell = at + text.size();
  }
}

}  // namespace
}  // namespace orvak
