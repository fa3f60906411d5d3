/*
 * Drives InworldEngine against a FakeHttpServer whose handler replays a scripted reply for each
 * sentence text. The fixture points the engine at that server through the kBaseEnv variable, gives
 * it an in-memory key and a shared InworldShared, and records what it reports in a RecordingSink.
 * Each test calls prepare() (the warm-up GET), then send() for numbered sentences with the last
 * one flagged. It then waits on sink events or server logs before comparing. settle() lets queued
 * network-thread work run before the sink is read. Scripts may hold a stream at a named gate until
 * server.open releases it.
 */
#include "core/base/json.h"
#include "speech/inworld_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>

#include "core/base/dispatch.h"
#include "speech/net/net_thread.h"
#include "tests/vendor_servers/fake_vendors.h"
#include "tests/vendor_servers/memory_keychain.h"
#include "tests/speech/recording_sink.h"

using namespace orvak;
using test::HttpReply;
using test::HttpRequest;
using test::SinkEvent;
using test::Step;

namespace {

// Request targets as the server logs them, for the sentence stream and the warm-up voice list.
constexpr const char* kStream = "/tts/v1/voice:stream";
constexpr const char* kVoices = "/tts/v1/voices?languages=EN_US";

// Each test gets its own server, sink, secrets and InworldShared.
class InworldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key the engine sends as "Basic iw-test-key-1" on the direct route.
    secrets = test::memorySecrets({{"inworld", "iw-test-key-1"}});
    // Overwrite flag 1, so tests may later point kBaseEnv elsewhere; TearDown clears it so no
    // other test inherits the address.
    setenv(InworldEngine::kBaseEnv, server.base().c_str(), 1);
    // Each sentence's script, by its text; the warm-up is answered with an empty voice list.
    server.setHandler([this](const HttpRequest& r) {
      // GET is only the warm-up. With stallWarmUp set it never answers; otherwise it returns the
      // current voiceList.
      if (r.method == "GET") return stallWarmUp ? HttpReply{200, {Step::hang()}} : HttpReply{200, {Step::send(voiceList)}};
      // A POST's "text" field picks its script.
      const std::string text = r.json().value("text", "");
      // The handler runs on the server's thread while script() runs on the test thread, so both
      // take the mutex.
      std::lock_guard lock(mutex);
      auto it = scripts.find(text);
      // An unscripted sentence gets one 240-sample line with sample value 1, which the stream ends
      // after.
      return it != scripts.end() ? it->second : HttpReply{200, {Step::send(test::inworldLine(240, 1))}};
    });
  }
  void TearDown() override {
    unsetenv(InworldEngine::kBaseEnv);
  }
  // Its keys, voice list and proxy are the fixture's unless `options` names others.
  std::shared_ptr<InworldEngine> engine(InworldOptions options = {}, std::string model = "inworld-tts-2-flash") {
    if (!options.secrets) options.secrets = secrets;
    if (!options.shared) options.shared = shared;
    auto e = InworldEngine::make(std::move(model), "Ashley", options);
    e->setSink(sink);
    return e;
  }
  // May be called while requests run; later calls for the same text replace the earlier script.
  void script(const std::string& text, HttpReply reply) {
    std::lock_guard lock(mutex);
    scripts[text] = std::move(reply);
  }
  // Runs an empty task on the shared network thread; tests call it before reading the sink so that
  // work queued there has run.
  static void settle() { net::NetThread::shared().run([] {}); }
  // Drops the warm-up GETs, leaving only sentence requests.
  std::vector<HttpRequest> posts() const {
    std::vector<HttpRequest> out;
    for (auto& r : server.requests()) {
      if (r.method == "POST") out.push_back(r);
    }
    return out;
  }
  // Audio as "sentence:first sample × 32768", words as "sentence:word@start".
  std::vector<std::string> output() const {
    std::vector<std::string> out;
    for (const auto& e : sink->events()) {
      // "-" marks events that carry no sentence index.
      const std::string tag = e.sentence ? std::to_string(*e.sentence) : "-";
      if (e.kind == SinkEvent::audio) {
        // Sample values are scaled back to integers: a line built with value 100 decodes to
        // 100/32768 and prints as "0:audio 100x240" for 240 samples.
        out.push_back(tag + ":audio " + std::to_string(std::lround(e.samples.at(0) * 32768)) + "x" +
                      std::to_string(e.samples.size()));
      } else if (e.kind == SinkEvent::words) {
        for (const auto& w : e.timings) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.2f-%.2f", w.start, w.end);
          out.push_back(tag + ":" + w.word + "@" + buf);
        }
      } else if (e.kind == SinkEvent::finished) {
        out.push_back("finished");
      } else if (e.kind == SinkEvent::error) {
        out.push_back("error " + e.message);
      }
    }
    return out;
  }

  std::shared_ptr<Secrets> secrets;
  std::shared_ptr<InworldShared> shared = std::make_shared<InworldShared>();
  test::FakeHttpServer server;
  std::shared_ptr<test::RecordingSink> sink = std::make_shared<test::RecordingSink>();
  std::mutex mutex;
  // Guarded by `mutex`; keyed by sentence text.
  std::map<std::string, HttpReply> scripts;
  // The warm-up reply; tests may set it before prepare().
  std::string voiceList = R"({"voices":[]})";
  // Atomic because the server thread reads it.
  std::atomic<bool> stallWarmUp{false};
};

