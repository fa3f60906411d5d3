// The account against the fake service: the cached record, refreshing, the e-mailed link, the
// link opened in our scheme, activation and signing out, and a late reply racing a sign-out.
#include <gtest/gtest.h>

#include "app/account/sign_in_link.h"
#include "core/base/json.h"
#include "tests/account/service_fixture.h"
#include "tests/support/log_tail.h"

namespace orvak::test {
namespace {

using loopback::HttpReply;
using loopback::Step;

// Wraps text as a data value; the account reads its cached record only when it is stored in this
// form.
platform::Data bytes(const std::string& s) { return platform::Data(s.begin(), s.end()); }

// Each test starts with the fixture's account already watched, so events holds everything it
// publishes from the start.
class AccountTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    watch(*account);
  }

  // Records what `a` publishes, in order: "change EMAIL" (or "change none") and "message TEXT".
  void watch(Account& a) {
    // The account is captured by reference and must outlive the handler. info is read when the
    // change fires, so the event shows the new state.
    a.onChange = [this, &a] { events.push_back("change " + (a.info() ? a.info()->email : std::string("none"))); };
    a.onMessage = [this](const std::string& text) { events.push_back("message " + text); };
  }
  // Runs `start` with a completion and pumps the main queue until it ran.
  bool finish(const std::function<void(std::function<void()>)>& start) {
    bool done = false;
    // done lives on this frame and is captured by reference. runUntil gives up after its limit of
    // 5 and returns false, and callers assert on that.
    start([&done] { done = true; });
    return dispatch::mainloop::runUntil([&] { return done; }, 5);
  }
  bool refreshed(Account& a) {
    // The refresh's own completion is what is awaited, so later assertions see its final state.
    return finish([&a](auto done) { a.refreshThen(done); });
  }
  // Pumps until `a` has said something.
  bool said(Account& a) {
    // This waits on the message rather than a completion, for calls such as emailLink that are
    // given none here.
    return dispatch::mainloop::runUntil([&a] { return a.message().has_value(); }, 5);
  }
  void pendingSignIn(double ageSeconds = 0) {
    // Backdates the request by ageSeconds, so 0 means just asked and 24 * 3600 + 60 means more
    // than a day ago.
    defaults().set(Account::kSignInRequestedKey,
                   platform::Date(std::chrono::milliseconds(dispatch::wallMillis() -
                                                            static_cast<std::int64_t>(ageSeconds * 1000))));
  }
  std::optional<std::string> cachedRecord() {
    const auto data = defaults().data(Account::kInfoKey);
    if (!data) return std::nullopt;
    // The stored bytes come back as text so tests can compare the exact JSON that was written.
    return std::string(data->begin(), data->end());
  }
  // Counts every request the fake has received, so tests compare against a count taken beforehand.
  std::size_t sent() { return fake.requests().size(); }

  std::vector<std::string> events;
};

TEST_F(AccountTest, StartsFromTheCachedRecordWhichOnlyADecodableDataValueProvides) {
  defaults().set(Account::kInfoKey, bytes(R"({"email":"cached@example.com"})"));
  // With the stored keys removed, the cached record is the account's only source of info.
  signOutKeys();
  auto a = Account::make(secrets, store);
  ASSERT_TRUE(a->info());
  EXPECT_EQ(a->info()->email, "cached@example.com");
  EXPECT_FALSE(a->info()->name);

  // Without a token a refresh sends nothing and leaves the clock alone.
  EXPECT_TRUE(refreshed(*a));
  EXPECT_EQ(sent(), 0u);
  EXPECT_FALSE(a->lastRefresh());
  EXPECT_TRUE(a->info());

  // The record fails in three ways: truncated JSON, JSON without an email, and the right JSON
  // stored as text rather than data.
  const std::pair<const char*, platform::DefaultsValue> unusable[] = {
      {"not JSON", bytes("{\"email\":")},
      {"no email", bytes(R"({"name":"Ann"})")},
      {"a text, not data", std::string(R"({"email":"cached@example.com"})")},
  };
  for (const auto& [name, value] : unusable) {
    defaults().set(Account::kInfoKey, value);
    EXPECT_FALSE(Account::make(secrets, store)->info()) << name;
    // Reading the record never removes it, so the unusable value survives in the defaults.
    EXPECT_EQ(defaults().object(Account::kInfoKey), value) << name << ": left in place";
  }
}

