#include "app/voice/voice_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/audio_graph.h"
#include "app/prefs.h"
#include "app/voice/app_voice.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/page/privacy.h"
#include "platform/defaults.h"
#include "platform/sim/capture_audio_device.h"
#include "platform/sim/scripted_recognizer.h"
#include "platform/sim/sim_audio_input.h"
#include "tests/app/scripted_engine.h"
#include "tests/app/voice/threaded_input.h"
#include "tests/support/fakes.h"
#include "tests/support/scripted_read.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

using test::MemoryStore;

struct VoiceFixture : ::testing::Test {
  explicit VoiceFixture(std::vector<platform::RecognitionScript> scripts = {}) {
    Privacy::setKeepTextInLogs(true);
    graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(tape), [](const std::string&) {});
    recognizer = std::make_shared<platform::ScriptedRecognizer>(std::move(scripts));
    VoiceController::Wiring w;
    auto in = std::make_unique<platform::SimAudioInput>(48000);
    mic = in.get();
    w.listener = Listener::make({std::move(in), nullptr, {}, [](const std::string&) {}});
    w.transcriber = Transcriber::make([this](const std::vector<std::string>&) { return recognizer; });
    w.store = [this]() -> ResearchStore* { return &store; };
    w.prefs = prefs;
    w.graph = graph;
    w.playSound = [this](Earcon::Kind kind) { sounds.push_back(kind); };
    w.othersRecording = [this] { return others; };
    w.appName = [](const std::string& id) { return id == "zoom" ? std::string("Zoom") : std::string("another app"); };
    w.outputDeviceName = [] { return std::string("Speakers"); };
    w.voiceLog = voiceLog;
    w.log = [this](const std::string& l) {
      log.push_back(l);
      if (onLog) onLog(l);
    };
    voice = VoiceController::make(std::move(w));
    voice->onStatus = [this](const std::string& s) { statuses.push_back(s); };
    voice->answers().context.makeAnswerEngine = [this] { return engine; };
    voice->setup([](std::optional<std::string>) {});
    vt.drain();
  }
  ~VoiceFixture() override { Privacy::setKeepTextInLogs(false); }

  std::vector<json::Json> records() const {
    std::vector<json::Json> out;
    std::ifstream in(voiceLog);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  void say(const std::string& text, bool idle = false) {
    voice->simulate(text, idle);
    vt.advance(0.01);
  }
  void attach() {
    voice->attach(read);
    vt.drain();
  }

  dispatch::VirtualTime vt;
  std::shared_ptr<platform::AudioTape> tape = std::make_shared<platform::AudioTape>();
  std::shared_ptr<AudioGraph> graph;
  std::shared_ptr<platform::ScriptedRecognizer> recognizer;
  platform::SimAudioInput* mic = nullptr;
  std::shared_ptr<Prefs> prefs =
      std::make_shared<Prefs>(std::make_shared<platform::Defaults>(test::freshDir("prefs") / "defaults.json"));
  std::filesystem::path voiceLog = test::freshDir("logs") / "voice.jsonl";
  MemoryStore store;
  std::vector<std::string> others, statuses, log;
  std::function<void(const std::string&)> onLog;  // told of each log line as it is written
  std::vector<Earcon::Kind> sounds;  // cue sounds played outside the graph
  std::shared_ptr<testing::ScriptedEngine> engine = std::make_shared<testing::ScriptedEngine>();
  std::shared_ptr<test::ScriptedRead> read = [] {
    auto r = std::make_shared<test::ScriptedRead>();
    r->moment = ReadMoment{4, "The fifth sentence.", 4, 1.5, 14};
    r->context = ReadContext{"Text.", "", "Text.", "Title"};
    r->paragraphText = "The whole paragraph.";
    r->readSource = {"Browser", "A page", "https://example.org/"};
    return r;
  }();
  std::shared_ptr<VoiceController> voice;
};

struct HeldFixture : VoiceFixture {
  HeldFixture() : VoiceFixture({{{0.0, "pause", true}}, {{0.0, "pause", true}}, {{0.0, "pause", true}}}) {}
};

// Recognition is told the page of the read as soon as it plays (here already playing when
// attached), and again each time it starts playing, with the part heard then.
TEST_F(VoiceFixture, ThePageOfTheReadIsRecognitionsContextWhileItPlays) {
  read->context = ReadContext{"The page. Its second paragraph.", "", "Its second paragraph.", "Title"};
  attach();
  ASSERT_EQ(recognizer->contexts().size(), 1u);
  EXPECT_EQ(recognizer->contexts().back(),
            (platform::RecognitionContext{"Its second paragraph.", "The page. Its second paragraph."}));
  read->context->section = "The page.";
  read->started();
  vt.drain();
  ASSERT_EQ(recognizer->contexts().size(), 2u);
  EXPECT_EQ(recognizer->contexts().back().near, "The page.");
}

TEST_F(HeldFixture, EachWayOfSpeakingCarriesItsMode) {
  attach();
  voice->holdDown(false, false);
  vt.advance(0.5);
  voice->holdUp(false);
  vt.advance(0.5);
  voice->holdDown(true, false);
  vt.advance(0.5);
  voice->holdUp(false);
  vt.advance(0.5);
  voice->inject("/nonexistent.wav", "L", -20);
  vt.advance(3.9);
  voice->holdDown(false, false);  // 3.9 s after the injection
  vt.advance(0.3);
  voice->holdUp(false);
  vt.advance(0.5);
  voice->inject("/nonexistent.wav", "M", -20);
  vt.advance(4.0);
  voice->holdDown(false, false);  // 4 s after it: a plain hold
  vt.advance(0.3);
  voice->holdUp(false);
  vt.advance(0.5);
  say("pause");
  vt.advance(0.5);
  std::vector<std::string> modes;
  for (const auto& r : records()) modes.push_back(r["mode"].get<std::string>());
  EXPECT_EQ(modes, (std::vector<std::string>{"hold", "idle", "hold+test:L", "hold", "hold+sim"}));
  EXPECT_EQ(records()[0]["command"], "pause");
  EXPECT_EQ(records()[1]["command"], "idle:pause");
  EXPECT_EQ(std::count(log.begin(), log.end(), "inject failed: /nonexistent.wav"), 2);

  // The detector's onset inside the window of an injection is a test of that recording.
  voice->inject("/nonexistent.wav", "D", -20);
  vt.advance(1);
  voice->listenForReply();  // any onset not held; this one opens a session
  vt.advance(5);
  EXPECT_EQ(records().back()["mode"], "test:D");
}