TEST_F(InworldTest, TwoRequestsRunAtOnceAndOutputIsHeldUntilItsSentencesTurn) {
  // Sentence 0 sends one chunk with a word, then waits at gate "zero" before its second chunk, so
  // it stays open.
  script("Zero.", {200,
                   {Step::send(test::inworldLine(240, 100, {"Zero"}, {0.0}, {0.2})), Step::waitFor("zero"),
                    Step::send(test::inworldLine(240, 101))}});
  script("One.", {200, {Step::send(test::inworldLine(240, 200, {"One"}, {0.0}, {0.3}))}});
  script("Two.", {200, {Step::send(test::inworldLine(240, 300))}});
  auto e = engine();
  e->prepare();
  e->send("Zero.", 0, false);
  e->send("One.", 1, false);
  // Three sentences, the third flagged; all are sent before any reply.
  e->send("Two.", 2, true);

  // Sentence 1 ends first; only then may sentence 2 start.
  ASSERT_TRUE(sink->waitUntil([](const auto& ev) {
    return std::any_of(ev.begin(), ev.end(), [](const SinkEvent& x) { return x.kind == SinkEvent::audio; });
  }));
  // One warm-up GET plus three POSTs.
  ASSERT_TRUE(server.waitForRequests(4));  // the warm-up and three sentences
  // Finds the request index n for `text` and waits for the server to log "end #n". Returns false
  // if no such POST was made.
  auto ended = [&](const std::string& text) {
    const auto reqs = server.requests();
    for (std::size_t n = 0; n < reqs.size(); ++n) {
      if (reqs[n].method == "POST" && reqs[n].json()["text"] == text) return server.waitForLog("end #" + std::to_string(n));
    }
    return false;
  };
  // Sentence 2 must still be asked for and finish while sentence 0 stays held at its gate.
  ASSERT_TRUE(ended("Two."));
  const auto log = server.log();
  const auto reqs = server.requests();
  // firstEnd is the earliest log position where any POST ended. twoAt is where sentence 2's
  // request arrived. The third request must come after one of the first two ended, so no more than
  // two run at once.
  std::size_t twoAt = 0, firstEnd = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("end #", 0) == 0) {
      const auto n = std::stoul(log[i].substr(5));
      if (reqs[n].method == "POST") firstEnd = std::min(firstEnd, i);
    }
    if (log[i].rfind("request /tts", 0) == 0) {
      const auto& r = reqs[std::stoul(log[i].substr(log[i].find('#') + 1))];
      if (r.method == "POST" && r.json()["text"] == "Two.") twoAt = i;
    }
  }
  EXPECT_LT(firstEnd, twoAt) << "the third request started before either of the first two completed";

  settle();
  // Sentences 1 and 2 are already complete on the server but are not delivered yet.
  EXPECT_EQ(output(), (std::vector<std::string>{"0:audio 100x240", "0:Zero@0.00-0.20"}))
      << "sentences 1 and 2 are held back while sentence 0 streams";

  // Releasing the gate lets sentence 0 finish, and the held output then follows in sentence order.
  server.open("zero");
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  settle();
  EXPECT_EQ(output(), (std::vector<std::string>{"0:audio 100x240", "0:Zero@0.00-0.20", "0:audio 101x240",
                                                "1:audio 200x240", "1:One@0.00-0.30", "2:audio 300x240", "finished"}));
  std::vector<int> sent;
  for (auto& ev : sink->of(SinkEvent::requestSent)) sent.push_back(*ev.sentence);
  // requestSent is reported only for the sentence due next, here 0, not for 1 or 2 which ran
  // ahead.
  EXPECT_EQ(sent, std::vector<int>{0}) << "only the request of the sentence played next is reported";
  for (auto& ev : sink->of(SinkEvent::audio)) EXPECT_EQ(ev.sampleRate, 24000);

  const auto p = posts();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].target, kStream);
  EXPECT_EQ(p[0].header("authorization"), "Basic iw-test-key-1");
  EXPECT_EQ(p[0].header("content-type"), "application/json");
  // Posts may arrive in any order, so the expected text is copied from the request itself; only
  // the other fields are checked.
  EXPECT_EQ(p[0].json(), (json::Json{{"text", p[0].json()["text"]},
                                     {"voiceId", "Ashley"},
                                     {"modelId", "inworld-tts-2-flash"},
                                     {"audioConfig", {{"audioEncoding", "PCM"}, {"sampleRateHertz", 24000}}},
                                     {"timestampType", "WORD"}}));
}

