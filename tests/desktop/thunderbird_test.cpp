// Thunderbird reading its mail: a fresh profile whose local folder holds the test's mails, each
// mail shown in Thunderbird's message window. A mail is read as a mail: its subject first, then
// its body whole (the text after a link, a table's numbers), without the mail's own furniture; a
// click in it starts the read there, and the band lies on the sentence's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capture.h"
#include "app/capture/click_tracker.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/page/reading_profile.h"
#include "core/speech/sentence_splitter.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
// Last: Xlib's macros (None, Bool, Status) must not meet the names of the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace orvak {
namespace {

struct Mail {
  const char* name;
  const char* subject;
  std::string message;  // as the mail's file holds it, headers and body
  std::string ownText;  // the mail's text as its reader sees it: the subject, then the body
  const char* clickOn;  // the start of a sentence the test clicks on
  const char* selectOn;  // words the test selects, on one line
};

const char* kHeaders = "From: Mara Quill <mara@example.org>\nTo: reader@example.org\nDate: Mon, 03 Jun 2024 09:00:00 +0000\n";

std::vector<Mail> mails() {
  return {
      {"ferry",
       "The ferry timetable for June",
       std::string(kHeaders) +
           "Subject: The ferry timetable for June\nMessage-ID: <ferry@example.org>\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=utf-8\n\n"
           "Hello Tom,\n\n"
           "The new timetable for the June crossings is posted at https://example.org/ferry/june and the first boat\n"
           "now leaves at half past six. Please tell the other pilots before Friday, since the harbour office\n"
           "closes early that week.\n\n"
           "Best wishes,\nMara\n\n-- \nMara Quill, harbour office\n",
       "The ferry timetable for June Hello Tom, The new timetable for the June crossings is posted at "
       "https://example.org/ferry/june and the first boat now leaves at half past six. Please tell the other pilots "
       "before Friday, since the harbour office closes early that week. Best wishes, Mara -- Mara Quill, harbour office",
       "Please tell the other pilots", "The new timetable for the June crossings"},
      {"news",
       "Harbour Weekly: the spring catch in numbers",
       std::string(kHeaders) +
           "Subject: Harbour Weekly: the spring catch in numbers\nMessage-ID: <news@example.org>\nMIME-Version: 1.0\n"
           "Content-Type: text/html; charset=utf-8\n\n"
           "<!doctype html><html><body style=\"font-family: sans-serif\">\n"
           "<table width=\"100%\"><tr><td align=\"right\"><a href=\"https://example.org/view\">View in browser</a> "
           "<a href=\"https://example.org/unsubscribe\">Unsubscribe</a></td></tr></table>\n"
           "<p><img src=\"https://example.org/logo.png\" alt=\"Harbour Weekly logo\" width=\"120\" height=\"40\"></p>\n"
           "<h1>The spring catch in numbers</h1>\n"
           "<p>The fleet landed more fish this spring than in any year since the new quay opened, and the market "
           "stayed open late on three evenings to sell it all.</p>\n"
           "<table border=\"1\"><tr><th>Catch</th><th>Kilograms</th></tr><tr><td>Herring</td><td>310,000</td></tr>"
           "<tr><td>Mackerel</td><td>18,000</td></tr><tr><td>Cod</td><td>4,500</td></tr></table>\n"
           "<p>The harbour master thanks every crew for landing their boxes before the tide turned.</p>\n"
           "</body></html>\n",
       "Harbour Weekly: the spring catch in numbers The spring catch in numbers The fleet landed more fish this "
       "spring than in any year since the new quay opened, and the market stayed open late on three evenings to sell "
       "it all. Catch Kilograms Herring 310,000 Mackerel 18,000 Cod 4,500 The harbour master thanks every crew for "
       "landing their boxes before the tide turned.",
       "The harbour master thanks", "The fleet landed more fish"},
  };
}

// A profile that starts with no first-run page, no account wizard and no mail check, whose local
// folder's Inbox holds `mails` (an mbox file).
std::filesystem::path thunderbirdProfile(const std::vector<Mail>& all) {
  const std::filesystem::path profile = test::freshDir("thunderbird");
  const std::filesystem::path folder = profile / "Mail" / "Local Folders";
  std::filesystem::create_directories(folder);
  std::ofstream(profile / "user.js") << R"(user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("mail.spotlight.firstRunDone", true);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.rights.version", 1);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("mail.remote_content.allow", false);
user_pref("mail.accountmanager.accounts", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
)";
  std::ofstream inbox(folder / "Inbox");
  for (const Mail& mail : all) inbox << "From - Mon Jun 03 09:00:00 2024\n" << mail.message << "\n";
  return profile;
}