struct HeardFixture : VoiceFixture {
  // The warm-up's script, then one for each utterance.
  HeardFixture()
      : VoiceFixture({{},
                      {{0.0, "pause", true}},
                      {{0.0, "pause", true, 0.2}},
                      {{0.0, "blue sky", true}},
                      {},
                      {{0.0, "the fifth sentence", true}}}) {}
};

// Every utterance heard leaves a log line of what became of it, how long it was and how long the
// action took after the speech ended, without its words, whatever the developer switch says.
TEST_F(HeardFixture, EachUtteranceLogsWhatBecameOfItWithoutItsWords) {
  Privacy::setKeepTextInLogs(false);
  attach();
  for (int held = 0; held < 4; ++held) {
    voice->holdDown(false, false);
    vt.advance(0.5);
    voice->holdUp(false);
    vt.advance(1);
  }
  // The detector: speech for 0.6 s, its end decided after the quiet that follows; the words are
  // the sentence being read, come back through the microphone.
  const std::uint64_t start = dispatch::monotonicNanos();
  voice->handle(Listener::Event::onset(start, -30, -60));
  vt.advance(1.35);
  voice->handle(Listener::Event::end(dispatch::monotonicNanos(), 600));
  vt.advance(1);

  std::vector<std::string> heard;
  for (const auto& line : log) {
    if (line.starts_with("voice: heard ")) heard.push_back(line);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "voice: heard 500 ms (hold) → acted pause · end of speech→action 0 ms",
                       "voice: heard 500 ms (hold) → refused, below confidence (0.20) · end of speech→action 0 ms",
                       "voice: heard 500 ms (hold) → refused, not a command · end of speech→action 0 ms",
                       "voice: heard 500 ms (hold) → refused, nothing heard · end of speech→action 0 ms",
                       "voice: heard 600 ms (vad) → refused, own speech · end of speech→action 750 ms",
                   }));
}

TEST_F(HeldFixture, AHoldIsRefusedWhileAnotherProgramRecordsAndItsReleaseDoesNothing) {
  attach();
  others = {"zoom"};
  voice->holdDown(false, false);
  vt.advance(0.5);
  voice->holdUp(false);
  vt.advance(1);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Zoom is using the mic, so Orvak isn't listening"}));
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(read->pauses, 0);
}

TEST_F(HeldFixture, OneUtteranceAtATimeAndOnlyWithAReader) {
  attach();
  voice->holdDown(false, false);
  vt.advance(0.2);
  voice->holdDown(false, false);  // still held: ignored
  vt.advance(0.2);
  voice->holdUp(false);
  vt.advance(0.5);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(read->pauses, 1);

  // The detector hears speech after the read ended: one record, nothing paused.
  read->ended = true;
  voice->handle(Listener::Event::onset(dispatch::monotonicNanos(), -30, -60));
  EXPECT_EQ(records().size(), 2u);
  EXPECT_EQ(records().back()["outcome"], "noReader");
  EXPECT_EQ(read->pauses, 1);
}

TEST_F(HeldFixture, AnIdleHoldNeverTouchesAReadAndKeepsTheGraphForThirtySeconds) {
  voice->holdDown(true, false);
  vt.advance(0.3);
  voice->holdUp(false);
  vt.advance(0.5);
  EXPECT_EQ(read->pauses, 0);
  EXPECT_TRUE(read->resumes.empty());
  EXPECT_EQ(records().at(0)["outcome"], "pending");  // the idle path keeps it
  vt.advance(28);
  EXPECT_TRUE(graph->engine().isRunning());
  vt.advance(2);
  EXPECT_FALSE(graph->engine().isRunning());
}