TEST_F(AccountTest, RefreshSetsSignsOutOrLogsByTheReply) {
  // Each case gives the /api/me reply, then the email and token expected afterwards, the events
  // published and the one expected log line.
  const struct {
    const char* name;
    HttpReply reply;
    std::optional<std::string> email;  // `info` afterwards
    bool tokenKept;
    std::vector<std::string> events;
    std::string logLine;  // empty: none
  } cases[] = {
      {"200",
       HttpReply::json(200, {{"email", "new@example.com"}, {"name", nullptr}}),
       "new@example.com",
       true,
       {"change new@example.com"},
       ""},
      {"401", HttpReply::json(401, {{"error", "token revoked"}}), std::nullopt, false, {"change none"}, ""},
      {"500",
       HttpReply::json(500, {{"error", "text"}}),
       "old@example.com",
       true,
       {},
       "account: refresh failed: server(500, \"text\")"},
      {"undecodable",
       HttpReply::json(200, {{"name", "no email"}}),
       "old@example.com",
       true,
       {},
       "account: refresh failed: undecodable reply"},
  };
  for (const auto& c : cases) {
    // Keys and record are reset for every case because the 401 case removes both.
    useKeys({{"account", "tok-12345678"}});
    defaults().set(Account::kInfoKey, bytes(R"({"email":"old@example.com"})"));
    auto a = Account::make(secrets, store);
    events.clear();
    watch(*a);
    fake.script("/api/me", c.reply);
    const LogTail log;
    // Taken before the refresh starts, so the stamp recorded must be at or after it.
    const std::uint64_t before = dispatch::monotonicNanos();
    ASSERT_TRUE(refreshed(*a)) << c.name;
    // lastRefresh is stamped for every reply, failures included.
    ASSERT_TRUE(a->lastRefresh()) << c.name;
    EXPECT_GE(*a->lastRefresh(), before) << c.name;
    // Each refresh carries the account token as a bearer header.
    EXPECT_EQ(fake.requests().back().header("authorization"), "Bearer tok-12345678");

    EXPECT_EQ(a->info() ? std::optional(a->info()->email) : std::nullopt, c.email) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_FALSE(a->message()) << c.name << ": a refresh says nothing";
    EXPECT_EQ(secrets->get("account").has_value(), c.tokenKept) << c.name;
    if (c.email) {
      // After the 200 reply, the null name is not stored and only the email remains; after a
      // failure, the old record stays as it was.
      EXPECT_EQ(cachedRecord(), json::dump(json::Json{{"email", *c.email}})) << c.name;
    } else {
      EXPECT_FALSE(defaults().contains(Account::kInfoKey)) << c.name;
    }
    const std::string text = log.text();
    if (c.logLine.empty()) {
      // A successful refresh, or a sign-out caused by a 401, logs nothing under the account
      // prefix.
      EXPECT_EQ(log.count("account: "), 0) << c.name << text;
    } else {
      EXPECT_EQ(log.count("account: "), 1) << c.name << text;
      EXPECT_NE(text.find(c.logLine), std::string::npos) << c.name << text;
    }
  }
}

TEST_F(AccountTest, RefreshIfStaleWaitsMoreThanAnHourAfterTheLastStart) {
  dispatch::VirtualTime vt;
  account->refreshIfStale();  // never refreshed: stale
  // The first call stamps lastRefresh at once, before any reply arrives.
  const auto first = account->lastRefresh();
  ASSERT_TRUE(first);
  // The steps add up to 0, 1800 and 3600 seconds, so even exactly one hour after the first start
  // still counts as fresh.
  for (const double step : {0.0, 1800.0, 1800.0}) {  // now, half an hour, exactly an hour
    vt.advance(step);
    account->refreshIfStale();
    EXPECT_EQ(account->lastRefresh(), first) << "after " << step;
  }
  // One millisecond past the hour is stale, so a second request goes out and the stamp moves
  // forward.
  vt.advance(0.001);
  account->refreshIfStale();
  ASSERT_TRUE(account->lastRefresh());
  EXPECT_GT(*account->lastRefresh(), *first);
  // Requests are sent asynchronously, so the test waits until the fake has seen both.
  EXPECT_TRUE(fake.waitForRequests(2));

  signOutKeys();
  // Two hours on, the account is stale, but without a token refreshIfStale neither sends a request
  // nor restamps.
  vt.advance(7200);
  const auto last = account->lastRefresh();
  account->refreshIfStale();
  EXPECT_EQ(account->lastRefresh(), last) << "signed out: nothing to refresh";
  settle();
  // After settling, only the two earlier requests have reached the fake.
  EXPECT_EQ(sent(), 2u);
}