TEST_F(InworldTest, EachHttpStatusBecomesItsSentenceWithTheStartOfTheBody) {
  struct Case {
    int status;
    std::vector<Step> body;
    std::string expected;
  };
  // Five 100-byte chunks make a 500-byte body; the message keeps its first 300 bytes.
  const std::string hundred(100, 'x');
  const std::vector<Case> cases{
      {401, {Step::send(R"({"error":"bad key"})")}, R"(inworld: API key rejected (HTTP 401): {"error":"bad key"})"},
      {403, {}, "inworld: API key rejected (HTTP 403): "},
      {402, {Step::send("no"), Step::send("credits")}, "inworld: account out of credits (HTTP 402): nocredits"},
      {429, {Step::send("slow down")}, "inworld: rate limited (HTTP 429): slow down"},
      {500, {Step::send("boom")}, "inworld: vendor outage (HTTP 500): boom"},
      {503, {Step::send(hundred), Step::send(hundred), Step::send(hundred), Step::send(hundred), Step::send(hundred)},
       "inworld: vendor outage (HTTP 503): " + std::string(300, 'x')},
      {418, {Step::send("teapot")}, "inworld: error (HTTP 418): teapot"},
  };
  // One engine serves every case, each a new read started by prepare().
  auto e = engine();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string text = "Sentence " + std::to_string(i) + ".";
    script(text, {cases[i].status, cases[i].body});
    e->prepare();
    e->send(text, 0, true);
    // The i-th case waits for the (i+1)-th error in total.
    ASSERT_TRUE(sink->waitFor(SinkEvent::error, i + 1)) << cases[i].status;
    EXPECT_EQ(sink->errors().back(), cases[i].expected);
  }
  settle();
  EXPECT_EQ(sink->errors().size(), cases.size());
  // Each read had one sentence: once it failed, nothing more was owed.
  std::vector<std::string> each;
  // Each read ends with "error" then "finished" and nothing between.
  for (std::size_t i = 0; i < cases.size(); ++i) each.insert(each.end(), {"error", "finished"});
  EXPECT_EQ(sink->endings(), each) << "each failure ends its read at once";
}

