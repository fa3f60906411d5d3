// Questions to the service against the fake: the page question's streamed answer, read line by
// line as it arrives, and the library's question and document.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/base/json.h"
#include "tests/account/service_fixture.h"
#include "tests/support/machine_pace.h"

namespace orvak::test {
namespace {

using loopback::HttpReply;
using loopback::Step;

// Serialises one JSON value into the text of one streamed line, which the fake's steps send as
// part of the answer.
std::string line(const json::Json& j) { return json::dump(j); }

// What a question produced: the pieces in order, the thread each came on, and the outcome.
struct Asked {
  // Guards pieces and piecesOnMain, which the piece callback writes from another thread.
  std::mutex mutex;
  std::vector<std::string> pieces;
  bool piecesOnMain = false;
  // Set once by the completion. The main loop polls has_value() to know the question has ended.
  std::optional<Account::Result<Account::AskReply>> got;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return pieces.size();
  }
};

// The outcome as one text: "answer|actions|refused" for a reply, the failure as the log writes
// it (platform failures by kind) otherwise.
std::string askOutcome(const Account::Result<Account::AskReply>& r) {
  // A result is true when it holds a reply.
  if (r) {
    const auto& v = r.value();
    // An absent member prints as "none". For example, an empty actions array with no refused gives
    // "It means this.|[]|none", and refused false gives "false".
    return v.answer + "|" + (v.actions ? json::dump(json::Json(*v.actions)) : "none") + "|" +
           (v.refused ? (*v.refused ? "true" : "false") : "none");
  }
  // Only platform failures are split by kind. Time-outs and cancels get fixed words so the case
  // table can match them, and any other kind shows its description.
  if (const auto* p = std::get_if<Account::PlatformFail>(&r.failure())) {
    switch (p->kind) {
      case Account::PlatformFail::Kind::timedOut:
        return "timed out";
      case Account::PlatformFail::Kind::cancelled:
        return "cancelled";
      default:
        return "platform: " + p->description;
    }
  }
  // Every other failure uses the log's text, such as "signedOut" or "server(502, \"the answer was
  // cut off\")".
  return account::failureText(r.failure());
}

class QuestionsTest : public ServiceTest {
 protected:
  // Unless a test passes its own, the question is a default "ask" about "Some text." at "0", with
  // an empty focus and the title "Page". The last field false is sent as state "paused", as the
  // eight-member test below shows for a question it builds itself.
  account::Exchange ask(Asked& asked, account::AskQuestion q = {"ask", "what does this mean?", "Some text.", "0", "",
                                                                "Page", false}) {
    // The thread id is taken before the call, so the piece callback can tell whether it was run on
    // the thread that started the question.
    const auto mainThread = std::this_thread::get_id();
    // The returned exchange is the only handle for cancelling the question mid-stream. Tests that
    // never cancel drop it.
    return account->askStream(
        q,
        [&asked, mainThread](const std::string& piece) {
          // Pieces arrive off the main thread, while count() reads them from the main loop's
          // predicate, so both sides take the same mutex.
          std::lock_guard lock(asked.mutex);
          asked.pieces.push_back(piece);
          // The flag only ever turns on: a single piece delivered on the main thread is enough to
          // fail the check.
          asked.piecesOnMain = asked.piecesOnMain || std::this_thread::get_id() == mainThread;
        },
        [&asked](Account::Result<Account::AskReply> r) { asked.got.emplace(std::move(r)); });
  }
  // Pumps the main queue until the completion has stored a result. It returns false if the
  // machine-paced limit runs out first.
  static bool answered(Asked& asked, double seconds = 5) {
    return dispatch::mainloop::runUntil([&asked] { return asked.got.has_value(); }, atMachinePace(seconds));
  }
};

TEST_F(QuestionsTest, TheStreamedAnswerIsReadLineByLine) {
  // The expected pieces are only {"short"}, so this oversized line must yield no piece, yet
  // reading must go on to the final line.
  const std::string twoMiB(2 * 1024 * 1024, 'x');
  const json::Json action = {{"name", "set_speed"}, {"input", {{"rate", 1.5}}}};
  // Each case gives the steps a 200 reply streams, the pieces expected in order, the outcome text,
  // and whether to cancel once the first piece is in.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> pieces;
    std::string outcome;
    bool cancelAfterFirstPiece = false;
  } cases[] = {
      {"two pieces and a final line",
       {Step::send(line({{"t", "It means "}})), Step::send(line({{"t", "this."}})),
        Step::send(line({{"done", true}, {"answer", "It means this."}, {"actions", json::Json::array()}}))},
       {"It means ", "this."},
       "It means this.|[]|none"},
      {"only done", {Step::send(line({{"done", true}}))}, {}, "|none|none"},
      {"a line that is not JSON in the middle",
       {Step::send(line({{"t", "a"}})), Step::send("not json {"), Step::send(""), Step::send(line({{"t", "b"}})),
        Step::send(line({{"done", true}, {"answer", "ab"}, {"refused", false}}))},
       {"a", "b"},
       "ab|none|false"},
      {"a piece with an error",
       {Step::send(line({{"t", "Half"}, {"error", "model overloaded"}})), Step::send(line({{"done", true}}))},
       {"Half"},
       "server(502, \"model overloaded\")"},
      {"pieces then the end", {Step::send(line({{"t", "a"}}))}, {"a"}, "server(502, \"the answer was cut off\")"},
      {"done false with an answer",
       {Step::send(line({{"done", false}, {"answer", "not yet"}}))},
       {},
       "server(502, \"the answer was cut off\")"},
      {"one malformed action among good ones",
       {Step::send(line(
           {{"done", true},
            {"answer", "ok"},
            {"actions", {action, {{"name", "skip"}}, {{"name", "keep_reading"}, {"input", json::Json::object()}}}}}))},
       {},
       "ok|" + json::dump(json::Json{action, {{"name", "keep_reading"}, {"input", json::Json::object()}}}) + "|none"},
      {"a 2 MiB line, then a good final line",
       {Step::send(line({{"t", twoMiB}})), Step::send(line({{"t", "short"}})),
        Step::send(line({{"done", true}, {"answer", "short"}}))},
       {"short"},
       "short|none|none"},
      {"line ends with a carriage return, the last line without one",
       {Step::bytes(line({{"t", "a"}}) + "\r\n"), Step::bytes(line({{"done", true}, {"answer", "a"}}))},
       {"a"},
       "a|none|none"},
      {"nothing read after done",
       {Step::send(line({{"done", true}, {"answer", "first"}})), Step::send(line({{"t", "late"}}))},
       {},
       "first|none|none"},
      {"a stall past the time-out", {Step::send(line({{"t", "a"}})), Step::hang()}, {"a"}, "timed out"},
      {"a cancel mid-stream", {Step::send(line({{"t", "a"}})), Step::waitFor("never")}, {"a"}, "cancelled", true},
      {"401", {}, {}, "signedOut"},
      {"500 with its error", {}, {}, "server(500, \"database is down\")"},
  };
  // Room for a 2 MiB line on a busy machine; the stall still ends soon.
  account->askBounds.timeout = atMachinePace(1.5);
  for (const auto& c : cases) {
    const std::string name = c.name;
    // The 401 and 500 cases have no steps. Their replies are scripted as JSON errors instead.
    if (name == "401") {
      fake.script("/api/ask", HttpReply::json(401, {{"error", "token revoked"}}));
    } else if (name == "500 with its error") {
      fake.script("/api/ask", HttpReply::json(500, {{"error", "database is down"}}));
    } else {
      fake.script("/api/ask", HttpReply{200, c.steps});
    }
    // A fresh Asked for each case, so pieces and outcomes never carry over from the case before.
    Asked asked;
    auto exchange = ask(asked);
    if (c.cancelAfterFirstPiece) {
      // Waiting for exactly one piece puts the cancel mid-stream. The next step waits on "never",
      // which nothing opens, so only the cancel can end the exchange.
      ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return asked.count() == 1; }, 5)) << name;
      exchange.cancel();
    }
    ASSERT_TRUE(answered(asked)) << name;
    EXPECT_EQ(asked.pieces, c.pieces) << name;
    EXPECT_EQ(askOutcome(*asked.got), c.outcome) << name;
    // The flag also catches a single stray piece delivered on the main thread.
    EXPECT_FALSE(asked.piecesOnMain) << name << ": pieces never come on the main queue";
  }
}