TEST_F(AccountTest, EmailLinkSaysWhatTheServiceAnswered) {
  std::string closed;
  {
    // A service that has shut down leaves an address where nothing answers, which the
    // no-connection case uses.
    fake::FakeService gone;
    closed = gone.base();
  }
  // An empty reply keeps the fake's canned answer. A non-empty base points the account elsewhere,
  // so no request reaches the fake.
  const struct {
    const char* name;
    std::optional<HttpReply> reply;  // none: the canned one
    std::string base;                // empty: the fake
    std::string message;
    bool pending;
  } cases[] = {
      {"sent", std::nullopt, "", "Check your email for a sign-in link.", true},
      {"refused with a reason", HttpReply::json(200, {{"sent", false}, {"reason", "too many links today"}}), "",
       "Can't email a link: too many links today.", false},
      {"refused", HttpReply::json(200, {{"sent", false}}), "", "Couldn't send the link.", false},
      {"server failure", HttpReply::json(500, {{"error", "mail is down"}}), "", "Mail is down", false},
      {"401 is the server's", HttpReply::json(401, {{"error", "nope"}}), "", "Nope", false},
      {"undecodable", HttpReply::json(200, {{"reason", "no sent member"}}), "",
       "Can't reach Orvak right now. Check your connection.", false},
      {"no connection", std::nullopt, closed, "Can't reach Orvak right now. Check your connection.", false},
      {"bad address", std::nullopt, "not a url", "Bad URL", false},
  };
  for (const auto& c : cases) {
    defaults().remove(Account::kSignInRequestedKey);
    // apiBase is set before make, so each case's account is built over that base.
    defaults().set("apiBase", c.base.empty() ? fake.base() : c.base);
    if (c.reply) {
      fake.script("/api/signin", *c.reply);
    } else {
      fake.unscript("/api/signin");
    }
    auto a = Account::make(secrets, store);
    const auto before = sent();
    a->emailLink("you@example.com");
    // emailLink takes no completion, so the test waits until a message appears.
    ASSERT_TRUE(said(*a)) << c.name;
    EXPECT_EQ(*a->message(), c.message) << c.name;
    // Only a link that was actually sent leaves a sign-in pending.
    EXPECT_EQ(defaults().contains(Account::kSignInRequestedKey), c.pending) << c.name;
    if (c.base.empty()) {
      ASSERT_EQ(sent(), before + 1) << c.name;
      const auto r = fake.requests().back();
      EXPECT_EQ(r.json(), (json::Json{{"email", "you@example.com"}})) << c.name;
      EXPECT_FALSE(r.hasHeader("authorization")) << c.name << ": the link request never carries the token";
    }
  }
}