TEST_F(InworldTest, TheProxySendsTheBearerTokenAndTheExtraFieldAndWarmsUpOnItsHealthAddress) {
  // A proxy whose token source returns "tok-1".
  shared->setProxy(InworldEngine::Proxy{server.base() + "/api/voice/stream", [] { return std::optional<std::string>("tok-1"); }});
  auto e = engine();
  e->prepare();
  e->send("Hi.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  ASSERT_TRUE(sink->waitFor(SinkEvent::connected));
  // The first warm-up on this engine is not a reuse.
  EXPECT_FALSE(sink->of(SinkEvent::connected)[0].reused);

  auto reqs = server.requests();
  // One health GET and one sentence POST; the warm-up goes to the proxy, not to the voice list.
  ASSERT_EQ(reqs.size(), 2u);
  const auto health = std::find_if(reqs.begin(), reqs.end(), [](auto& r) { return r.method == "GET"; });
  ASSERT_NE(health, reqs.end());
  EXPECT_EQ(health->target, "/api/health");
  // The health request carries no authorization header at all.
  EXPECT_EQ(health->header("authorization"), "");
  const auto p = posts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].target, "/api/voice/stream");
  EXPECT_EQ(p[0].header("authorization"), "Bearer tok-1");
  // The proxy body carries sampleRateHertz at the top level, which the flash model's direct body
  // lacks.
  EXPECT_EQ(p[0].json()["sampleRateHertz"], 24000);

  // A proxy without a token: straight to the vendor with the key, the extra field still there.
  shared->setProxy(InworldEngine::Proxy{server.base() + "/api/voice/stream", [] { return std::optional<std::string>(); }});
  // The proxy change takes effect without rebuilding the engine.
  sink->clear();
  e->prepare();
  e->send("Again.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  const auto q = posts();
  // The earlier proxy POST plus this one.
  ASSERT_EQ(q.size(), 2u);
  // An empty token sends the request to the vendor path with the stored key, and sampleRateHertz
  // is still added.
  EXPECT_EQ(q[1].target, kStream);
  EXPECT_EQ(q[1].header("authorization"), "Basic iw-test-key-1");
  EXPECT_EQ(q[1].json()["sampleRateHertz"], 24000);
}

TEST_F(InworldTest, RequestBodiesNameTheDeliveryModeOnlyForTheFullModel) {
  auto full = engine({}, "inworld-tts-2");
  auto flash = engine({}, "inworld-tts-2-flash");
  // Only "inworld-tts-2" gets a deliveryMode, "BALANCED"; the flash model's body has none.
  EXPECT_EQ(json::Json::parse(full->requestBody("a", false))["deliveryMode"], "BALANCED");
  EXPECT_FALSE(json::Json::parse(flash->requestBody("a", false)).contains("deliveryMode"));
  EXPECT_FALSE(json::Json::parse(flash->requestBody("a", false)).contains("sampleRateHertz"));
  // With the second argument true, the invalid byte 0xff reaches the JSON as U+FFFD.
  EXPECT_EQ(json::Json::parse(flash->requestBody("a \xff", true))["text"], "a \uFFFD");
}

TEST_F(InworldTest, TheWarmUpFetchesTheVoiceListAndTheWarmStateLastsFiftySeconds) {
  // A mixed list: one entry lacks voiceId, one lacks displayName and one has a description.
  voiceList = R"({"voices":[{"voiceId":"b","displayName":"Zed"},{"displayName":"No id"},{"voiceId":"a"},)"
              R"({"voiceId":"c","displayName":"Amy","description":"warm"}]})";
  // Virtual time, so the 50-second window is tested without waiting.
  dispatch::VirtualTime vt;
  auto e = engine();
  e->prepare();
  ASSERT_TRUE(sink->waitFor(SinkEvent::connected));
  EXPECT_FALSE(sink->of(SinkEvent::connected)[0].reused);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, kVoices);
  EXPECT_EQ(server.requests()[0].header("authorization"), "Basic iw-test-key-1");
  // The entry without voiceId is dropped, and the one without a name uses its id as the name. The
  // expected order Amy, Zed, a matches a byte-wise sort of the names.
  EXPECT_EQ(shared->voices(), (std::vector<InworldEngine::Voice>{{"c", "Amy", "warm"}, {"b", "Zed", ""}, {"a", "a", ""}}));

  e->send("Hi.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));

  // 49 s is inside the 50-second window: prepare() reports connected at once (no wait is needed to
  // see it) as a reuse, and sends no request.
  vt.advance(49);
  sink->clear();
  e->prepare();
  ASSERT_EQ(sink->of(SinkEvent::connected).size(), 1u) << "reported at once";
  EXPECT_TRUE(sink->of(SinkEvent::connected)[0].reused);

  // Another 51 s puts the clock 100 s past the warm-up, so prepare() fetches the voice list again;
  // that is the third request.
  vt.advance(51);
  sink->clear();
  e->prepare();
  ASSERT_TRUE(sink->waitFor(SinkEvent::connected));
  EXPECT_FALSE(sink->of(SinkEvent::connected)[0].reused);
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_EQ(server.requests()[2].target, kVoices);
}

