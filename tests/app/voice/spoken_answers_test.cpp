/*
 * Tests SpokenAnswers against scripted collaborators: ScriptedAsk keeps each question with its
 * text and completion callbacks, the fixture fires them by question index and drains virtual time
 * so posted work runs, and ScriptedEngine records every sentence sent to speech. The player is a
 * ScriptedRead whose quotes and ended flag steer what happens after an answer and whose resumes
 * record it. SpokenAnswers' context callbacks are wired to the fixture's counters and vectors, so
 * each test checks statuses, listens, resumes, stops and saved items. A test calls answer or
 * answerBefore, then piece and finish, then advances virtual time so queued speech plays out
 * before it checks what followed.
 */
#include "app/voice/spoken_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/audio/audio_graph.h"
#include "app/audio/earcon.h"
#include "app/prefs.h"
#include "core/base/dispatch.h"
#include "core/speech/speech_text.h"
#include "platform/defaults.h"
#include "platform/sim/capture_audio_device.h"
#include "tests/app/scripted_engine.h"
#include "tests/support/fakes.h"
#include "tests/support/scripted_read.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

using account::AskAction;
using account::AskReply;
using testing::ScriptedEngine;

// An AccountClient that answers nothing by itself: askStream keeps the question and both
// callbacks, and the test fires them later; the other overrides do nothing.
class ScriptedAsk final : public AccountClient {
 public:
  std::vector<account::AskQuestion> asked;
  std::vector<std::function<void(const std::string&)>> pieces;
  std::vector<std::function<void(account::Result<AskReply>)>> dones;
  void refresh() override {}
  std::optional<std::uint64_t> lastRefresh() const override { return std::nullopt; }
  void handle(const std::string&) override {}
  // The three vectors are pushed together, so index n in each belongs to the n-th question asked,
  // which is the index piece and finish take.
  account::Exchange askStream(const account::AskQuestion& q, std::function<void(const std::string&)> onText,
                              std::function<void(account::Result<AskReply>)> done) override {
    asked.push_back(q);
    pieces.push_back(std::move(onText));
    dones.push_back(std::move(done));
    return {};
  }
};

using test::MemoryStore;

// Builds an action's input from whichever fields are given; with({}, {}, 2), for example, sets
// only sentences to 2, as a skip of two needs.
AskAction::Input with(std::optional<std::string> quote, std::optional<std::string> text = {},
                      std::optional<std::int64_t> sentences = {}, std::optional<double> rate = {}) {
  AskAction::Input in;
  in.quote = std::move(quote);
  in.text = std::move(text);
  in.sentences = sentences;
  in.rate = rate;
  return in;
}

AskReply reply(std::string answer, std::vector<AskAction> actions = {}, std::optional<bool> refused = {}) {
  // Empty actions become nullopt rather than an empty vector, so reply("x") carries no actions
  // field at all.
  return {std::move(answer), actions.empty() ? std::nullopt : std::optional(std::move(actions)), refused};
}