TEST_F(AccountTest, OnlyASignInLinkOfTheExactShapeActivatesAndOnlyWhileOneIsPending) {
  useKeys({});  // signed out: a link out of turn asks for a new one
  // Every activation fails with 500, so no case here ever signs in or changes the keys.
  fake.script("/api/activate", HttpReply::json(500, {{"error", "stop here"}}));
  // pendingAge backdates the request: 24 * 3600 - 60 is still within a day, while 24 * 3600 + 60
  // is past it and counts as not pending.
  const struct {
    const char* url;
    double pendingAge;  // seconds; negative: no sign-in pending
    Account::LinkOutcome outcome;
    std::string token;  // sent, when activating
  } cases[] = {
      {"orvak://activate?token=abc", 0, Account::LinkOutcome::activating, "abc"},
      {"orvak://activate?token=first&token=second", 0, Account::LinkOutcome::activating, "first"},
      {"orvak://activate?from=mail&token=a%20b+c", 0, Account::LinkOutcome::activating, "a b+c"},
      {"orvak://activate?token=", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?token=&token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?token=abc", 24 * 3600 - 60, Account::LinkOutcome::activating, "abc"},
      {"ORVAK://activate?token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"Orvak://activate?token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://ACTIVATE?token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://settings?token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak:activate?token=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?token", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?tokens=abc", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate", 0, Account::LinkOutcome::ignored, ""},
      {"orvak://activate?token=abc", -1, Account::LinkOutcome::notPending, ""},
      {"orvak://activate?token=abc", 24 * 3600 + 60, Account::LinkOutcome::notPending, ""},
  };
  for (const auto& c : cases) {
    // Each case starts with no sign-in pending, then adds one of the given age.
    defaults().remove(Account::kSignInRequestedKey);
    if (c.pendingAge >= 0) pendingSignIn(c.pendingAge);
    auto a = Account::make(secrets, store);
    const LogTail log;
    const auto before = sent();
    // The outcome is returned at once; only activating and notPending go on to produce a message.
    EXPECT_EQ(a->handleLink(c.url), c.outcome) << c.url;
    switch (c.outcome) {
      case Account::LinkOutcome::activating:
        ASSERT_TRUE(said(*a)) << c.url;
        ASSERT_EQ(sent(), before + 1) << c.url;
        EXPECT_EQ(fake.requests().back().target, "/api/activate");
        // The cases show that the first token parameter wins even when it is empty, that %20
        // decodes to a space, and that + stays a plus.
        EXPECT_EQ(fake.requests().back().json().at("token"), c.token) << c.url;
        break;
      case Account::LinkOutcome::notPending:
        ASSERT_TRUE(said(*a)) << c.url;
        EXPECT_EQ(*a->message(), "Ask for a new sign-in link in Orvak's settings.");
        EXPECT_EQ(log.count("account: sign-in link ignored (no sign-in pending)"), 1) << c.url;
        break;
      case Account::LinkOutcome::ignored:
      case Account::LinkOutcome::busy:
        break;
    }
  }
  settle();
  // Four cases activate: abc, first, a b+c, and the link that is nearly a day old.
  EXPECT_EQ(sent(), 4u) << "only the activating links sent anything";
}

TEST_F(AccountTest, LinksThatComeWhileOneActivatesAreDropped) {
  pendingSignIn();
  auto a = Account::make(secrets, store);
  // The first activation is held until the test lets it fail (the sign-in stays pending).
  fake.script("/api/activate", HttpReply{500, {Step::waitFor("reply"), Step::bytes(R"({"error":"try again"})")}});
  const LogTail log;
  const auto before = sent();
  bool firstDone = false;
  EXPECT_EQ(a->handleLink("orvak://activate?token=t0", [&firstDone] { firstDone = true; }),
            Account::LinkOutcome::activating);
  // Counts the links refused as busy; all 299 later links should be.
  int dropped = 0;
  for (int i = 1; i < 300; ++i) {
    bool done = false;
    if (a->handleLink("orvak://activate?token=t" + std::to_string(i), [&done] { done = true; }) ==
        Account::LinkOutcome::busy) {
      ++dropped;
    }
    // Even a dropped link calls its completion, so no caller waits forever.
    ASSERT_TRUE(dispatch::mainloop::runUntil([&done] { return done; }, 5)) << "a dropped link finishes too";
  }
  EXPECT_EQ(dropped, 299);
  EXPECT_EQ(log.count("account: sign-in link ignored (an activation is under way)"), 299);
  // Opening the gate lets the 500 reach the account, which ends the first activation.
  fake.open("reply");
  ASSERT_TRUE(dispatch::mainloop::runUntil([&firstDone] { return firstDone; }, 5));
  EXPECT_EQ(sent(), before + 1) << "one request for all those links";
  EXPECT_EQ(fake.requests().back().json().at("token"), "t0");

  // Once its outcome is in, the next link activates again.
  fake.script("/api/activate", HttpReply::json(500, {{"error", "still no"}}));
  ASSERT_TRUE(finish([&](auto done) {
    EXPECT_EQ(a->handleLink("orvak://activate?token=again", done), Account::LinkOutcome::activating);
  }));
  // The second activation is a new request, so the count rises by exactly one.
  EXPECT_EQ(sent(), before + 2);
}

TEST_F(AccountTest, ActivationPublishesTheAccountThenSaysWhoIsSignedIn) {
  defaults().set(Account::kInfoKey, bytes(R"({"email":"old@example.com"})"));
  pendingSignIn();
  auto a = Account::make(secrets, store);
  watch(*a);
  // The device token is long enough and plain enough for isPlausible, and the reply includes the
  // account record.
  fake.script("/api/activate", HttpReply::json(200, {{"deviceToken", "dev-0123456789abcdef"},
                                                     {"account", {{"email", "you@example.com"}, {"name", "You"}}}}));
  const LogTail log;
  ASSERT_TRUE(finish([&](auto done) { a->handleLink("orvak://activate?token=link-1", done); }));
  // The account is published before the greeting, in that order.
  EXPECT_EQ(events, (std::vector<std::string>{"change you@example.com", "message Signed in as you@example.com"}));
  EXPECT_EQ(secrets->get("account"), "dev-0123456789abcdef");
  EXPECT_EQ(cachedRecord(), R"({"email":"you@example.com","name":"You"})");
  EXPECT_FALSE(defaults().contains(Account::kSignInRequestedKey)) << "the link was used";
  EXPECT_EQ(log.count("account: signed in"), 1);

  const auto r = fake.requests().back();
  // The body names this device next to the link token, and no bearer header is sent because
  // activating needs no token.
  EXPECT_EQ(r.json(), (json::Json{{"token", "link-1"}, {"device", account::thisDeviceName()}}));
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_FALSE(r.hasHeader("authorization"));

  // The next link finds no sign-in pending, and says who is signed in rather than asking for a link.
  EXPECT_EQ(a->handleLink("orvak://activate?token=link-1"), Account::LinkOutcome::notPending);
  settle();
  ASSERT_TRUE(a->message());
  EXPECT_EQ(*a->message(), "Already signed in as you@example.com.");
}

TEST_F(AccountTest, AFailedActivationSaysWhyAndChangesNothing) {
  // Three failures: a token that isPlausible rejects, a 401 whose server text comes back
  // capitalised, and a 200 that lacks the account.
  const struct {
    const char* name;
    HttpReply reply;
    std::string message;
    std::string logLine;  // empty: none
  } cases[] = {
      {"the key store refuses the token",
       HttpReply::json(200, {{"deviceToken", "not a token!"}, {"account", {{"email", "you@example.com"}}}}),
       "That doesn't look like an API key (unexpected characters or length).", ""},
      {"401 is the server's", HttpReply::json(401, {{"error", "link expired"}}), "Link expired",
       "account: activate failed: server(401, \"link expired\")"},
      {"no account in the reply", HttpReply::json(200, {{"deviceToken", "dev-0123456789abcdef"}}),
       "Can't reach Orvak right now. Check your connection.", "account: activate failed: undecodable reply"},
  };
  for (const auto& c : cases) {
    defaults().set(Account::kInfoKey, bytes(R"({"email":"old@example.com"})"));
    pendingSignIn();
    auto a = Account::make(secrets, store);
    events.clear();
    watch(*a);
    fake.script("/api/activate", c.reply);
    const LogTail log;
    ASSERT_TRUE(finish([&](auto done) { a->handleLink("orvak://activate?token=link-1", done); })) << c.name;
    // Each failure publishes a message only, never a change.
    EXPECT_EQ(events, (std::vector<std::string>{"message " + c.message})) << c.name;
    EXPECT_EQ(a->info()->email, "old@example.com") << c.name;
    // The fixture's account token is untouched, so a failed activation does not sign out.
    EXPECT_EQ(secrets->get("account"), "tok-12345678") << c.name;
    EXPECT_TRUE(defaults().contains(Account::kSignInRequestedKey)) << c.name << ": the sign-in is still pending";
    if (c.logLine.empty()) {
      EXPECT_EQ(log.count("account: "), 0) << c.name;
    } else {
      EXPECT_NE(log.text().find(c.logLine), std::string::npos) << c.name << log.text();
    }
  }
}

// Double quotes, single quotes and backslash escapes are stripped from the pretty name. An empty
// pretty name falls back to the host, and an empty host falls back to Linux.
TEST(DeviceName, ThePrettyNameThenTheHostNameThenLinux) {
  const struct {
    const char* machineInfo;
    const char* host;
    const char* name;
  } cases[] = {
      {"PRETTY_HOSTNAME=\"Ann's laptop\"\nCHASSIS=laptop\n", "ann-x1", "Ann's laptop"},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME='Study PC'\n", "box", "Study PC"},
      {"PRETTY_HOSTNAME=Den\\ PC\n", "box", "Den PC"},
      {"PRETTY_HOSTNAME=\n", "ann-x1", "ann-x1"},
      {"", "ann-x1", "ann-x1"},
      {"PRETTY_HOSTNAME=\"\"", "", "Linux"},
      {"", "", "Linux"},
  };
  // Machine info and host are passed in, so the test reads no system files.
  for (const auto& c : cases) EXPECT_EQ(account::deviceName(c.machineInfo, c.host), c.name) << c.machineInfo;
}

TEST_F(AccountTest, SignOutSendsTheTokenThenClearsAndSaysSo) {
  defaults().set(Account::kInfoKey, bytes(R"({"email":"old@example.com"})"));
  auto a = Account::make(secrets, store);
  watch(*a);
  // signOut posts an empty JSON object with the bearer token, then clears both the token and the
  // cached record.
  ASSERT_TRUE(finish([&](auto done) { a->signOut(done); }));
  const auto r = fake.requests().back();
  EXPECT_EQ(r.target, "/api/signout");
  EXPECT_EQ(r.json(), json::Json::object());
  EXPECT_EQ(r.header("authorization"), "Bearer tok-12345678");
  EXPECT_EQ(events, (std::vector<std::string>{"change none", "message Signed out"}));
  EXPECT_FALSE(secrets->get("account"));
  EXPECT_FALSE(defaults().contains(Account::kInfoKey));

  // Even when the service cannot be reached, this computer signs out.
  useKeys({{"account", "tok-12345678"}});
  // Even after a 500 from the service, the token and record are still cleared locally.
  fake.script("/api/signout", HttpReply::json(500, {{"error", "down"}}));
  events.clear();
  ASSERT_TRUE(finish([&](auto done) { a->signOut(done); }));
  EXPECT_EQ(events, (std::vector<std::string>{"change none", "message Signed out"}));
  EXPECT_FALSE(secrets->get("account"));
}

TEST_F(AccountTest, SignOutSaysWhyATokenSurvives) {
  auto a = Account::make(secrets, store);
  watch(*a);
  // The keyring refuses to let go of the token.
  keychain->keepOnRemove = true;
  // signOut still completes, but it reports the surviving token instead of saying Signed out.
  ASSERT_TRUE(finish([&](auto done) { a->signOut(done); }));
  EXPECT_EQ(events.back(), "message Couldn't remove the account token from the keyring.");
  // The token remains readable afterwards.
  EXPECT_TRUE(secrets->get("account"));

  // The environment supplies it.
  keychain->keepOnRemove = false;
  // ACCOUNT_API_KEY is envName("account"), and get checks the environment before the keychain, so
  // removing the keychain item cannot sign out.
  setenv("ACCOUNT_API_KEY", "env-token-123", 1);
  events.clear();
  ASSERT_TRUE(finish([&](auto done) { a->signOut(done); }));
  // The variable is unset right after the call so later tests find no token in the environment.
  unsetenv("ACCOUNT_API_KEY");
  EXPECT_EQ(events.back(), "message Still signed in: the account token comes from ACCOUNT_API_KEY.");
}

TEST_F(AccountTest, ARefreshAnsweredAfterASignOutChangesNothing) {
  defaults().set(Account::kInfoKey, bytes(R"({"email":"old@example.com"})"));
  auto a = Account::make(secrets, store);
  // The /api/me reply is held on the "me" gate until the sign-out has finished.
  fake.script("/api/me", HttpReply{200, {Step::waitFor("me"), Step::bytes(R"({"email":"old@example.com"})")}});
  bool refreshDone = false;
  a->refreshThen([&] { refreshDone = true; });
  // Waiting for the request ensures the refresh is in flight before the sign-out starts.
  ASSERT_TRUE(fake.waitForRequests(1));
  ASSERT_TRUE(finish([&](auto done) { a->signOut(done); }));
  ASSERT_FALSE(a->info());

  fake.open("me");
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return refreshDone; }, 5));
  // The late reply is discarded, leaving no info, no cached record and no token.
  EXPECT_FALSE(a->info());
  EXPECT_FALSE(defaults().contains(Account::kInfoKey));
  EXPECT_FALSE(secrets->get("account"));
}

TEST_F(AccountTest, ARefreshAnsweredAfterAnotherSignInChangesNothing) {
  // The reply is held on the "me" gate while a new sign-in completes.
  fake.script("/api/me", HttpReply{200, {Step::waitFor("me"), Step::bytes(R"({"email":"before@example.com"})")}});
  bool refreshDone = false;
  account->refreshThen([&] { refreshDone = true; });
  ASSERT_TRUE(fake.waitForRequests(1));
  pendingSignIn();
  fake.script("/api/activate", HttpReply::json(200, {{"deviceToken", "dev-0123456789abcdef"},
                                                     {"account", {{"email", "after@example.com"}}}}));
  // The activation completes while the earlier refresh is still held.
  ASSERT_TRUE(finish([&](auto done) { account->handleLink("orvak://activate?token=link-1", done); }));

  fake.open("me");
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return refreshDone; }, 5));
  // The late reply, made for the earlier token, does not overwrite the newer account or its
  // record.
  EXPECT_EQ(account->info()->email, "after@example.com");
  EXPECT_EQ(cachedRecord(), R"({"email":"after@example.com"})");
}

}  // namespace
}  // namespace orvak::test