TEST_F(HeldFixture, CancelledTooShortAndEndedUtterancesResumeOrVanish) {
  attach();
  voice->holdDown(false, false);
  vt.advance(0.3);
  voice->holdUp(true);
  vt.advance(0.5);
  EXPECT_EQ(records().back()["outcome"], "cancelled");
  EXPECT_EQ(read->resumes, (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_FALSE(records().back().contains("transcript"));

  voice->holdDown(false, false);
  vt.advance(0.05);
  voice->handle(Listener::Event::tooShort(dispatch::monotonicNanos(), 50));
  EXPECT_EQ(records().back()["outcome"], "blip");
  EXPECT_EQ(read->resumes.size(), 2u);
  vt.drain();
  EXPECT_EQ(statuses.back(), "");

  // The read ends while the user still speaks: the utterance goes without a record.
  voice->holdDown(false, false);
  vt.advance(0.2);
  read->endedHook();
  vt.drain();
  voice->holdUp(false);
  vt.advance(1);
  EXPECT_EQ(records().size(), 2u);
}

// Recognition unsure of its words: nothing is done with them, not even a question with the key
// held, and the read goes on at once; the same words it is sure of are acted on.
struct UnsureFixture : VoiceFixture {
  UnsureFixture()
      : VoiceFixture({{},  // the recogniser's warm-up at setup
                      {{0.0, "save a note buy milk", true, 0.3}},
                      {{0.0, "why did they close the harbor", true, 0.3}},
                      {{0.0, "save a note buy milk", true, 0.8}}}) {}
};

TEST_F(UnsureFixture, WordsRecognitionIsUnsureOfAreRefusedAndTheReadResumes) {
  attach();
  for (int i = 0; i < 3; ++i) {
    voice->holdDown(false, false);
    vt.advance(0.5);
    voice->holdUp(false);
    vt.advance(0.5);
  }
  std::vector<std::string> commands;
  for (const auto& r : records()) commands.push_back(r["command"].get<std::string>());
  EXPECT_EQ(commands, (std::vector<std::string>{"unrecognized", "unrecognized", "note"}));
  EXPECT_EQ(read->resumes, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                          [](const std::string& s) { return s.starts_with("Didn't catch that"); }),
            2);
  ASSERT_EQ(store.items.size(), 1u);
  EXPECT_EQ(store.items[0].note, "Buy milk");
}

// Recognition loads for seconds on a worker. A program that quits meanwhile ends its voice
// controller (and closes the microphone) when it lets go of it, not later on that worker, once
// the process may be exiting; the load's end then finds nobody to tell but `done`.
TEST(VoiceSetup, LettingGoWhileRecognitionLoadsEndsTheControllerThen) {
  dispatch::VirtualTime vt;
  auto graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                                [](const std::string&) {});
  std::shared_ptr<VoiceController> voice;
  std::weak_ptr<VoiceController> watched;
  std::optional<bool> endedWhenLetGo;
  VoiceController::Wiring w;
  w.listener = Listener::make({std::make_unique<platform::SimAudioInput>(48000), nullptr, {}, [](const std::string&) {}});
  w.transcriber = Transcriber::make([&](const std::vector<std::string>&) -> std::shared_ptr<platform::Recognizer> {
    voice.reset();  // the program quits while the model loads
    endedWhenLetGo = watched.expired();
    return std::make_shared<platform::ScriptedRecognizer>(std::vector<platform::RecognitionScript>{});
  });
  w.graph = graph;
  w.log = [](const std::string&) {};
  voice = VoiceController::make(std::move(w));
  watched = voice;
  std::vector<std::optional<std::string>> done;
  voice->setup([&](std::optional<std::string> error) { done.push_back(std::move(error)); });
  vt.drain();
  ASSERT_TRUE(endedWhenLetGo.has_value()) << "the recogniser was never made";
  EXPECT_TRUE(*endedWhenLetGo);
  EXPECT_EQ(done, (std::vector<std::optional<std::string>>{std::nullopt}));
}

// Real threads, as on the desktop: the program lets go of its voice commands while the
// microphone's thread hands over chunks. The microphone is closed before that returns, on the
// program's thread, every time; a chunk still queued never keeps the listener for the listener
// queue's thread to end later.
TEST(VoiceSeamLifetime, LettingGoClosesTheMicrophoneThenAndThere) {
  constexpr int kRounds = 200;
  auto counts = std::make_shared<test::ThreadedInput::Counts>();
  auto graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                                [](const std::string&) {});
  for (int round = 0; round < kRounds; ++round) {
    VoiceController::Wiring w;
    w.listener = Listener::make({std::make_unique<test::ThreadedInput>(counts), nullptr, {}, [](const std::string&) {}});
    w.transcriber = Transcriber::make();
    w.graph = graph;
    w.log = [](const std::string&) {};
    auto controller = VoiceController::make(std::move(w));
    const std::uint64_t before = counts->chunksNow();
    ASSERT_EQ(controller->listener().start(), std::nullopt);
    auto seam = makeVoiceCommands(std::move(controller));
    ASSERT_TRUE(counts->waitFor([&] { return counts->chunks >= before + 20; }));
    const int closed = counts->closesNow();
    seam.reset();
    ASSERT_EQ(counts->closesNow(), closed + 1) << "round " << round;
  }
  EXPECT_EQ(counts->closesOnItsThread, 0);
}

// Records, when the controller that holds it ends, whether that was in a task of the main queue.
class EndProbe {
 public:
  explicit EndProbe(std::shared_ptr<std::optional<bool>> endedOnMain) : endedOnMain_(std::move(endedOnMain)) {}
  EndProbe(const EndProbe&) = delete;
  EndProbe& operator=(const EndProbe&) = delete;
  ~EndProbe() { *endedOnMain_ = dispatch::main().isCurrent(); }

 private:
  std::shared_ptr<std::optional<bool>> endedOnMain_;
};