TEST_F(InworldTest, AStalledWarmUpStillReportsReadyAfterItsTimeOutAndSentencesDoNotWaitForIt) {
  stallWarmUp = true;
  InworldOptions options;
  // One second for the warm-up, whose GET hangs.
  options.warmupTimeout = 1;
  auto e = engine(options);
  e->prepare();
  e->send("Hi.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  // The sentence did not wait for the hung warm-up.
  EXPECT_TRUE(sink->of(SinkEvent::connected).empty()) << "the sentence finished while the warm-up hung";
  // After the timeout connected still arrives, not as a reuse and with no error.
  ASSERT_TRUE(sink->waitFor(SinkEvent::connected));
  EXPECT_FALSE(sink->of(SinkEvent::connected)[0].reused);
  EXPECT_TRUE(sink->errors().empty());
}

// A sink whose owner lets the engine go as soon as it hears something: the engine then dies on
// its network thread, inside the reply's own signal.
class DroppingSink final : public SpeechSink {
 public:
  // Holds the last strong reference once the test's local `e` goes out of scope.
  std::shared_ptr<SpeechEngine> engine;
  std::mutex mutex;
  std::condition_variable cv;
  bool dropped = false;
  void drop() {
    // The engine is moved out under the lock but released when `last` goes out of scope, after the
    // lock is dropped and waiters are woken. Its teardown thus starts inside the engine's own
    // callback.
    std::shared_ptr<SpeechEngine> last;
    {
      std::lock_guard lock(mutex);
      last = std::move(engine);
      dropped = true;
    }
    cv.notify_all();
  }
  // Both ways a warm-up can end, connected or error, release the engine.
  void ttsConnected(bool) override { drop(); }
  void ttsRequestSent(int) override {}
  void ttsAudio(std::vector<float>, double, std::optional<int>) override {}
  void ttsWords(std::vector<WordTiming>, std::optional<int>) override {}
  void ttsFinished() override {}
  void ttsError(const std::string&) override { drop(); }
};

TEST_F(InworldTest, AnEngineReleasedByItsLastOwnerInsideACallbackGoesQuietly) {
  // Once with a warm-up that answers and once with one that hangs until the 0.05 s timeout.
  for (bool stall : {false, true}) {
    stallWarmUp = stall;
    InworldOptions options;
    options.warmupTimeout = 0.05;
    options.secrets = secrets;
    options.shared = shared;
    auto dropping = std::make_shared<DroppingSink>();
    {
      auto e = InworldEngine::make("inworld-tts-2-flash", "Ashley", options);
      e->setSink(dropping);
      std::lock_guard lock(dropping->mutex);
      dropping->engine = e;
      e->prepare();
    }
    std::unique_lock lock(dropping->mutex);
    // Gives up after 5 seconds rather than hanging the test.
    ASSERT_TRUE(test::boundedWait(dropping->cv, lock, 5, [&] { return dropping->dropped; }));
    lock.unlock();
    settle();
    settle();  // the deferred teardown ran
  }
}

TEST_F(InworldTest, CancelMidReadDropsWhatComesLateAndTheNextReadStartsClean) {
  // The second chunk of "Long." waits for gate "late", which is opened only after the cancel.
  script("Long.", {200, {Step::send(test::inworldLine(240, 100)), Step::waitFor("late"), Step::send(test::inworldLine(240, 101))}});
  script("Next.", {200, {Step::send(test::inworldLine(240, 200))}});
  auto e = engine();
  e->prepare();
  e->send("Long.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::audio));
  // After the first chunk arrived, the rest of this read must be discarded.
  e->cancel();
  server.open("late");
  e->prepare();
  e->send("Next.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  settle();
  // Value 101 from the cancelled read never reaches the sink; only the new read's audio and end
  // do.
  EXPECT_EQ(output(), (std::vector<std::string>{"0:audio 100x240", "0:audio 200x240", "finished"}));
}

TEST_F(InworldTest, AnOldReadDetachingLeavesTheReadThatTookTheEngineOverAlone) {
  // Both sentences wait at gates, so neither finishes before the sink changes.
  script("Old.", {200, {Step::waitFor("old"), Step::send(test::inworldLine(240, 100))}});
  script("New.", {200, {Step::waitFor("new"), Step::send(test::inworldLine(240, 200))}});
  auto e = engine();
  e->prepare();
  e->send("Old.", 0, true);
  auto next = std::make_shared<test::RecordingSink>();
  // The new sink takes the engine over for the next read.
  e->setSink(next);
  e->prepare();
  e->send("New.", 0, true);
  e->detach(sink.get());  // the old read ends late: not the owner any more, nothing happens
  server.open("old");
  server.open("new");
  ASSERT_TRUE(next->waitFor(SinkEvent::finished));
  EXPECT_EQ(next->of(SinkEvent::audio).size(), 1u);
  // Sample value 200, so the audio is the new read's.
  EXPECT_EQ(std::lround(next->of(SinkEvent::audio)[0].samples[0] * 32768), 200);
  // The old sink hears nothing, not even the old read's late audio.
  EXPECT_TRUE(sink->of(SinkEvent::audio).empty());

  e->detach(next.get());  // the owner's own detach clears the sink
  EXPECT_EQ(e->sink(), nullptr);
}

TEST_F(InworldTest, LinesAreDecodedSkippedAndTheirWordsPlacedBehindTheAudioAlreadyReceived) {
  const std::string wordsOnly =
      R"({"result":{"timestampInfo":{"wordAlignment":{"words":["late"],"wordStartTimeSeconds":[1.8],"wordEndTimeSeconds":[1.9]}}}})";
  script("Hello, world.",
         {200,
          {Step::send(test::inworldLine(48000, 1, {"Hello", ",", "\u2014"}, {0.0, 0.5, 0.55}, {0.5, 0.6, 0.6})),
           Step::send("garbage that is not json"), Step::send(""), Step::send(R"({"neither":1})"), Step::send("[1]"),
           Step::send(R"({"result":{"audioContent":"@@@"}})"),
           Step::send(test::inworldLine(2400, 2, {"world", "again", "x"}, {0.1, 0.3}, {0.3, 0.5, 0.7})),
           Step::send(wordsOnly), Step::bytes(test::inworldLine(100, 7, {}, {}, {}, true))}});
  auto e = engine();
  e->prepare();
  e->send("Hello, world.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  EXPECT_EQ(output(), (std::vector<std::string>{"0:audio 1x48000", "0:Hello@0.00-0.50", "0:audio 2x2400",
                                                "0:world@2.10-2.30", "0:again@2.30-2.50", "0:late@1.80-1.90",
                                                "0:audio 7x100", "finished"}));
}

TEST_F(InworldTest, ErrorLinesLongLinesStallsAndCutStreamsEachEndTheRequestWithOneError) {
  InworldOptions options;
  // Lines over 1000 bytes fail, and 1 s without data times the request out.
  options.maxLineBytes = 1000;
  options.requestTimeout = 1;
  // Audio, then an error line with a message, then audio that must not be delivered.
  script("E1.", {200, {Step::send(test::inworldLine(240, 1)), Step::send(R"({"error":{"message":"quota exceeded"}})"),
                       Step::send(test::inworldLine(240, 2))}});
  // An error without a message: the message is the error object's JSON.
  script("E2.", {200, {Step::send(R"({"error":{"code":3}})")}});
  // 5000 bytes with no line end go past the 1000-byte limit.
  script("E3.", {200, {Step::bytes(std::string(5000, 'a')), Step::hang()}});
  // Data then silence, for the 1-second timeout.
  script("E4.", {200, {Step::send(test::inworldLine(240, 1)), Step::hang()}});
  // Cut off in the middle of a line: Qt 6.4 may or may not notice the missing end of the body,
  // the broken line shows it either way.
  const std::string line = test::inworldLine(240, 1);
  // A full line, then half of one, then the connection is cut.
  script("E5.", {200, {Step::send(line), Step::bytes(line.substr(0, line.size() / 2)), Step::cutOff()}});
  auto e = engine(options);
  const std::vector<std::string> texts{"E1.", "E2.", "E3.", "E4.", "E5."};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    e->prepare();
    e->send(texts[i], 0, true);
    ASSERT_TRUE(sink->waitFor(SinkEvent::error, i + 1)) << texts[i];
  }
  settle();
  const auto errors = sink->errors();
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "inworld: quota exceeded");
  EXPECT_EQ(errors[1], R"(inworld: {"code":3})");
  EXPECT_EQ(errors[2], "inworld: a response line is longer than 1000 bytes");
  EXPECT_EQ(errors[3], "inworld: no data for 1 s, the request timed out");
  // Only the "inworld: " prefix and a non-empty reason are checked for the cut stream.
  EXPECT_EQ(errors[4].rfind("inworld: ", 0), 0u);
  EXPECT_GT(errors[4].size(), std::string("inworld: ").size());
  std::vector<std::string> each;
  for (std::size_t i = 0; i < texts.size(); ++i) each.insert(each.end(), {"error", "finished"});
  EXPECT_EQ(sink->endings(), each) << "each failure ends its read at once";
  // Every delivered chunk has value 1; E1's value-2 chunk after its error line was dropped.
  for (auto& a : sink->of(SinkEvent::audio)) EXPECT_EQ(std::lround(a.samples[0] * 32768), 1) << "nothing after an error line";
}