TEST_F(QuestionsTest, TheFirstPieceArrivesWhileTheRestIsStillHeld) {
  // The stream stops after "first" until the test opens the "rest" gate.
  fake.script("/api/ask", HttpReply{200,
                                    {Step::send(line({{"t", "first"}})), Step::waitFor("rest"),
                                     Step::send(line({{"t", " second"}})),
                                     Step::send(line({{"done", true}, {"answer", "first second"}}))}});
  Asked asked;
  ask(asked);
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return asked.count() == 1; }, 5));
  // The completion has not run while a piece is already in, which shows that pieces are passed on
  // before the reply is whole.
  EXPECT_FALSE(asked.got) << "the answer cannot be whole yet";
  // Opening the gate releases the remaining steps.
  fake.open("rest");
  ASSERT_TRUE(answered(asked));
  EXPECT_EQ(asked.pieces, (std::vector<std::string>{"first", " second"}));
  EXPECT_EQ(askOutcome(*asked.got), "first second|none|none");
}

TEST_F(QuestionsTest, AFailureReplyIsReadOnlyAsFarAsItsErrorCanReach) {
  // 5,000 bytes and then nothing: the client has what it needs after 4,097 of them.
  account->askBounds.timeout = 30;
  // The 30-second silence bound cannot end this within the 5 seconds allowed, so only reading no
  // further than needed can finish it. With no error found, the text falls back to "error 500".
  fake.script("/api/ask", HttpReply{500, {Step::bytes(std::string(5000, ' ')), Step::hang()}});
  Asked asked;
  ask(asked);
  ASSERT_TRUE(answered(asked, 5)) << "the client waited for more than it needs";
  EXPECT_EQ(askOutcome(*asked.got), "server(500, \"error 500\")");

  // An "error" within the first 4,097 bytes is read; one past them is never seen.
  for (const auto& [padding, message] :
       std::vector<std::pair<std::size_t, std::string>>{{4000, "near"}, {5000, "error 503"}}) {
    // The body is 8 bytes of prefix, the padding and 17 bytes of error. With 4,000 padding it ends
    // at byte 4,025, inside the read, so "near" is read. With 5,000 padding the error lies past
    // it, so the status text "error 503" is used.
    const std::string body = R"({"pad":")" + std::string(padding, ' ') + R"(","error":"near"})";
    fake.script("/api/ask", HttpReply{503, {Step::bytes(body)}});
    Asked more;
    ask(more);
    ASSERT_TRUE(answered(more));
    EXPECT_EQ(askOutcome(*more.got), "server(503, \"" + message + "\")") << padding;
  }
}