// Raises and focuses the top-level window whose title holds `words` (this desktop has no window
// manager): Thunderbird shows a mail opened from its file in a window beside its main one.
bool focusWindowTitled(const std::string& words) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
        found = std::string(name).find(words) != std::string::npos;
        if (found) {
          XRaiseWindow(display, children[i]);
          XSetInputFocus(display, children[i], RevertToParent, CurrentTime);
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return found;
}

// Thunderbird started on the profile, what it printed kept as it comes: its warnings and the
// assertions of its accessibility bridge.
struct Thunderbird {
  explicit Thunderbird(const std::filesystem::path& profile, std::vector<std::string> files = {}) : process([&] {
    std::vector<std::string> argv = {"thunderbird", "--no-remote", "--profile", profile.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
  }(), {}, test::ChildProcess::Output::readWithErrors) {}

  // Reads what it printed since, so that it never waits on a full pipe.
  void drain() {
    while (auto line = process.readLine(0)) printed.push_back(std::move(*line));
  }

  test::ChildProcess process;
  std::vector<std::string> printed;
  std::shared_ptr<atspi::AtspiDesktop> desktop = std::make_shared<atspi::AtspiDesktop>();
};

// Captures the window titled `title` until `wanted` takes a capture (bounded).
std::optional<Capture> captureMail(Thunderbird& thunderbird, const std::string& title,
                                   const std::function<bool(const Capture&)>& wanted) {
  const auto workspace = x11::X11Workspace::open();
  EXPECT_TRUE(workspace);
  if (!workspace) return std::nullopt;
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  const auto capturer = Capturer::make(thunderbird.desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  std::optional<Capture> capture;
  test::pollUntil(60, [&] {
    thunderbird.drain();
    if (!focusWindowTitled(title)) return false;
    const auto outcome = test::captureOnce(*capturer);
    const auto* c = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
    if (c != nullptr && wanted(*c)) capture = *c;
    return capture.has_value();
  });
  return capture;
}

// A capture that holds the mail's subject and a sentence of its body, and reads as the one before
// it: Thunderbird has finished showing the mail. (On a loaded machine it may show the subject over
// "Loading Message…" for longer than two captures.)
struct Settled {
  explicit Settled(const Mail& mail) : mail(mail) {}
  bool operator()(const Capture& c) {
    last = c.clean.text;
    if (c.clean.chars == 0 || !c.clean.text.starts_with(mail.subject)) return false;
    if (c.clean.text.find(mail.clickOn) == std::string::npos) return false;
    const bool same = previous == c.clean.text;
    previous = c.clean.text;
    return same;
  }
  const Mail& mail;
  std::optional<std::string> previous;
  std::string last = "(no capture)";
};

// The mail is read as a mail: its subject first, then its body whole, and the band of the body's
// first words lies on their line.
void expectReadAsAMail(const Capture& capture, const Mail& mail) {
  EXPECT_EQ(capture.profile->name, "mail-thunderbird");
  const std::string& text = capture.clean.text;
  EXPECT_TRUE(text.starts_with(mail.subject)) << text;
  EXPECT_GE(test::wordF1(text, mail.ownText), 0.95) << text;

  const int bodyStart = static_cast<int>(text.find("\n\n")) + 2;
  ASSERT_GT(bodyStart, 1) << text;
  const auto span = std::find_if(capture.clean.spans.begin(), capture.clean.spans.end(),
                                 [&](const TextSpan& s) { return s.start <= bodyStart && bodyStart < s.end; });
  ASSERT_NE(span, capture.clean.spans.end());
  const auto holder = AXWalker::frame(capture.elements.at(static_cast<std::size_t>(span->node)));
  ASSERT_TRUE(holder);
  auto measurer = Highlighter::measurerFor(capture);
  measurer.setSpokenText(std::make_shared<const text::GraphemeText>(text));
  const auto band = measurer.measure({bodyStart, bodyStart + 12});
  ASSERT_FALSE(band.empty());
  EXPECT_GE(band.front().y + band.front().height / 2, (*holder)[1]);
  EXPECT_LE(band.front().y + band.front().height / 2, (*holder)[1] + (*holder)[3]);
}

// A click on a later sentence of the mail starts the next read at that sentence.
void expectAClickStartsTheRead(Thunderbird& thunderbird, const Capture& capture, const Mail& mail,
                               const std::string& title) {
  const auto word = test::placeOfWords(capture, mail.clickOn);
  ASSERT_TRUE(word) << "the clicked words tell no place in\n" << capture.clean.text;
  const auto clicks = test::clickSeenByATracker(thunderbird.desktop, {word->x, word->y, word->width / 8, word->height});
  ASSERT_TRUE(clicks) << "no click seen";
  Settled settled(mail);
  const auto after = captureMail(thunderbird, title, settled);
  ASSERT_TRUE(after) << settled.last;
  EXPECT_EQ(clicks->offset(*after), static_cast<int>(after->clean.text.find(mail.clickOn)));
}

// The accessibility bridge asserts when asked what an element does not have.
void expectNoBridgeAssertion(Thunderbird& thunderbird) {
  thunderbird.drain();
  for (const auto& line : thunderbird.printed) {
    EXPECT_EQ(line.find("ATK_IS_"), std::string::npos) << line;
  }
}

TEST(Thunderbird, EachMailIsReadSubjectFirstWholeAndFromTheSentenceClicked) {
  const std::vector<Mail> all = mails();
  const std::filesystem::path profile = thunderbirdProfile(all);
  for (const Mail& mail : all) {
    SCOPED_TRACE(mail.name);
    const std::filesystem::path file = profile / (std::string(mail.name) + ".eml");
    std::ofstream(file) << mail.message;
    Thunderbird thunderbird(profile, {file.string()});
    ASSERT_TRUE(test::waitForWindows(*thunderbird.desktop, thunderbird.process.pid()));
    Settled settled(mail);
    const auto capture = captureMail(thunderbird, mail.subject, settled);
    ASSERT_TRUE(capture) << "last text: " << settled.last;
    expectReadAsAMail(*capture, mail);
    expectAClickStartsTheRead(thunderbird, *capture, mail, mail.subject);
    expectNoBridgeAssertion(thunderbird);
  }
}

// A plain mail of `written` (a paragraph to a line) filled to 72 columns, as a mail program writes
// one: its paragraphs' lines are read as one, its sentences as many as its own (within 5 %); with
// `clicked`, a click on a sentence that starts in the middle of a line then starts the read at the
// sentence, not at the line.
void readsAFilledMailAsProse(const std::string& written, bool clicked) {
  const std::string body = test::filledTo72Columns(written);
  const std::string subject = "The keeper's log";
  const Mail mail{"keeper", "The keeper's log",
                  std::string(kHeaders) + "Subject: " + subject +
                      "\nMessage-ID: <keeper@example.org>\nMIME-Version: 1.0\n"
                      "Content-Type: text/plain; charset=utf-8\n\n" + body,
                  subject + "\n" + written,
                  "Then he writes the night's weather", "the beam sweeps"};
  const std::filesystem::path profile = thunderbirdProfile({mail});
  const std::filesystem::path file = profile / "keeper.eml";
  std::ofstream(file) << mail.message;
  Thunderbird thunderbird(profile, {file.string()});
  ASSERT_TRUE(test::waitForWindows(*thunderbird.desktop, thunderbird.process.pid()));
  Settled settled(mail);
  const auto capture = captureMail(thunderbird, subject, settled);
  ASSERT_TRUE(capture) << "last text: " << settled.last;
  const auto own = test::spokenSentencesOf(body);
  const std::string& read = capture->clean.text;
  const std::string bodyRead = read.substr(std::min(read.size(), read.find("\n\n") + 2));
  int sentences = 0;
  for (const auto& s : SentenceSplitter::split(bodyRead, SentenceSplitter::kMaxSentenceChars)) {
    sentences += text::trim(s).empty() ? 0 : 1;
  }
  EXPECT_NEAR(sentences, static_cast<double>(own.size()), 0.05 * static_cast<double>(own.size())) << read;
  const auto missing = test::sentencesMissing(read, own);
  EXPECT_TRUE(missing.empty()) << "not read whole as one sentence, or out of order: \"" << missing.front()
                               << "\"\nin:\n" << read;
  if (clicked) expectAClickStartsTheRead(thunderbird, *capture, mail, subject);
  expectNoBridgeAssertion(thunderbird);
}

const std::filesystem::path kKeeper = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/keeper.txt";

TEST(Thunderbird, APlainMailFilledTo72ColumnsIsReadAsProse) { readsAFilledMailAsProse(test::readFile(kKeeper), true); }

// The keeper's page with a day book of 500 entries after it: about 3,000 lines once filled. (A click
// in it found no character two runs in five at load 28: that case is the short mail's.)
TEST(Thunderbird, ALongPlainMailFilledTo72ColumnsIsReadAsProse) {
  readsAFilledMailAsProse(test::readFile(kKeeper) + test::dayBookEntries(500), false);
}

// A long mail (the keeper's log, a paragraph for each day) double-tapped as soon as its window is
// in front, while Thunderbird still loads it into the message's document: the read waits for the
// message, and it is read whole, never the status bar's "Loading Message…".
TEST(Thunderbird, ALongMailDoubleTappedWhileItLoadsIsReadWhole) {
  const std::string log = test::readFile(std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/logbook.txt");
  ASSERT_FALSE(log.empty());
  std::string body = "<!doctype html><html><body>\n";
  std::string own = "The keeper's log";
  for (std::size_t from = 0; from < log.size();) {
    const std::size_t end = std::min(log.find('\n', from), log.size());
    body += "<p>" + log.substr(from, end - from) + "</p>\n";
    own += " " + log.substr(from, end - from);
    from = end + 1;
  }
  body += "</body></html>\n";
  const Mail mail{"log", "The keeper's log",
                  std::string(kHeaders) +
                      "Subject: The keeper's log\nMessage-ID: <log@example.org>\nMIME-Version: 1.0\n"
                      "Content-Type: text/html; charset=utf-8\n\n" + body,
                  own, "", ""};
  const std::filesystem::path profile = thunderbirdProfile({mail});
  const std::filesystem::path file = profile / "log.eml";
  std::ofstream(file) << mail.message;
  Thunderbird thunderbird(profile, {file.string()});
  ASSERT_TRUE(test::waitForWindows(*thunderbird.desktop, thunderbird.process.pid()));
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  const auto capturer = Capturer::make(thunderbird.desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  ASSERT_TRUE(test::pollUntil(60, [&] {
    thunderbird.drain();
    return focusWindowTitled(mail.subject);
  })) << "the mail's window never showed";
  const auto outcome = test::captureOnce(*capturer);
  ASSERT_TRUE(outcome) << "the capture never ended";
  const auto* read = std::get_if<Capture>(&*outcome);
  ASSERT_NE(read, nullptr) << std::get<CaptureError>(*outcome).description();
  EXPECT_TRUE(read->clean.text.starts_with(mail.subject)) << read->clean.text;
  EXPECT_EQ(read->clean.text.find("Loading"), std::string::npos) << read->clean.text;
  EXPECT_GE(test::wordF1(read->clean.text, mail.ownText), 0.95) << read->clean.text;
  expectNoBridgeAssertion(thunderbird);
}

// With no mail chosen, the message pane is empty, not loading: a read of the main window takes it
// as it is, at its first walk, instead of walking again until the loading limit.
void expectReadAtOnceWithNoMailChosen(Thunderbird& thunderbird, const std::string& title) {
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  const auto capturer = Capturer::make(thunderbird.desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  thunderbird.drain();
  ASSERT_TRUE(focusWindowTitled(title));
  const auto outcome = test::captureOnce(*capturer);
  ASSERT_TRUE(outcome) << "the capture never ended";
  const auto* read = std::get_if<Capture>(&*outcome);
  ASSERT_NE(read, nullptr) << std::get<CaptureError>(*outcome).description();
  EXPECT_EQ(read->attempts, 1) << "walked again as if a mail were loading; read:\n" << read->clean.text;
}

void clickMiddle(const ax::Rect& r) { test::clickAt(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2)); }

// The place of the smallest element of Thunderbird's windows that `is`: the folder or the message
// itself rather than a pane that holds it; none while there is none.
std::optional<ax::Rect> placeOf(const ax::Element& application, const std::function<bool(const AXNode&)>& is) {
  const auto windows = application.attribute(ax::attr::windows);
  const auto* list = windows ? windows.value.as<ax::ElementList>() : nullptr;
  if (list == nullptr) return std::nullopt;
  std::optional<Frame> best;
  for (const ax::Element& window : *list) {
    const WalkResult walk = AXWalker::walk(window);
    for (const AXNode& n : walk.nodes) {
      if (!is(n) || !n.frame || (*n.frame)[2] < 2 || (*n.frame)[3] < 2) continue;
      if (!best || (*n.frame)[2] * (*n.frame)[3] < (*best)[2] * (*best)[3]) best = n.frame;
    }
  }
  if (!best) return std::nullopt;
  return ax::Rect{(*best)[0], (*best)[1], (*best)[2], (*best)[3]};
}

// A folder of the folder pane, by its name ("Inbox, 1 unread message" is the Inbox).
std::function<bool(const AXNode&)> folder(const std::string& name) {
  return [name](const AXNode& n) { return n.role == Role::row && n.title && n.title->starts_with(name); };
}

// The mail's line in the list of messages, or its subject there: what names the subject.
std::function<bool(const AXNode&)> listing(const std::string& subject) {
  return [subject](const AXNode& n) { return n.title && n.title->find(subject) != std::string::npos; };
}

// The main window, as a new user meets it: the local folders opened in the folder pane, their
// Inbox chosen, each mail chosen in turn in the list of messages and read from the message pane;
// before the first is chosen and after the last is let go of, the empty pane is not waited for.
TEST(Thunderbird, TheMessagePaneOfTheMainWindowIsReadAsAMail) {
  const std::vector<Mail> all = mails();
  const std::filesystem::path profile = thunderbirdProfile(all);
  Thunderbird thunderbird(profile);
  const auto application = test::waitForWindows(*thunderbird.desktop, thunderbird.process.pid());
  ASSERT_TRUE(application);
  const std::string title = "Local Folders - Mozilla Thunderbird";
  const auto placed = [&](const std::function<bool(const AXNode&)>& is) {
    std::optional<ax::Rect> place;
    test::pollUntil(60, [&] {
      thunderbird.drain();
      place = focusWindowTitled(title) ? placeOf(*application, is) : std::nullopt;
      return place.has_value();
    });
    return place;
  };
  // The account's folders are folded at first: chosen, the right arrow unfolds them.
  const auto folders = placed(folder("Local Folders"));
  ASSERT_TRUE(folders) << "no local folders in the folder pane";
  clickMiddle(*folders);
  std::optional<ax::Rect> inbox;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    test::pressKey(XK_Right);
    inbox = placeOf(*application, folder("Inbox"));
    return inbox.has_value();
  })) << "the local folders never unfolded";
  clickMiddle(*inbox);
  ASSERT_TRUE(placed(listing(all.front().subject))) << "the Inbox never listed its mails";
  {
    SCOPED_TRACE("the Inbox chosen, no mail yet");
    expectReadAtOnceWithNoMailChosen(thunderbird, title);
  }
  std::optional<ax::Rect> lastRow;  // found while no mail's header names its subject too
  for (const Mail& mail : all) {
    SCOPED_TRACE(mail.name);
    const auto row = placed(listing(mail.subject));
    ASSERT_TRUE(row) << "the mail is not listed";
    lastRow = row;
    clickMiddle(*row);
    Settled settled(mail);
    const auto capture = captureMail(thunderbird, title, settled);
    ASSERT_TRUE(capture) << "last text: " << settled.last;
    expectReadAsAMail(*capture, mail);
    expectAClickStartsTheRead(thunderbird, *capture, mail, title);

    // Words selected with the mouse: the read starts where the selection does.
    const auto words = test::placeOfWords(*capture, mail.selectOn);
    ASSERT_TRUE(words) << capture->clean.text;
    const int y = static_cast<int>(words->y + words->height / 2);
    const auto selection = test::seenByATracker(thunderbird.desktop, [&] {
      test::dragAcross(static_cast<int>(words->x + words->width / 16), y, static_cast<int>(words->x + words->width) - 1, y);
    });
    ASSERT_TRUE(selection) << "no selection seen";
    Settled again(mail);
    const auto selected = captureMail(thunderbird, title, again);
    ASSERT_TRUE(selected) << again.last;
    EXPECT_EQ(selection->offset(*selected), static_cast<int>(selected->clean.text.find(mail.selectOn)));

    // A sentence selected with the keys: the caret put before its first letter, then Shift and
    // Down. The read starts where the selection does.
    const auto sentence = test::placeOfWords(*selected, mail.clickOn);
    ASSERT_TRUE(sentence) << selected->clean.text;
    test::clickAt(static_cast<int>(sentence->x) + 1, static_cast<int>(sentence->y + sentence->height / 2));
    test::pressKey(XK_Down, {XK_Shift_L});
    std::string lastSelection = "(none)";
    const auto byKeys = captureMail(thunderbird, title, [&](const Capture& c) {
      if (c.selectedText) lastSelection = *c.selectedText;
      return c.clean.text.starts_with(mail.subject) && c.selectedRange && c.selectedText &&
             c.selectedText->starts_with(mail.clickOn);
    });
    ASSERT_TRUE(byKeys) << "last selection read: " << lastSelection;
    EXPECT_EQ(byKeys->selectedRange->start, static_cast<int>(byKeys->clean.text.find(mail.clickOn)));
  }
  // The last mail read let go of in the list (Control and Space on its chosen line): the pane is
  // empty again.
  ASSERT_TRUE(lastRow);
  clickMiddle(*lastRow);
  test::pressKey(XK_space, {XK_Control_L});
  ASSERT_TRUE(test::pollUntil(30, [&] {
    const auto emptied = placeOf(*application, [](const AXNode& n) { return n.domId == "messagepane"; });
    return !emptied;
  })) << "the mail stayed chosen";
  {
    SCOPED_TRACE("a mail read, then let go of");
    expectReadAtOnceWithNoMailChosen(thunderbird, title);
  }
  expectNoBridgeAssertion(thunderbird);
}

}  // namespace
}  // namespace orvak