// A sentence that fails while the one before it still streams: what was owed before it is all
// delivered, and only then is the read finished, so the listener's read ends right after its last
// sound. The sentences after the failed one are never asked for.
TEST_F(InworldTest, AFailedSentenceFinishesTheReadOnceEverySentenceBeforeItIsDelivered) {
  // Sentence 0 holds at gate "zero" after its first chunk while sentence 1 fails with HTTP 500.
  script("Zero.", {200,
                   {Step::send(test::inworldLine(240, 100)), Step::waitFor("zero"),
                    Step::send(test::inworldLine(240, 101))}});
  script("One.", {500, {Step::send("boom")}});
  auto e = engine();
  e->prepare();
  e->send("Zero.", 0, false);
  e->send("One.", 1, false);
  // "Two." has no script; the test checks it is never requested.
  e->send("Two.", 2, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::error));
  ASSERT_TRUE(sink->waitFor(SinkEvent::audio));
  settle();
  // The error is reported at once, but finished waits while sentence 0 is still owed.
  EXPECT_EQ(sink->endings(), std::vector<std::string>{"error"}) << "sentence 0 is still owed";

  server.open("zero");
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  settle();
  EXPECT_EQ(sink->endings(), (std::vector<std::string>{"error", "finished"}));
  EXPECT_EQ(sink->errors(), std::vector<std::string>{"inworld: vendor outage (HTTP 500): boom"});
  std::vector<std::string> audio;
  for (const auto& line : output()) {
    if (line.find(":audio") != std::string::npos) audio.push_back(line);
  }
  // Both chunks of sentence 0 are delivered, including the one released after the failure.
  EXPECT_EQ(audio, (std::vector<std::string>{"0:audio 100x240", "0:audio 101x240"}));
  std::vector<std::string> asked;
  for (const auto& p : posts()) asked.push_back(p.json().value("text", ""));
  // Descending order puts "Zero." before "One.", so the list compares equal whichever request went
  // first.
  std::sort(asked.begin(), asked.end(), std::greater<>());  // the two ran at once
  EXPECT_EQ(asked, (std::vector<std::string>{"Zero.", "One."})) << "nothing after the failed sentence is asked for";
}