// The flood passes the body limit and ends as cut off. The drip never falls silent for the
// 5-second time-out, but its 500 gaps of 20 ms add up to 10 s, past its 2-second deadline, so it
// ends as timed out.
TEST_F(QuestionsTest, AnAnswerThatDripsOrOutgrowsItsLimitEndsAfterThePiecesItGave) {
  const std::string kib(1024, 'x');
  const struct {
    const char* name;
    std::string piece;
    double gap;  // seconds before each line
    std::string outcome;
    std::string sentence;
    double deadline;  // seconds: far below the drip's length, far above the flood's (loaded machines)
  } cases[] = {
      // Each line well inside the per-line limit, all of them together far past the answer's.
      {"flood", kib, 0, "server(502, \"the answer was cut off\")", "I couldn't answer that just now.", 30},
      // A line every 20 ms: never silent for long, but ten seconds in all.
      {"drip", "a", 0.02, "timed out", "I can't reach Orvak right now. Check your connection.", 2},
  };
  account->askBounds.timeout = 5;
  // 16,384 bytes. A flood line of a 1 KiB piece is about 1,032 bytes of JSON, so the limit is
  // crossed after about 16 lines, well before 500.
  account->askBounds.maxBody = 16 * 1024;
  constexpr int kLines = 500;
  for (const auto& c : cases) {
    std::vector<Step> steps;
    for (int i = 0; i < kLines; ++i) {
      // The wait comes before each line, so even the first drip line arrives late.
      if (c.gap > 0) steps.push_back(Step::wait(c.gap));
      steps.push_back(Step::send(line({{"t", c.piece}})));
    }
    steps.push_back(Step::send(line({{"done", true}, {"answer", "all of it"}})));
    fake.script("/api/ask", HttpReply{200, steps});
    // The deadline is set for each case before asking.
    account->askBounds.deadline = c.deadline;
    Asked asked;
    ask(asked);
    ASSERT_TRUE(answered(asked)) << c.name << ": the answer outlived its bounds";
    EXPECT_EQ(askOutcome(*asked.got), c.outcome) << c.name;
    // Each kind of ending has its own sentence for the user.
    EXPECT_EQ(Account::explain(asked.got->failure()), c.sentence) << c.name;
    // A count above zero and below 500 shows that the answer stopped early and that the pieces
    // given before the stop were passed on.
    EXPECT_GT(asked.count(), 0U) << c.name << ": the pieces before the end were passed on";
    EXPECT_LT(asked.count(), static_cast<std::size_t>(kLines)) << c.name;
  }
}