// The program lets go of its voice commands (as it quits) while work of another queue holds the
// controller, taken from its weak hold for the task: a spoken command on the worker, the reply's
// timer, the hotkey's utterance on the listener's queue. The controller still ends on the main
// queue, never on the thread that happened to hold it last.
TEST(VoiceQuit, TheControllerEndsOnTheMainQueueWhoeverHeldItLast) {
  enum class Holder { worker, listener };
  struct Case {
    const char* during;
    Holder holder;
    // Sets `letGo` off at the moment the case is about, and starts what leads there.
    std::function<void(VoiceFixture&, std::function<void()> letGo)> start;
  };
  const std::vector<Case> cases{
      {"a spoken command resumes the read", Holder::worker,
       [](VoiceFixture& f, std::function<void()> letGo) {
         f.read->onResume = [letGo](std::optional<int>) { letGo(); };
         f.attach();
         f.voice->simulate("go back", false);
       }},
      {"the reply's timer ends an unanswered reply", Holder::listener,
       [](VoiceFixture& f, std::function<void()> letGo) {
         f.onLog = [letGo](const std::string& line) {
           if (line.find("ms of mic audio") != std::string::npos) letGo();
         };
         f.attach();
         f.voice->listenForReply();
       }},
      {"the hotkey's utterance pauses the read", Holder::listener,
       [](VoiceFixture& f, std::function<void()> letGo) {
         f.read->onPause = [letGo] { letGo(); };
         f.attach();
         f.voice->holdDown(false, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.during);
    struct Fixture : VoiceFixture {
      void TestBody() override {}
    } f;
    const auto listenerQueue = f.voice->listener().queue().shared_from_this();
    auto endedOnMain = std::make_shared<std::optional<bool>>();
    f.voice->onStatus = [probe = std::make_shared<EndProbe>(endedOnMain)](const std::string&) {};
    std::shared_ptr<VoiceCommands> seam;
    std::optional<Holder> letGoOn;
    c.start(f, [&] {
      if (!seam) return;
      letGoOn = dispatch::global().isCurrent() ? Holder::worker : Holder::listener;
      ASSERT_TRUE(dispatch::global().isCurrent() || listenerQueue->isCurrent());
      seam.reset();
    });
    seam = makeVoiceCommands(std::exchange(f.voice, nullptr));
    f.vt.advance(VoiceController::kReplySilenceMs / 1000 + 1);
    ASSERT_EQ(letGoOn, c.holder) << "the program never let go where the case is about";
    ASSERT_TRUE(endedOnMain->has_value()) << "the controller never ended";
    EXPECT_TRUE(**endedOnMain);
  }
}

// Heard without the key, speech may be anyone's: the read goes on while it is recognised, and is
// paused only once its words are a command, back where the speech began; words that come to
// nothing never touched it. Each case: an utterance the detector ends 0.75 s after its speech.
struct AlwaysOnFixture : VoiceFixture {
  struct Case {
    const char* words;
    double confidence;
    double speechMs;
    int pauses;
    std::vector<std::optional<int>> resumes;
    const char* command;
  };
  static std::vector<Case> cases() {
    return {
        {"the train was late again", 0.9, 600, 0, {}, "unrecognized"},
        {"the fifth sentence", 1.0, 600, 0, {}, "empty"},  // the read itself, come back
        {"skip ahead", 0.3, 600, 0, {}, "unrecognized"},
        {"", 1.0, 600, 0, {}, "empty"},
        {"highlight that", 0.8, 600, 0, {}, "unrecognized"},  // sure enough to pause, not to keep
        {"write a document about the whole day", 1.0, 6000, 0, {}, "unrecognized"},  // talking on
        {"skip ahead", 0.95, 600, 1, {5}, "skipAhead"},
        {"pause", 0.95, 600, 1, {}, "pause"},
        {"highlight that", 0.95, 600, 1, {std::nullopt}, "highlight"},
        {"write a document about the harbour", 0.95, 2500, 1, {std::nullopt}, "writeDoc"},
    };
  }
  static std::vector<platform::RecognitionScript> scripts() {
    std::vector<platform::RecognitionScript> out{{}};
    for (const auto& c : cases()) out.push_back({{0.0, c.words, true, c.confidence}});
    return out;
  }
  AlwaysOnFixture() : VoiceFixture(scripts()) {}
};

TEST_F(AlwaysOnFixture, TheReadIsHeldOnlyByACommandAndFromWhereItsSpeechBegan) {
  attach();
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.words);
    read->pauses = 0;
    read->pauseAgos.clear();
    read->resumes.clear();
    voice->handle(Listener::Event::onset(dispatch::monotonicNanos(), -30, -60));
    const double heardSec = c.speechMs / 1000 + 0.75;
    vt.advance(heardSec);
    EXPECT_EQ(read->pauses, 0) << "held before the words were known";
    voice->handle(Listener::Event::end(dispatch::monotonicNanos(), c.speechMs));
    vt.drain();
    EXPECT_EQ(read->pauses, c.pauses);
    EXPECT_EQ(read->resumes, c.resumes);
    const auto record = records().back();
    EXPECT_EQ(record["command"], c.command);
    if (c.pauses > 0) {
      EXPECT_EQ(read->pauseAgos, std::vector<std::uint64_t>{static_cast<std::uint64_t>(std::llround(heardSec * 1e9))})
          << "paused where it was then";
      EXPECT_EQ(record["pauseMs"], std::llround(heardSec * 1000));
    } else {
      EXPECT_FALSE(record.contains("pauseMs"));
    }
  }
  ASSERT_EQ(store.items.size(), 1u);
  EXPECT_EQ(store.items[0].quote, "The fifth sentence.");
}