struct AnswersFixture : ::testing::Test {
  AnswersFixture() {
    // Earcon cues are enabled and the graph plays into the capture device over tape, so a test can
    // read the samples that reached it.
    Earcon::enabled = true;
    graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(tape), [](const std::string&) {});
    answers = SpokenAnswers::make(Definer::make(graph), graph);
    // The first figure is each scripted sentence's length in seconds, as the highlight test's
    // two-second sentences show.
    engine->autoSpeak = ScriptedEngine::Auto{0.5, 0.1};
    auto& c = answers->context;
    // The lambda reads attached on each call, so a test that sets attached to nullptr runs as if
    // no read were under way without rewiring the context.
    c.player = [this] { return attached; };
    c.status = [this](const std::string& s) { statuses.push_back(s); };
    c.listenForReply = [this] { ++listens; };
    c.onReadAt = [this](std::optional<std::string> q) { readAts.push_back(q); };
    c.onStop = [this] { ++stops; };
    c.store = [this]() -> ResearchStore* { return &store; };
    c.makeAnswerEngine = [this] { return engine; };
    c.account = ask;
    c.prefs = prefs;
    c.log = [this](const std::string& l) { log.push_back(l); };
  }
  // at() throws for a question never asked; the drain then runs whatever the piece posted.
  void piece(std::size_t question, const std::string& text) {
    ask->pieces.at(question)(text);
    vt.drain();
  }
  void finish(std::size_t question, account::Result<AskReply> r) {
    ask->dones.at(question)(std::move(r));
    vt.drain();
  }
  std::vector<std::string> sentTexts() const {
    std::vector<std::string> out;
    for (const auto& s : engine->sent) out.push_back(s.text);
    return out;
  }
  bool sawStatus(const std::string& s) const {
    return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
  }

  // Time moves only when a test calls advance, so listens and resumes that wait on speech
  // finishing change only after it.
  dispatch::VirtualTime vt;
  std::shared_ptr<platform::AudioTape> tape = std::make_shared<platform::AudioTape>();
  std::shared_ptr<AudioGraph> graph;
  std::shared_ptr<SpokenAnswers> answers;
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>(Vendor::onDevice, 22050);
  std::shared_ptr<ScriptedAsk> ask = std::make_shared<ScriptedAsk>();
  std::shared_ptr<test::ScriptedRead> player = [] {
    auto p = std::make_shared<test::ScriptedRead>();
    // These four strings reappear, in this order, in the AskQuestion that the first test expects.
    p->context = ReadContext{"The page. It goes on.", "It goes on.", "The page.", "A title"};
    p->readSource = {"Browser", "A title", "https://example.org/a"};
    return p;
  }();
  std::shared_ptr<VoicePlayer> attached = player;
  std::shared_ptr<Prefs> prefs =
      std::make_shared<Prefs>(std::make_shared<platform::Defaults>(test::freshDir("prefs") / "defaults.json"));
  MemoryStore store;
  std::vector<std::string> statuses, log;
  std::vector<std::optional<std::string>> readAts;
  int listens = 0, stops = 0;
  // The highlight test derives the saved sentence index from this moment's sentence and
  // docSentence fields.
  ReadMoment moment{3, "It goes on.", 10, 1.0, 13};
};

TEST_F(AnswersFixture, SentencesGoOutAsTheNextOneBeginsAndTheAnswerEndsWithTheOffer) {
  answers->answer("ask", "what is this", moment);
  ASSERT_EQ(ask->asked.size(), 1u);
  EXPECT_EQ(ask->asked[0], (account::AskQuestion{"ask", "what is this", "The page. It goes on.", "It goes on.",
                                                 "The page.", "A title", false}));
  EXPECT_EQ(statuses.back(), "Thinking…");

  piece(0, "The first sentence. The sec");
  EXPECT_TRUE(engine->sent.empty());  // the first is held until the second is known
  piece(0, "ond one ");               // a piece ending in a space: the words must not run together
  piece(0, "follows. A third.");
  // After three pieces only the first sentence has gone out, and it is not marked last.
  EXPECT_EQ(sentTexts(), (std::vector<std::string>{"The first sentence."}));
  EXPECT_FALSE(engine->sent[0].last);

  finish(0, reply("The whole answer."));
  // Only what streamed is spoken (the final answer is for the status line), then the offer.
  EXPECT_EQ(sentTexts(), (std::vector<std::string>{"The first sentence.", "The second one follows.", "A third.",
                                                   "Want me to keep reading?"}));
  EXPECT_TRUE(engine->sent.back().last);
  EXPECT_EQ(statuses.back(), "Answer: The whole answer.");
  EXPECT_EQ(listens, 0);
  // Five seconds is well past four scripted sentences of half a second each, so the reply listener
  // has been started by the time of the check.
  vt.advance(5);
  EXPECT_EQ(listens, 1);  // after the answer was heard, not before
  // The offer asks a question rather than resuming, so the read stays paused.
  EXPECT_TRUE(player->resumes.empty());
}

// With no read attached, answerBefore takes the window's text from idlePage, sends it as the focus
// with before set, and offers to read it.
TEST_F(AnswersFixture, BeforeReadingTheWindowIsAskedAboutAndTheOfferIsToReadIt) {
  attached = nullptr;
  std::optional<SpokenAnswers::IdlePage> page = SpokenAnswers::IdlePage{"Window text here.", "Window"};
  answers->context.idlePage = [&](SpokenAnswers::IdlePageReply give) { give(page); };
  answers->answerBefore("summary", "");
  ASSERT_EQ(ask->asked.size(), 1u);
  EXPECT_TRUE(ask->asked[0].before);
  EXPECT_EQ(ask->asked[0].focus, "Window text here.");
  EXPECT_EQ(statuses.back(), "Summarizing…");
  piece(0, "It is short.");
  finish(0, reply("It is short."));
  EXPECT_EQ(sentTexts(), (std::vector<std::string>{"It is short.", "Want me to read it to you?"}));
  vt.advance(5);
  EXPECT_EQ(listens, 1);

  // idlePage hands over page by reference, so clearing its text here makes the next question fail
  // before anything is asked.
  page->text.clear();
  answers->answerBefore("ask", "why");
  EXPECT_EQ(statuses.back(), "Couldn't read this window");
  EXPECT_EQ(ask->asked.size(), 1u);
}