TEST_F(QuestionsTest, TheQuestionGoesAsEightMembersWithTheToken) {
  // Both values of the last field are checked: true is sent as state "before", false as "paused".
  for (const bool before : {true, false}) {
    // With no script, the fake gives its own reply, which must succeed here.
    fake.unscript("/api/ask");
    Asked asked;
    ask(asked, {"summary", "sum it up", "The page.", "12", "The focus.", "A title", before});
    ASSERT_TRUE(answered(asked));
    ASSERT_TRUE(*asked.got) << askOutcome(*asked.got);
    // back() is the most recent request, the one this question made.
    const auto r = fake.requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/ask");
    // The token is the "account" key the fixture stored, sent with the "Bearer " prefix.
    EXPECT_EQ(r.header("authorization"), "Bearer tok-12345678");
    EXPECT_EQ(r.header("content-type"), "application/json");
    const json::Json expected = {{"kind", "summary"},
                                 {"question", "sum it up"},
                                 {"text", "The page."},
                                 {"at", "12"},
                                 {"focus", "The focus."},
                                 {"title", "A title"},
                                 {"state", before ? "before" : "paused"},
                                 {"stream", true}};
    EXPECT_EQ(r.json(), expected);
    EXPECT_TRUE(r.json().at("stream").is_boolean());
  }
}