TEST_F(InworldTest, AnUnreachableVendorIsOneErrorInTheTransportsWords) {
  // Port 1 on loopback, where the connection is refused.
  setenv(InworldEngine::kBaseEnv, "http://127.0.0.1:1", 1);
  auto e = engine();
  e->prepare();
  e->send("A.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::error));
  ASSERT_TRUE(sink->waitFor(SinkEvent::connected)) << "a failed warm-up still reports ready";
  settle();
  // The transport's own error text follows the "inworld: " prefix.
  EXPECT_EQ(sink->errors(), std::vector<std::string>{"inworld: Connection refused"});
}

TEST_F(InworldTest, AnAddressOverrideOverAPlainNetworkNeverGetsTheKey) {
  // Both would be reached in clear; neither is tried, and the read hears why at once.
  for (const std::string base : {"http://192.0.2.1:9", "http://voice.example"}) {
    setenv(InworldEngine::kBaseEnv, base.c_str(), 1);
    auto heard = std::make_shared<test::RecordingSink>();
    auto e = InworldEngine::make("inworld-tts-2-flash", "Ashley", {.secrets = secrets});
    e->setSink(heard);
    e->send("A.", 0, true);
    ASSERT_TRUE(heard->waitFor(SinkEvent::error)) << base;
    // The refused address is kBaseEnv plus the stream path.
    EXPECT_EQ(heard->errors(), std::vector<std::string>{"inworld: the key goes only over https or to this computer, not to " +
                                                        base + kStream})
        << base;
  }
}

TEST_F(InworldTest, WithoutTokenOrKeyEachStartedRequestReportsAndBothSlotsStayTaken) {
  // Replaces the store before engine() copies it into the options, so this engine has neither key
  // nor proxy.
  secrets = test::memorySecrets({});
  auto e = engine();
  e->prepare();
  e->send("A.", 0, false);
  e->send("B.", 1, false);
  e->send("C.", 2, true);
  // Only two requests start, and each reports an error.
  ASSERT_TRUE(sink->waitFor(SinkEvent::error, 2));
  settle();
  // Two errors, not three: the failed requests keep both slots, so "C." is never started.
  EXPECT_EQ(sink->errors(), (std::vector<std::string>(2, "natural voice not available (not signed in)")));
  EXPECT_TRUE(posts().empty());
}

}  // namespace