TEST_F(AnswersFixture, ANewerQuestionSilencesTheOlderAnswer) {
  answers->answer("ask", "first", moment);
  // The third sentence is still open when the second question arrives, and later pieces of
  // question 0 must be dropped.
  piece(0, "Old one. Old two. Old three");
  answers->answer("ask", "second", moment);
  piece(0, " goes on. Old four. Old five.");  // late pieces of the first answer
  finish(0, reply("Old."));
  EXPECT_FALSE(sawStatus("Answer: Old."));
  piece(1, "New one. New two.");
  finish(1, reply("New."));
  vt.advance(10);
  // Only the newer answer leads to listening; the older one's offer is never waited on.
  EXPECT_EQ(listens, 1);
  const auto texts = sentTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Old two."), 0);
  EXPECT_EQ(texts.back(), "Want me to keep reading?");

  // A hold of the hotkey does the same to the answer under way.
  answers->answer("ask", "third", moment);
  // silence cuts the third answer, so none of its pieces, status or listening follow.
  answers->silence();
  piece(2, "Gone one. Gone two. Gone three.");
  finish(2, reply("Gone."));
  vt.advance(10);
  EXPECT_EQ(listens, 1);
  EXPECT_FALSE(sawStatus("Answer: Gone."));
}

TEST_F(AnswersFixture, WhenTheReadEndsTheAnswerIsDroppedButWhatIsQueuedPlaysOut) {
  answers->answer("ask", "q", moment);
  piece(0, "One here. Two here. Three here. Four");
  ASSERT_EQ(engine->sent.size(), 2u);
  // The read ends once two sentences are sent; later pieces are not spoken, and there is no
  // listening and no resume.
  player->ended = true;
  piece(0, " here. Five here.");
  finish(0, reply("Answer."));
  EXPECT_EQ(engine->sent.size(), 2u);
  vt.advance(5);
  EXPECT_EQ(listens, 0);
  EXPECT_TRUE(player->resumes.empty());
  const auto left = tape->channel(0);
  // The left channel still holds over 20000 samples at the level checked, so what was already
  // queued reached the device.
  EXPECT_GT(std::count_if(left.begin(), left.end(), [](float s) { return std::abs(s - 0.25f) < 1e-3f; }), 20000);
}

TEST_F(AnswersFixture, ARefusalIsSpokenFromItsBeginningInPlaceOfWhatStreamed) {
  answers->answer("ask", "q", moment);
  piece(0, "Streamed one. Streamed two. Streamed");
  ASSERT_EQ(engine->sent.size(), 1u);
  // A refusal replaces the streamed text with a fresh run of speech, so prepares rises by one and
  // sentence indices restart at 0.
  const int preparesBefore = engine->prepares;
  engine->sent.clear();
  finish(0, reply("I can't help with that.", {}, true));
  EXPECT_EQ(engine->prepares, preparesBefore + 1);  // a new run
  ASSERT_FALSE(engine->sent.empty());
  EXPECT_EQ(engine->sent[0].index, 0);
  EXPECT_EQ(sentTexts(), (std::vector<std::string>{"I can't help with that.", "Want me to keep reading?"}));
}