TEST_F(QuestionsTest, NothingIsSentWithoutATokenOrWithAnAddressThatCannotBeFormed) {
  const struct {
    const char* name;
    bool token;
    std::string base;
    std::string outcome;
  } cases[] = {
      {"no token", false, "", "signedOut"},
      {"a mistyped base", true, "http//127.0.0.1", "server(0, \"bad URL\")"},
  };
  for (const auto& c : cases) {
    if (!c.token) signOutKeys();
    // This base lacks the colon after the scheme, so no address can be formed from it.
    if (!c.base.empty()) defaults().set("apiBase", c.base);
    Asked asked;
    ask(asked);
    ASSERT_TRUE(answered(asked)) << c.name;
    EXPECT_EQ(askOutcome(*asked.got), c.outcome) << c.name;
  }
  // The main queue is pumped a while longer, so a late request would still reach the fake before
  // the check that none did.
  settle();
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(QuestionsTest, LibraryCallsSendTheItemsInOrderAndFailAsTheCallDoes) {
  const account::LibraryItem first{1, "saved", "A quote", "", "", "Page one", "example.com", "2026-03-14 (Saturday)"};
  const account::LibraryItem second{2, "listened", "", "", "An excerpt", "Page two", "Reader", "2026-03-13 (Friday)"};
  const account::LibraryBody body{"what links them?", {first, second}, "2026-03-15 (Sunday)"};

  Awaited<account::LibraryAnswer> answer;
  account->libraryAsk(body, answer.done());
  ASSERT_TRUE(answer.wait());
  ASSERT_TRUE(*answer.got) << outcome(*answer.got);
  auto sent = fake.requests().back();
  EXPECT_EQ(sent.target, "/api/library/ask");
  EXPECT_EQ(sent.header("authorization"), "Bearer tok-12345678");
  // The wire body must equal the body's own JSON form.
  EXPECT_EQ(sent.json(), json::Json(body));
  EXPECT_EQ(sent.json().at("items").at(0).at("n"), 1);
  // The second item's empty quote is still sent, as an empty string.
  EXPECT_EQ(sent.json().at("items").at(1).at("quote"), "");

  Awaited<account::LibraryDoc> doc;
  // A document request with no items, to see how an empty list goes out.
  account->libraryDocument({"write it up", {}, "2026-03-15 (Sunday)"}, doc.done());
  ASSERT_TRUE(doc.wait());
  ASSERT_TRUE(*doc.got) << outcome(*doc.got);
  sent = fake.requests().back();
  EXPECT_EQ(sent.target, "/api/library/document");
  EXPECT_EQ(sent.json().at("items"), json::Json::array()) << "an empty list is sent as []";

  // A 503 from the library is explained to the user as questions not being available yet.
  fake.script("/api/library/ask", HttpReply::json(503, {{"error", "warming up"}}));
  Awaited<account::LibraryAnswer> unavailable;
  account->libraryAsk(body, unavailable.done());
  ASSERT_TRUE(unavailable.wait());
  ASSERT_FALSE(*unavailable.got);
  EXPECT_EQ(Account::explain(unavailable.got->failure()), "Questions aren't available just yet.");

  // Each call keeps its own time-out.
  fake.script("/api/library/ask", HttpReply{200, {Step::bytes("{"), Step::hang()}});
  // After a lone "{", each reply goes silent, so only each call's own time-out or a cancel can end
  // it.
  fake.script("/api/library/document", HttpReply{200, {Step::bytes("{"), Step::hang()}});
  // The ask gives up after 0.3 s of silence, while the document waits up to 60 s.
  account->libraryAskBounds.timeout = 0.3;
  account->libraryDocumentBounds.timeout = 60;
  Awaited<account::LibraryAnswer> slowAnswer;
  Awaited<account::LibraryDoc> slowDoc;
  // The document's exchange is kept so it can be cancelled. The ask's is not needed.
  const auto slowDocExchange = account->libraryDocument(body, slowDoc.done());
  account->libraryAsk(body, slowAnswer.done());
  ASSERT_TRUE(slowAnswer.wait());
  EXPECT_EQ(std::get<Account::PlatformFail>(slowAnswer.got->failure()).kind, Account::PlatformFail::Kind::timedOut);
  EXPECT_FALSE(slowDoc.got) << "the document waits longer";
  // Cancelling ends the document with a cancelled failure rather than a time-out.
  slowDocExchange.cancel();
  ASSERT_TRUE(slowDoc.wait());
  EXPECT_TRUE(account::isCancelled(slowDoc.got->failure()));

  // The request count is taken before signing out. With no token, the ask must fail as signedOut
  // without the fake ever seeing a request.
  const auto before = fake.requests().size();
  signOutKeys();
  Awaited<account::LibraryAnswer> signedOut;
  account->libraryAsk(body, signedOut.done());
  ASSERT_TRUE(signedOut.wait());
  EXPECT_EQ(outcome(*signedOut.got), "signedOut");
  EXPECT_EQ(Account::explain(signedOut.got->failure()), "Sign in to Orvak to ask about what you're reading.");
  settle();
  EXPECT_EQ(fake.requests().size(), before);
}

}  // namespace
}  // namespace orvak::test