namespace {

// The route is chosen on the network thread, where the token lookup may take a while (the
// keychain tool); a cancel arriving meanwhile must keep the abandoned request from being reported.
TEST_F(InworldTest, ACancelWhileTheRouteIsChosenKeepsTheAbandonedRequestQuiet) {
  // A weak_ptr, so the closure stored in `shared` does not keep the engine alive.
  std::weak_ptr<InworldEngine> handle;
  // exchange makes the cancel happen only on the first token lookup.
  std::atomic<bool> cancelOnce{true};
  shared->setProxy(InworldEngine::Proxy{server.base() + "/api/voice/stream", [&] {
    if (cancelOnce.exchange(false)) {
      if (auto e = handle.lock()) e->cancel();
    }
    return std::optional<std::string>("tok-1");
  }});
  auto e = engine();
  handle = e;
  e->prepare();
  e->send("Abandoned.", 0, true);
  // Two settles give the network thread time to finish choosing the route after the cancel.
  settle();
  settle();
  EXPECT_TRUE(sink->of(SinkEvent::requestSent).empty()) << "the request of a cancelled read was reported";

  // The second lookup returns a token without cancelling, so this read runs normally.
  e->prepare();
  e->send("Next.", 0, true);
  ASSERT_TRUE(sink->waitFor(SinkEvent::finished));
  std::vector<int> sent;
  for (auto& ev : sink->of(SinkEvent::requestSent)) sent.push_back(*ev.sentence);
  EXPECT_EQ(sent, std::vector<int>{0});
  // Each POST that went out carries "Next.", so the request of the cancelled read never reached
  // the server.
  for (const auto& p : posts()) EXPECT_EQ(p.json()["text"], "Next.") << "the abandoned request went out";
}

}  // namespace