TEST_F(AnswersFixture, ActionsDecideWhatHappensAfterTheAnswer) {
  struct Case {
    const char* name;
    std::vector<AskAction> actions;
    std::vector<std::optional<int>> resumes;  // of the player once the answer was heard
    int listens;
    const char* tail;  // the last sentence sent
  };
  const auto act = [](std::string name, AskAction::Input in = {}) { return AskAction{std::move(name), std::move(in)}; };
  // The expected resumes match a skip counted from the moment's 10: 10+2 is 12, -20 clamps to 0,
  // and INT64_MAX clamps to INT_MAX.
  const std::vector<Case> cases{
      {"skip two", {act("skip", with({}, {}, 2))}, {12}, 0, "Answer."},
      {"skip back past the start", {act("skip", with({}, {}, -20))}, {0}, 0, "Answer."},
      {"skip a huge count", {act("skip", with({}, {}, INT64_MAX))}, {INT_MAX}, 0, "Answer."},
      {"keep reading after skip", {act("skip", with({}, {}, 2)), act("keep_reading")}, {12}, 0, "Answer."},
      {"read from a quote found", {act("read_from", with("found it"))}, {7}, 0, "Answer."},
      {"read from a quote not found", {act("read_from", with("nowhere"))}, {}, 1, "Want me to keep reading?"},
      {"an unknown action resumes", {act("dance")}, {std::nullopt}, 0, "Answer."},
  };
  // read_from with "found it" resumes at 7; a quote the player cannot find falls back to the offer
  // and listening.
  player->quotes["found it"] = 7;
  // Every case asks exactly once on the same fixture, so case i's question is question i.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    player->resumes.clear();
    listens = 0;
    engine->sent.clear();
    answers->answer("ask", "q", moment);
    piece(i, "Answer.");
    finish(i, reply("Answer.", c.actions));
    vt.advance(5);
    EXPECT_EQ(player->resumes, c.resumes) << c.name;
    EXPECT_EQ(listens, c.listens) << c.name;
    ASSERT_FALSE(engine->sent.empty()) << c.name;
    EXPECT_EQ(engine->sent.back().text, c.tail) << c.name;
  }

  // Without a read: a quote starts one there, keep_reading starts one from the top.
  attached = nullptr;
  answers->context.idlePage = [](SpokenAnswers::IdlePageReply give) { give(SpokenAnswers::IdlePage{"Text.", "T"}); };
  answers->answerBefore("ask", "q");
  // No piece is fired, so nothing streamed is spoken before the actions run.
  finish(cases.size(), reply("Answer.", {act("read_from", with("a quote"))}));
  answers->answerBefore("ask", "q");
  finish(cases.size() + 1, reply("Answer.", {act("keep_reading")}));
  answers->answerBefore("ask", "q");
  finish(cases.size() + 2, reply("Answer.", {act("stop_reading")}));
  vt.advance(10);
  // read_from hands its quote to onReadAt, keep_reading hands nullopt to start from the top, and
  // stop_reading calls onStop.
  EXPECT_EQ(readAts, (std::vector<std::optional<std::string>>{"a quote", std::nullopt}));
  EXPECT_EQ(stops, 1);
}

TEST(AnswerSpeed, SnapsToTheLadderWithTiesGoingDown) {
  const std::vector<std::pair<std::optional<double>, float>> cases{
      {1.1, 1.0f}, {1.125, 1.0f}, {3.0, 2.0f}, {std::nullopt, 1.0f}, {0.1, 0.8f}, {1.4, 1.5f}, {1.875, 1.75f}};
  // value_or(-1) labels the no-rate case in the failure message.
  for (const auto& [rate, speed] : cases) EXPECT_EQ(SpokenAnswers::snappedSpeed(rate), speed) << rate.value_or(-1);
}

TEST_F(AnswersFixture, SetSpeedIsStoredInTheSettings) {
  answers->answer("ask", "q", moment);
  // 1.6 snaps to 1.5 on the ladder, and that snapped value is what reaches the settings.
  finish(0, reply("Faster now.", {AskAction{"set_speed", with({}, {}, {}, 1.6)}}));
  EXPECT_FLOAT_EQ(prefs->speed(), 1.5f);
}

// Each failure and each empty reply sets the status to its explanation, speaks it, and resumes the
// read with no position only after the speech has had time.
TEST_F(AnswersFixture, AFailedQuestionSpeaksItsExplanationThenTheReadResumes) {
  struct Case {
    account::Result<AskReply> result;
    const char* said;
  };
  const std::vector<Case> cases{
      {account::PlatformFail{account::PlatformFail::Kind::transport, "no route"},
       "I can't reach Orvak right now. Check your connection."},
      {account::Fail::signedOut(), "Sign in to Orvak to ask about what you're reading."},
      {account::Fail::server(429, "slow down"), "Lots of questions right now. Ask me again in a moment."},
      {reply(""), "I couldn't answer that just now."},
      {reply("", {}, true), "I couldn't answer that just now."},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    player->resumes.clear();
    engine->sent.clear();
    answers->answer("ask", "q", moment);
    finish(i, cases[i].result);
    EXPECT_EQ(statuses.back(), cases[i].said);
    std::vector<std::string> said;
    // The expected speech is built as the sentences of the explanation, each passed through
    // SpeechText::spoken.
    for (const auto& sentence : Definer::sentences(cases[i].said)) said.push_back(SpeechText::spoken(sentence, {}));
    EXPECT_EQ(sentTexts(), said);
    EXPECT_TRUE(player->resumes.empty());
    vt.advance(5);
    EXPECT_EQ(player->resumes, (std::vector<std::optional<int>>{std::nullopt})) << cases[i].said;
  }
  EXPECT_EQ(listens, 0);
}