// Words that arrive seconds after their speech are never acted on: the utterance is dropped with
// a log line, and a read the key held resumes. Late here is the listener's end of the utterance
// handed over long after the speech, as a queue that fell behind hands it.
struct LateFixture : VoiceFixture {
  LateFixture()
      : VoiceFixture({{},
                      {{0.0, "skip ahead", true}},
                      {{0.0, "highlight that", true}},
                      {{0.0, "skip ahead", true}},
                      {{0.0, "go back", true}}}) {}
  // An utterance of 0.6 s that began `ago` seconds back.
  void heardWithoutTheKey(double ago) {
    const std::uint64_t now = dispatch::monotonicNanos();
    const auto start = now - static_cast<std::uint64_t>(ago * 1e9);
    voice->handle(Listener::Event::onset(start, -30, -60));
    voice->handle(Listener::Event::end(start + 1'350'000'000, 600));
    vt.drain();
  }
  std::vector<std::string> lines(std::string_view holding) const {
    std::vector<std::string> out;
    for (const auto& line : log) {
      if (line.find(holding) != std::string::npos) out.push_back(line);
    }
    return out;
  }
};

TEST_F(LateFixture, WordsReadyLongAfterTheSpeechAreDroppedAndAHeldReadResumes) {
  attach();
  vt.advance(10);
  heardWithoutTheKey(3.7);  // ready 3.1 s after the speech ended
  EXPECT_EQ(read->pauses, 0);
  EXPECT_TRUE(read->resumes.empty());
  EXPECT_EQ(records().back()["outcome"], "late");
  EXPECT_FALSE(records().back().contains("command"));
  EXPECT_EQ(lines("too late"), std::vector<std::string>{"voice: heard 600 ms (vad) → refused, too late, words ready "
                                                        "3100 ms after the speech · end of speech→action 3100 ms"});

  voice->holdDown(false, false);
  vt.drain();
  const std::uint64_t held = dispatch::monotonicNanos();
  vt.advance(5);
  voice->handle(Listener::Event::end(held + 500'000'000, 500));  // the release, handed over 4.5 s late
  vt.drain();
  EXPECT_EQ(read->pauses, 1);
  EXPECT_EQ(read->resumes, (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_TRUE(store.items.empty());
  EXPECT_EQ(records().back()["outcome"], "late");
  EXPECT_EQ(statuses.back(), "");

  heardWithoutTheKey(3.5);  // ready 2.9 s after: acted on
  EXPECT_EQ(records().back()["command"], "skipAhead");
  EXPECT_EQ(read->pauses, 2);

  // Recognition that fell behind while the key was held hears nothing of it.
  voice->holdDown(false, false);
  vt.drain();
  auto& listener = voice->listener();
  listener.queue().async([&listener] {
    listener.ingest(std::vector<float>(48000 * 3, 0.01f), dispatch::monotonicNanos());  // 3 s at once
  });
  vt.drain();
  voice->holdUp(false);
  vt.drain();
  EXPECT_EQ(records().back()["outcome"], "late");
  EXPECT_EQ(lines("recognition fell behind").size(), 1u);
  EXPECT_EQ(read->resumes.size(), 3u);
}

TEST(VoiceInterpret, TheModeDecidesHowLiberallySpeechIsAQuestion) {
  struct Case {
    VoiceCommand parsed;
    const char* transcript;
    VoiceController::Mode mode;
    VoiceCommand expected;
  };
  using K = VoiceCommand::Kind;
  using M = VoiceController::Mode;
  const std::vector<Case> cases{
      {VoiceCommand::ask("what does this mean"), "what does this mean", M::vad,
       VoiceCommand::ask("what does this mean")},
      {VoiceCommand::ask("what is the weather"), "what is the weather", M::vad, VoiceCommand(K::unrecognized)},
      {VoiceCommand(K::unrecognized), "purple monkey dishwasher", M::hold,
       VoiceCommand::ask("purple monkey dishwasher")},
      {VoiceCommand(K::unrecognized), "purple monkey", M::hold, VoiceCommand(K::unrecognized)},
      {VoiceCommand(K::unrecognized), "purple monkey dishwasher", M::vad, VoiceCommand(K::unrecognized)},
      {VoiceCommand(K::unrecognized), " tell the story now ", M::reply, VoiceCommand::ask("tell the story now")},
      {VoiceCommand::ask("what is the weather"), "what is the weather", M::idle,
       VoiceCommand::ask("what is the weather")},
      {VoiceCommand(K::unrecognized), "purple monkey dishwasher", M::idleReply,
       VoiceCommand::ask("purple monkey dishwasher")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VoiceController::interpret(c.parsed, c.transcript, c.mode, true), c.expected)
        << c.transcript << " " << VoiceController::modeName(c.mode);
  }
}

// Words dictation heard outside the command phrases give only the commands that carry them.
TEST(VoiceUnderstood, SpeechOutsideTheCommandPhrasesGivesOnlyCommandsThatCarryItsWords) {
  using K = VoiceCommand::Kind;
  const std::vector<std::tuple<const char*, bool, VoiceCommand>> cases{
      {"go back", false, VoiceCommand(K::goBack)},
      {"go back", true, VoiceCommand(K::unrecognized)},
      {"i paused for a moment", true, VoiceCommand(K::unrecognized)},
      {"what's this about", true, VoiceCommand(K::unrecognized)},
      {"define harbor", true, VoiceCommand::define("harbor")},
      {"save a note buy milk", true, VoiceCommand::note("Buy milk")},
      {"why did they close the harbor", true, VoiceCommand::ask("why did they close the harbor")},
      {"", true, VoiceCommand(K::empty)},
  };
  for (const auto& [transcript, outside, expected] : cases) {
    EXPECT_EQ(VoiceController::understood(transcript, outside), expected) << transcript << " outside " << outside;
  }
}

// With the key held, words that fit no command become a question only when the recogniser put
// them in its grammar; dictation's words alone (a misheard command, garbled) must read as a
// question themselves, else nothing is done.
TEST(VoiceHeard, KeyHeldDictationAsksOnlyWhatReadsAsAQuestionAndTheDetectorTakesNoBareAnswer) {
  using K = VoiceCommand::Kind;
  using M = VoiceController::Mode;
  const std::vector<std::tuple<const char*, bool, M, VoiceCommand>> cases{
      {"how long was the harbor closed", true, M::hold, VoiceCommand::ask("how long was the harbor closed")},
      {"the documents about the", true, M::hold, VoiceCommand(K::unrecognized)},
      {"the documents about the", false, M::hold, VoiceCommand::ask("the documents about the")},
      {"why did they close the harbor", true, M::hold, VoiceCommand::ask("why did they close the harbor")},
      {"save a note buy milk", true, M::hold, VoiceCommand::note("Buy milk")},
      {"go back", true, M::hold, VoiceCommand(K::unrecognized)},
      {"the train was late again", true, M::vad, VoiceCommand(K::unrecognized)},
      // Over the read nothing was asked: the grammar's answers are what garbled speech falls on.
      {"yes", false, M::vad, VoiceCommand(K::unrecognized)},
      {"no", false, M::vad, VoiceCommand(K::unrecognized)},
      {"keep going", false, M::vad, VoiceCommand(K::resume)},
      {"yes", false, M::reply, VoiceCommand(K::resume)},
      {"no", false, M::reply, VoiceCommand(K::pause)},
      {"no", false, M::hold, VoiceCommand(K::pause)},
  };
  for (const auto& [transcript, outside, mode, expected] : cases) {
    EXPECT_EQ(VoiceController::heard(transcript, outside, 1.0, mode), expected)
        << transcript << " outside " << outside << " " << VoiceController::modeName(mode);
  }
}

// Without the key, a command that leaves something behind (a note, a highlight, a document) needs
// recognition far surer of its words than one that only moves the read; with the key, the same
// bar as every command.
TEST(VoiceHeard, WithoutTheKeyWhatKeepsSomethingNeedsAStricterBar) {
  using K = VoiceCommand::Kind;
  using M = VoiceController::Mode;
  const std::vector<std::tuple<const char*, double, M, VoiceCommand>> cases{
      {"highlight that", 0.8, M::vad, VoiceCommand(K::unrecognized)},
      {"highlight that", 0.95, M::vad, VoiceCommand(K::highlight)},
      {"highlight that", 0.8, M::hold, VoiceCommand(K::highlight)},
      {"save a note buy milk", 0.8, M::reply, VoiceCommand(K::unrecognized)},
      {"save a note buy milk", 0.8, M::hold, VoiceCommand::note("Buy milk")},
      {"write a document about this", 0.85, M::vad, VoiceCommand(K::unrecognized)},
      {"write a document about this", 0.85, M::idle, VoiceCommand::writeDoc("")},
      {"skip ahead", 0.6, M::vad, VoiceCommand(K::skipAhead)},
      {"pause", 0.6, M::vad, VoiceCommand(K::pause)},
      {"pause", 0.4, M::vad, VoiceCommand(K::unrecognized)},
  };
  for (const auto& [transcript, confidence, mode, expected] : cases) {
    EXPECT_EQ(VoiceController::heard(transcript, false, confidence, mode), expected)
        << transcript << " at " << confidence << " " << VoiceController::modeName(mode);
  }
  EXPECT_EQ(VoiceController::refusal("highlight that", 0.8, VoiceController::kMinConfidenceToKeep, false, K::unrecognized),
            "below confidence (0.80)");
}

TEST(VoiceEcho, WordsSoundingLikeTheSentenceBeingReadAreTheRead) {
  const std::string sentence = "He stopped, went back inside and closed the door.";
  const std::vector<std::pair<const char*, bool>> cases{
      {"went back", true}, {"back inside", true}, {"Closed the door", true}, {"stopped", true},
      {"go back", false},  {"stop", true},        {"", false},
  };
  for (const auto& [transcript, echo] : cases) {
    EXPECT_EQ(VoiceController::echoesRead(transcript, sentence), echo) << transcript;
  }
}

TEST(VoiceSpeed, StepsAlongTheLadder) {
  const std::vector<std::tuple<float, bool, float>> cases{
      {1.0f, true, 1.25f},  {1.1f, true, 1.25f},  {2.0f, true, 2.0f}, {0.8f, false, 0.8f},
      {1.25f, false, 1.0f}, {1.3f, false, 1.25f}, {2.5f, false, 2.0f}};
  for (const auto& [from, faster, to] : cases) EXPECT_EQ(VoiceController::speedStep(from, faster), to) << from;
}

struct CommandFixture : VoiceFixture {};

TEST_F(CommandFixture, EachCommandShowsItsStatusAndResumesWhereItSays) {
  struct Case {
    const char* said;
    ReadMoment moment;
    std::optional<int> from;
    std::string status;
    std::vector<std::optional<int>> resumes;
    int backPast;
  };
  const std::vector<Case> cases{
      {"repeat that", {4, "s", 4, 1.5, 4}, 0, "Again", {3}, 0},
      {"repeat that", {4, "s", 4, 2.5, 4}, 0, "Again", {4}, 0},
      {"go back", {0, "s", 0, 1.0, 0}, 0, "Going back", {0}, 0},
      {"go back", {0, "s", 0, 1.0, 0}, 120, "Going back", {}, 1},  // the read began later in the page
      {"skip ahead", {4, "s", 4, 0.5, 4}, 0, "Skipping ahead", {5}, 0},
      {"pause", {4, "s", 4, 0.5, 4}, 0, "Paused", {}, 0},
      {"next paragraph", {4, "s", 4, 0.5, 4}, 0, "Next paragraph", {std::nullopt}, 0},
      {"keep going", {4, "s", 4, 0.5, 4}, 0, "Resuming", {std::nullopt}, 0},
      {"banana", {4, "s", 4, 0.5, 4}, 0, "Didn't catch that: “banana”", {std::nullopt}, 0},
      {"faster", {4, "s", 4, 0.5, 4}, 0, "Speed 1.25×", {std::nullopt}, 0},
  };
  attach();
  for (const auto& c : cases) {
    read->moment = c.moment;
    read->from = c.from;
    read->resumes.clear();
    read->backPast = 0;
    say(c.said);
    vt.drain();
    EXPECT_EQ(statuses.back(), c.status) << c.said;
    EXPECT_EQ(read->resumes, c.resumes) << c.said;
    EXPECT_EQ(read->backPast, c.backPast) << c.said;
    EXPECT_EQ(records().back()["outcome"], "handled") << c.said;
  }
  EXPECT_EQ(read->paragraphMoves, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_FLOAT_EQ(prefs->speed(), 1.25f);
  read->speed = 2.0f;
  say("faster");
  vt.drain();
  EXPECT_EQ(statuses.back(), "That's the fastest");
}

TEST_F(CommandFixture, HighlightsAndNotesGoToTheLibraryOrSayWhyNot) {
  attach();
  read->moment.reset();
  say("highlight that");
  vt.drain();
  ASSERT_EQ(store.items.size(), 1u);
  EXPECT_EQ(store.items[0].quote, "");
  EXPECT_EQ(store.items[0].sentenceIndex, std::nullopt);
  EXPECT_EQ(store.items[0].app, "Browser");
  EXPECT_EQ(statuses.back(), "Highlighted ✓");
  EXPECT_EQ(sounds, std::vector{Earcon::Kind::saved}) << "the graph is idle: the cue on its own player";

  read->moment = ReadMoment{2, "Third one.", 2, 0.4, 12};
  say("save a note: buy milk");
  vt.drain();
  ASSERT_EQ(store.items.size(), 2u);
  EXPECT_EQ(store.items[1].note, "Buy milk");
  EXPECT_EQ(store.items[1].sentenceIndex, 12);
  EXPECT_EQ(records().back()["noteText"], "Buy milk");

  store.refuse = true;
  say("highlight that");
  vt.drain();
  EXPECT_EQ(statuses.back(), "Couldn't save — see log");
  EXPECT_EQ(records().back()["outcome"], "handled");
  EXPECT_EQ(sounds.size(), 2u) << "a save that failed has no cue";

  say("");
  vt.drain();
  EXPECT_EQ(records().back()["outcome"], "falseTrigger");
  EXPECT_EQ(statuses.back(), "");
  EXPECT_EQ(read->resumes.back(), std::nullopt);
}

// Without a microphone (the commands never set up, the read never attached) a highlight or a note
// asked for on the pill or in the menu is kept as the spoken command keeps it: the same item but
// for its time, the read paused where it was heard and resumed where the spoken one resumes it.
TEST(VoiceWithoutMicrophone, AHighlightOrNoteIsKeptAsTheSpokenCommandKeepsIt) {
  // The fixture's wiring, made by hand: two of them, one after the other, in one test.
  struct Voice : VoiceFixture {
    void TestBody() override {}
  };
  struct Case {
    std::string said;
    VoiceCommand typed;
    std::string typedAs;
  };
  for (const Case& c : {Case{"highlight that", VoiceCommand(VoiceCommand::Kind::highlight), "highlight that"},
                        Case{"save a note: buy milk", VoiceCommand::note("Buy milk"), "save a note: Buy milk"}}) {
    SCOPED_TRACE(c.said);
    // One virtual time at a time: the spoken command's outcome first, then the typed one's.
    ResearchItem heard;
    std::vector<std::optional<int>> heardResumes;
    std::string heardStatus;
    std::vector<Earcon::Kind> heardSounds;
    {
      Voice spoken;
      spoken.attach();
      spoken.say(c.said);
      spoken.vt.drain();
      ASSERT_EQ(spoken.store.items.size(), 1u);
      heard = spoken.store.items[0];
      heardResumes = spoken.read->resumes;
      heardStatus = spoken.statuses.back();
      heardSounds = spoken.sounds;
    }
    Voice typed;
    const auto moment = typed.voice->holdRead(typed.read);
    EXPECT_EQ(typed.read->pauses, 1) << "the read waits, as for an utterance";
    EXPECT_EQ(moment, typed.read->moment);
    typed.voice->keep(c.typed, moment, typed.read);
    typed.vt.drain();
    ASSERT_EQ(typed.store.items.size(), 1u);
    ResearchItem kept = typed.store.items[0];
    // What was said is the command with the words as typed; the recogniser's words are lower case.
    EXPECT_EQ(kept.transcript, c.typedAs);
    kept.ts = heard.ts;
    kept.transcript = heard.transcript;
    EXPECT_EQ(kept, heard);
    EXPECT_EQ(typed.read->resumes, heardResumes);
    EXPECT_EQ(typed.statuses.back(), heardStatus);
    EXPECT_EQ(typed.sounds, heardSounds) << "the saved cue";
    EXPECT_FALSE(std::filesystem::exists(typed.voiceLog)) << "nothing was heard: no utterance to record";
  }
  // A note given up (its window cancelled) keeps nothing and lets the read go on.
  Voice cancelled;
  cancelled.voice->keep(VoiceCommand(VoiceCommand::Kind::empty), cancelled.voice->holdRead(cancelled.read),
                        cancelled.read);
  cancelled.vt.drain();
  EXPECT_TRUE(cancelled.store.items.empty());
  EXPECT_EQ(cancelled.read->resumes, (std::vector<std::optional<int>>{std::nullopt}));
  // A read that has ended is not paused, and gives no moment.
  cancelled.read->ended = true;
  EXPECT_EQ(cancelled.voice->holdRead(cancelled.read), std::nullopt);
  EXPECT_EQ(cancelled.read->pauses, 1);
}

// The store may wait seconds on a lock another program holds: only the save waits, the read has
// resumed before the store is asked, and the status follows the save.
TEST_F(CommandFixture, ANoteIsKeptOffTheReadsWaySoTheReadResumesFirst) {
  attach();
  for (const char* said : {"save a note: buy milk", "highlight that", "highlight this paragraph"}) {
    SCOPED_TRACE(said);
    read->resumes.clear();
    std::optional<std::size_t> resumedBeforeSave;
    std::optional<std::string> statusBeforeSave;
    store.onSave = [&] {
      resumedBeforeSave = read->resumes.size();
      statusBeforeSave = statuses.empty() ? std::string() : statuses.back();
    };
    say(said);
    vt.drain();
    ASSERT_TRUE(resumedBeforeSave) << "never saved";
    EXPECT_EQ(*resumedBeforeSave, 1u) << "the read waited for the store";
    EXPECT_EQ(statusBeforeSave->find("✓"), std::string::npos) << "said saved before it was: " << *statusBeforeSave;
    EXPECT_NE(statuses.back().find("✓"), std::string::npos) << statuses.back();
  }
  EXPECT_EQ(store.items.size(), 3u);
}

TEST_F(CommandFixture, WhileIdleANoteAsksForAReadFirstNamingTheKey) {
  prefs->setHotkeyCode(platform::kRightAlt);
  say("save a note: later", true);
  vt.drain();
  EXPECT_EQ(statuses.back(), "Double-tap Alt to start reading first");
  EXPECT_TRUE(store.items.empty());
  EXPECT_EQ(records().back()["command"], "idle:note");
  for (const auto& [code, glyph] : std::vector<std::pair<std::uint16_t, std::string>>{
           {platform::kRightShift, "⇧"},
           {platform::kRightSuper, "❖"},
           {platform::kRightAlt, "Alt"},
           {platform::kLeftControl, "Ctrl"},
           {platform::kRightControl, "Ctrl"},
           {platform::kLeftShift, "⇧"},  // not a choice: the default key's
           {0, "⇧"},
           {99, "⇧"}}) {
    EXPECT_EQ(VoiceController::glyph(code), glyph) << code;
  }
}

struct ReplyFixture : VoiceFixture {
  ReplyFixture() : VoiceFixture({{}}) {}
};

TEST_F(ReplyFixture, SilenceAfterTheOfferEndsInTheHintAndAPendingRecord) {
  attach();
  voice->listenForReply();
  vt.drain();
  EXPECT_EQ(statuses.back(), "Keep reading?");
  vt.advance(4.4);
  EXPECT_TRUE(records().empty());
  vt.advance(0.5);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["command"], "reply:empty");
  EXPECT_EQ(records()[0]["outcome"], "pending");
  EXPECT_EQ(statuses.back(), "Paused · press play, or hold ⇧ to ask");
  EXPECT_TRUE(read->resumes.empty());
}

TEST_F(ReplyFixture, WithNothingReadingTheOfferIsReadItAndItsReplyIsTakenAsSaidBetweenReads) {
  voice->listenForReply();
  vt.drain();
  EXPECT_EQ(statuses.back(), "Read it?");
  vt.advance(5);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["mode"], "idleReply");
  EXPECT_EQ(records()[0]["command"], "idle:empty");
}

TEST_F(ReplyFixture, AReadEndingDuringTheOfferLeavesTheDetectorListening) {
  attach();
  voice->listenForReply();
  vt.drain();
  ASSERT_EQ(statuses.back(), "Keep reading?");
  read->ended = true;
  read->endedHook();  // the read is stopped while the reply is awaited
  vt.drain();
  EXPECT_TRUE(records().empty());

  // Speech heard by the always-on detector afterwards still opens an utterance (no reader
  // now, so it is only recorded).
  auto& listener = voice->listener();
  listener.setVadEnabled(true);
  listener.setArmed(true);
  listener.queue().async([&listener] {
    for (int i = 0; i < 10; ++i) listener.step(-20, dispatch::monotonicNanos() + i * 10'000'000ull);
  });
  vt.drain();
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["mode"], "vad");
  EXPECT_EQ(records()[0]["outcome"], "noReader");
}

TEST(VoiceRecords, TextStaysOutUnlessAllowedAndMissingFiguresShowAsDashes) {
  VoiceTiming r("2026-01-01T00:00:00.000Z", "hold", "On-device", "Speakers", false);
  r.transcript = "secret words";
  r.command = "note";
  EXPECT_EQ(VoiceController::summary(r, false),
            "voice pending hold → note · pause – ms (true onset –) · stt – ms · end→resume – ms");
  EXPECT_NE(VoiceController::summary(r, true).find(" “secret words” → "), std::string::npos);
}

TEST_F(CommandFixture, WithoutTextInLogsNoTranscriptNoteOrQuoteIsWritten) {
  Privacy::setKeepTextInLogs(false);
  attach();
  say("save a note: private thought");
  vt.drain();
  const auto r = records().back();
  EXPECT_FALSE(r.contains("transcript"));
  EXPECT_FALSE(r.contains("noteText"));
  EXPECT_FALSE(r.contains("quote"));
  EXPECT_EQ(r["command"], "note");
  for (const auto& l : log) EXPECT_EQ(l.find("private"), std::string::npos) << l;
}

}  // namespace
}  // namespace orvak