TEST_F(AnswersFixture, SavingAHighlightKeepsTheQuoteAndItsCueDoesNotCutTheAnswer) {
  engine->autoSpeak = ScriptedEngine::Auto{2.0, 0.1};  // sentences of two seconds
  player->quotes["the quote"] = 5;
  answers->answer("ask", "keep this", moment);
  piece(0, "Saved one. Saved two. Saved three. Saved");
  // After 0.4 s the first two-second sentence is playing, so the highlight's cue sounds over
  // speech already under way.
  vt.advance(0.4);  // the first sentence is playing when the answer completes and the cue sounds
  finish(0, reply("Saved.", {AskAction{"highlight", with("the quote")}}));
  ASSERT_EQ(store.items.size(), 1u);
  const auto& item = store.items[0];
  EXPECT_EQ(item.kind, ResearchItem::Kind::highlight);
  EXPECT_EQ(item.quote, "the quote");
  // The quote's index 5 is mapped through the moment's sentence and docSentence to an index in the
  // document.
  EXPECT_EQ(item.sentenceIndex, 5 - moment.sentence + moment.docSentence);
  EXPECT_EQ(item.app, "Browser");
  EXPECT_EQ(item.transcript, "keep this");
  EXPECT_TRUE(sawStatus("Highlighted ✓"));
  // Four sentences of two seconds from 0.2 s on: the read resumes only once all were heard.
  vt.advance(7.4);
  EXPECT_TRUE(player->resumes.empty());
  vt.advance(1.5);
  EXPECT_EQ(player->resumes.size(), 1u);

  // With refuse set, the save fails: the log gets one line and the status reports the failure
  // instead of the saved note.
  store.refuse = true;
  answers->answer("ask", "note this", moment);
  finish(1, reply("Noted.", {AskAction{"note", with({}, "a thought")}}));
  EXPECT_TRUE(sawStatus("Couldn't save — see log"));
  EXPECT_FALSE(sawStatus("Note saved ✓"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "research save failed: disk full"), 1);
  vt.advance(5);
  EXPECT_EQ(player->resumes.size(), 2u);  // the answer still played
}

// The library may wait seconds on a lock another program holds: the note is kept off the main
// queue, where the answer is spoken and the read resumed, and the status line still says the note
// was saved before it shows the answer.
TEST_F(AnswersFixture, ANoteAnAnswerAsksForIsKeptOffTheMainQueue) {
  // Left unset if onSave never runs; otherwise it records whether the save ran on the main queue.
  std::optional<bool> savedOnMain;
  // How many statuses came before the save, so the check below looks only at the ones after it.
  std::size_t statusesBeforeSave = 0;
  store.onSave = [&] {
    savedOnMain = dispatch::main().isCurrent();
    statusesBeforeSave = statuses.size();
  };
  answers->answer("ask", "note this", moment);
  finish(0, reply("Noted.", {AskAction{"note", with({}, "a thought")}}));
  ASSERT_TRUE(savedOnMain) << "never saved";
  EXPECT_FALSE(*savedOnMain) << "the main queue waited for the store";
  ASSERT_EQ(store.items.size(), 1u);
  EXPECT_EQ(store.items[0].note, "a thought");
  // The statuses after the save must be exactly the note's, then the answer's, even though the
  // save itself runs off the main queue.
  const std::vector<std::string> after(statuses.begin() + static_cast<std::ptrdiff_t>(statusesBeforeSave),
                                       statuses.end());
  EXPECT_EQ(after, (std::vector<std::string>{"Note saved ✓", "Answer: Noted."}));
  vt.advance(5);
  EXPECT_EQ(player->resumes.size(), 1u);
}

}  // namespace
}  // namespace orvak