namespace orvak {
namespace {

platform::RecognitionScript talkingOn() {
  platform::RecognitionScript s;
  for (int i = 1; i <= 30; ++i) s.push_back({0.5 * i, "and then word " + std::to_string(i), false});
  return s;
}

// The first script is heard by the recogniser's warm-up when it is prepared.
struct ReplyWordsFixture : VoiceFixture {
  ReplyWordsFixture() : VoiceFixture({{}, {{0.5, "resume", false}, {0.6, "resume", true}}, talkingOn()}) {}
};

TEST_F(ReplyWordsFixture, AResumeWordEndsTheReplySoonAndTalkingOnEndsItAtTwelveSeconds) {
  attach();
  mic->play(std::vector<float>(48000 * 20, 0.0f));  // a quiet room: the recogniser hears time pass
  voice->listenForReply();
  vt.advance(0.7);
  EXPECT_TRUE(records().empty());  // the word is there, not settled yet
  vt.advance(0.5);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["command"], "resume");
  EXPECT_EQ(records()[0]["mode"], "reply");
  EXPECT_EQ(read->resumes, (std::vector<std::optional<int>>{std::nullopt}));

  voice->listenForReply();
  vt.advance(11.5);
  EXPECT_EQ(records().size(), 1u);
  vt.advance(1);
  ASSERT_EQ(records().size(), 2u);
  EXPECT_GE(records()[1]["utteranceMs"].get<double>(), 12000);
}

}  // namespace
}  // namespace orvak

namespace orvak {
namespace {

TEST_F(CommandFixture, TheSeamHandsItsEventsToTheVoiceController) {
  auto seam = makeVoiceCommands(voice);
  std::vector<std::string> seen;
  VoiceCommands::Events events;
  events.onStatus = [&](const std::string& s) { seen.push_back("status " + s); };
  events.onStop = [&] { seen.push_back("stop"); };
  events.onReadAt = [&](std::optional<std::string> quote) {
    seen.push_back(quote ? "read at \"" + *quote + "\"" : "read without a quote");
  };
  seam->setEvents(std::move(events));
  seam->attach(nullptr);
  EXPECT_TRUE(seam->ready());
  seam->simulate("keep going", true);  // nothing reading: start a read
  vt.advance(0.1);
  voice->attach(read);
  seam->simulate("stop", false);
  vt.advance(0.1);
  EXPECT_EQ(seen, (std::vector<std::string>{"status Listening…", "read without a quote", "status Listening…", "stop"}));
}

}  // namespace
}  // namespace orvak
