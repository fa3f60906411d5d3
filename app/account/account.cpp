/*
 * Implements the account client: it reads the cached account record from the defaults, sends each
 * service request through account::buildRequest with fetchWhole or sendHttp, and applies what
 * comes back. Replies arrive on the network thread. Refresh, activation and sign-out then move
 * onto the account's own queue_, where key-store and defaults changes are made under storeMutex_
 * through setLocked and clearLocked. Published state (info_, message_) changes only through
 * onMain, which runs the task on the main queue and only while the account still exists. Work in
 * flight holds the account through weak pointers, so an account destroyed during a request simply
 * drops the reply.
 */
#include "app/account/account.h"

#include "app/account/ask_stream.h"
#include "app/account/service_address.h"
#include "app/account/service_request.h"
#include "app/account/sign_in_link.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "platform/bundle.h"
#include "platform/defaults.h"

namespace orvak {

namespace {

constexpr const char* kBuiltInBase = "https://orvak.app";
// Nanoseconds per second, used to turn kStaleSeconds into the units of dispatch::monotonicNanos;
// 3600 s becomes 3,600,000,000,000 ns.
constexpr std::uint64_t kNanos = 1'000'000'000ULL;

// Returns none when the key is absent or its bytes do not decode as Info. The stored bytes are not
// removed, so another reader's value survives.
std::optional<Account::Info> cachedInfo(const platform::Defaults& defaults) {
  const auto data = defaults.data(Account::kInfoKey);
  if (!data) return std::nullopt;
  try {
    return json::decode<Account::Info>(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  } catch (const std::exception&) {
    return std::nullopt;  // someone else's value, or a damaged one: left as it is
  }
}

// True while an e-mailed sign-in link may be acted on.
bool signInPending(const platform::Defaults& defaults) {
  const auto requested = defaults.date(Account::kSignInRequestedKey);
  if (!requested) return false;
  // Compares against the millisecond count that emailLink stores with wallMillis; a negative age
  // means the wall clock moved back since the request.
  const std::int64_t age = dispatch::wallMillis() - requested->time_since_epoch().count();
  // The window is 24 * 3600 * 1000 = 86,400,000 ms; a request 86,400,001 ms old is no longer
  // pending, and neither is one with a negative age.
  return age >= 0 && static_cast<double>(age) <= Account::kSignInWindowSeconds * 1000.0;
}

// The token an authorised request carries.
std::optional<std::string> bearerOf(const account::HttpCall& call) {
  static const std::string kBearer = "Bearer ";
  for (const auto& [name, value] : call.headers) {
    // The header name must be exactly lowercase "authorization" and the prefix matches
    // case-sensitively; "Bearer abc" yields "abc", and the first match wins.
    if (name == "authorization" && value.rfind(kBearer, 0) == 0) return value.substr(kBearer.size());
  }
  return std::nullopt;
}

}  // namespace

std::string Account::base(const platform::Defaults& defaults) {
  if (auto v = defaults.text("apiBase")) return *v;
  const auto entry = platform::bundle::info(platform::bundle::kApi);
  if (const auto* v = std::get_if<std::string>(&entry)) return *v;
  return kBuiltInBase;
}

std::optional<VoiceProxy> Account::voiceProxy(std::shared_ptr<const Secrets> secrets,
                                              const platform::Defaults& defaults) {
  // Checks for a token only at this moment; the returned source reads the key store again each
  // time it is asked.
  if (!secrets || !secrets->get("account")) return std::nullopt;
  const std::string address = base(defaults) + "/api/voice/stream";
  if (!account::mayCarryToken(address)) return std::nullopt;
  // The lambda holds the key store by shared pointer, so it stays alive as long as the proxy does.
  return VoiceProxy{address, [secrets = std::move(secrets)] { return secrets->get("account"); }};
}

std::shared_ptr<Account> Account::make(std::shared_ptr<Secrets> secrets,
                                       std::shared_ptr<platform::Defaults> defaults) {
  // Uses plain new because the constructor is private and make_shared cannot reach it.
  return std::shared_ptr<Account>(new Account(std::move(secrets), std::move(defaults)));
}

// info_ is declared before defaults_, so cachedInfo reads the parameter before it is moved from;
// reordering those members would dereference a moved-from pointer. A null secrets is replaced by a
// Secrets over no keychain.
Account::Account(std::shared_ptr<Secrets> secrets, std::shared_ptr<platform::Defaults> defaults)
    : info_(cachedInfo(*defaults)),
      secrets_(secrets ? std::move(secrets) : std::make_shared<Secrets>(nullptr)),
      defaults_(std::move(defaults)),
      queue_(dispatch::makeQueue("orvak.account")) {}

Account::~Account() = default;

void Account::onMain(std::function<void(Account&)> task) {
  // Holds the account only weakly: a task queued after the account is gone is dropped without
  // running.
  dispatch::main().async([weak = weak_from_this(), task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

int Account::addObserver(std::function<void()> observer) {
  return static_cast<int>(observers_.add(std::move(observer)));
}

void Account::removeObserver(int token) { observers_.remove(static_cast<Observers<>::Token>(token)); }

// The order is fixed: the value first, then onChange, then the observers, so each of them reads
// the new info_.
void Account::publishInfo(std::optional<Info> info) {
  info_ = std::move(info);
  if (onChange) onChange();
  observers_.notify();
}

void Account::publishMessage(const std::string& text) {
  message_ = text;
  if (onMessage) onMessage(text);
  observers_.notify();
}

void Account::set(const Info& info) {
  std::lock_guard lock(storeMutex_);
  setLocked(info);
}

void Account::clear() {
  std::lock_guard lock(storeMutex_);
  clearLocked();
}

// Callers must hold storeMutex_. If encoding fails, the old cached record is removed rather than
// left stale, and the new info is still published.
void Account::setLocked(const Info& info) {
  try {
    const std::string encoded = json::encode(info);
    defaults_->set(kInfoKey, platform::Data(encoded.begin(), encoded.end()));
  } catch (const std::exception&) {
    defaults_->remove(kInfoKey);
  }
  onMain([info](Account& a) { a.publishInfo(info); });
}

// Removes the token and the record together under the caller's lock, so a refresh waiting on the
// mutex then finds no token and discards its reply.
void Account::clearLocked() {
  secrets_->remove("account");
  defaults_->remove(kInfoKey);
  onMain([](Account& a) { a.publishInfo(std::nullopt); });
}

std::string Account::signedOutMessage(const std::optional<std::string>& tokenSource) {
  if (!tokenSource) return "Signed out";
  // A source beginning with "environment" cannot be removed by the app; any other non-empty source
  // means the keyring kept the token.
  if (tokenSource->starts_with("environment")) {
    return "Still signed in: the account token comes from " + Secrets::envName("account") + ".";
  }
  return "Couldn't remove the account token from the keyring.";
}

void Account::say(const std::string& text) {
  onMain([text](Account& a) { a.publishMessage(text); });
}

std::optional<std::uint64_t> Account::lastRefresh() const {
  const std::uint64_t v = lastRefresh_.load();
  // Zero is the sentinel for never refreshed, which is why refreshThen stores at least 1.
  if (v == 0) return std::nullopt;
  return v;
}

void Account::refreshIfStale() {
  if (!secrets_->get("account")) return;
  const auto last = lastRefresh();
  if (last) {
    const std::uint64_t now = dispatch::monotonicNanos();
    // Clamped to 0 when the clock reads at or before the stored value, so the subtraction cannot
    // wrap.
    const std::uint64_t since = now > *last ? now - *last : 0;
    // Example: last = 1,000 s, now = 4,599 s gives 3,599e9 ns, at most 3,600e9, so no refresh; at
    // now = 4,601 s it refreshes.
    if (since <= static_cast<std::uint64_t>(kStaleSeconds) * kNanos) return;
  }
  refresh();
}

Account::Exchange Account::refreshThen(std::function<void()> finished) {
  auto done = [finished](Account&) {
    if (finished) finished();
  };
  if (!secrets_->get("account")) {
    // Without a token nothing is sent, but finished still runs on the main queue and an empty
    // Exchange is returned.
    if (finished) onMain([finished](Account&) { finished(); });
    return {};
  }
  // Stamped before sending, so refreshIfStale counts from the start of the request.
  lastRefresh_.store(std::max<std::uint64_t>(dispatch::monotonicNanos(), 1));
  auto request = account::buildRequest(base(), "GET", "/api/me", std::nullopt, secrets_.get(), kBounds);
  std::weak_ptr<Account> weak = weak_from_this();
  // Two hops: from the network thread onto queue_ to apply the reply under the lock, then onto the
  // main queue for finished.
  auto apply = [weak, done](std::string token, Result<Info> reply) {
    if (auto self = weak.lock()) {
      self->queue_->async([weak, done, token = std::move(token), reply = std::move(reply)] {
        if (auto self = weak.lock()) {
          self->applyRefresh(token, reply);
          self->onMain(done);
        }
      });
    }
  };
  if (!request) {
    // A request that could not be built is applied with an empty token; applyRefresh accepts that
    // only while the key store still holds no token.
    apply("", request.failure());
    return {};
  }
  // Taken from the built request so that applyRefresh compares exactly the token that was sent.
  const std::string token = bearerOf(request.value()).value_or("");
  return account::fetchWhole(std::move(request.value()), [apply, token](Result<account::WholeReply> reply) {
    if (!reply) return apply(token, reply.failure());
    const int status = reply->status;
    // A 401 becomes signedOut, the one failure that makes applyRefresh clear the account.
    if (status == 401) return apply(token, Fail::signedOut());
    if (status < 200 || status > 299) return apply(token, account::serverFailure(status, reply->body));
    try {
      apply(token, json::decode<Info>(reply->body));
    } catch (const std::exception& e) {
      apply(token, PlatformFail{PlatformFail::Kind::undecodable, std::string("undecodable reply: ") + e.what()});
    }
  });
}

void Account::applyRefresh(const std::string& sentToken, const Result<Info>& reply) {
  std::lock_guard lock(storeMutex_);
  const auto* fail = reply ? nullptr : account::asFail(reply.failure());
  // Any failure other than signedOut only logs and keeps the cached info.
  if (!reply && (fail == nullptr || !fail->isSignedOut())) {
    Log::write("account: refresh failed: " + account::failureText(reply.failure()));
    return;
  }
  // Signed out or signed in as someone else meanwhile: this answer is about an account that is
  // no longer this computer's.
  const auto now = secrets_->get("account");
  // Example: sent "A" but the store now holds "B" means skip; sent "" while a token now exists
  // also means skip.
  if (sentToken.empty() ? now.has_value() : now != sentToken) return;
  if (reply) {
    setLocked(reply.value());
  } else {
    clearLocked();
  }
}

Account::Exchange Account::emailLink(const std::string& address) {
  std::weak_ptr<Account> weak = weak_from_this();
  // Sent without the token; through call, the callback runs on the main queue, where the pending
  // stamp is written.
  return call<account::SignInReply>(
      "POST", "/api/signin", json::Json{{"email", address}}, false, kBounds, [weak](Result<account::SignInReply> r) {
        auto self = weak.lock();
        if (!self) return;
        if (!r) return self->say(describe(r.failure()));
        if (r->sent) {
          // Stamped only when a link was actually sent, opening the 24-hour window that
          // signInPending checks.
          self->defaults_->set(kSignInRequestedKey, platform::Date(std::chrono::milliseconds(dispatch::wallMillis())));
          self->say("Check your email for a sign-in link.");
        } else if (r->reason) {
          self->say("Can't email a link: " + *r->reason + ".");
        } else {
          self->say("Couldn't send the link.");
        }
      });
}

Account::LinkOutcome Account::handleLink(const std::string& url, std::function<void()> finished) {
  const auto token = account::activationToken(url);
  // Not an activation link: nothing is said or logged.
  if (!token) return LinkOutcome::ignored;
  if (!signInPending(*defaults_)) {
    // Anyone can open a link of our scheme; only one the user asked for may sign this computer in.
    Log::write("account: sign-in link ignored (no sign-in pending)");
    if (!secrets_->get("account")) {
      say("Ask for a new sign-in link in Orvak's settings.");
    } else if (info_ && !info_->email.empty()) {
      // An old link opened again after signing in: nothing to ask for.
      say("Already signed in as " + info_->email + ".");
    } else {
      say("Already signed in.");
    }
    if (finished) onMain([finished](Account&) { finished(); });
    return LinkOutcome::notPending;
  }
  // exchange returns the previous value; true means an activation is already under way. The flag
  // is cleared in the wrapper passed to activate.
  if (activating_.exchange(true)) {
    Log::write("account: sign-in link ignored (an activation is under way)");
    if (finished) onMain([finished](Account&) { finished(); });
    return LinkOutcome::busy;
  }
  activate(*token, [weak = weak_from_this(), finished = std::move(finished)] {
    // Cleared before the caller's finished runs, on the main queue, so a link handled from
    // finished is not reported busy.
    if (auto self = weak.lock()) self->activating_ = false;
    if (finished) finished();
  });
  return LinkOutcome::activating;
}

Account::Exchange Account::activate(const std::string& linkToken, std::function<void()> finished) {
  std::weak_ptr<Account> weak = weak_from_this();
  const json::Json body{{"token", linkToken}, {"device", account::thisDeviceName()}};
  auto applied = [weak, finished](Result<account::ActivateReply> r) {
    auto self = weak.lock();
    if (!self) return;
    self->queue_->async([weak, finished, r = std::move(r)] {
      if (auto self = weak.lock()) {
        self->applyActivation(r);
        if (finished) self->onMain([finished](Account&) { finished(); });
      }
    });
  };
  // A null key store means no device token is attached; the link token in the body identifies the
  // sign-in.
  auto request = account::buildRequest(base(), "POST", "/api/activate", json::dump(body), nullptr, kBounds);
  if (!request) {
    applied(request.failure());
    return {};
  }
  return account::fetchWhole(std::move(request.value()), [applied](Result<account::WholeReply> reply) {
    if (!reply) return applied(reply.failure());
    const int status = reply->status;
    // A 401 gets no special case here: it is reported as a server failure.
    if (status < 200 || status > 299) return applied(account::serverFailure(status, reply->body));
    try {
      applied(json::decode<account::ActivateReply>(reply->body));
    } catch (const std::exception& e) {
      applied(PlatformFail{PlatformFail::Kind::undecodable, std::string("undecodable reply: ") + e.what()});
    }
  });
}

void Account::applyActivation(const Result<account::ActivateReply>& reply) {
  if (!reply) {
    say(describe(reply.failure()));
    Log::write("account: activate failed: " + account::failureText(reply.failure()));
    return;
  }
  std::lock_guard lock(storeMutex_);
  // A refusal text from save stops everything else: the pending sign-in stays and info is
  // unchanged.
  if (auto refused = secrets_->save("account", reply->deviceToken)) {
    say(*refused);
    return;
  }
  // Removed only after the token is saved, so reopening the same link later finds no sign-in
  // pending.
  defaults_->remove(kSignInRequestedKey);
  setLocked(reply->account);
  say("Signed in as " + reply->account.email);
  Log::write("account: signed in (device token saved)");
}

void Account::signOut(std::function<void()> finished) {
  std::weak_ptr<Account> weak = weak_from_this();
  // The token is sent and the outcome ignored; the local sign-out happens whether or not the
  // service answered.
  call<json::Json>("POST", "/api/signout", json::Json::object(), true, kBounds, [weak, finished](Result<json::Json>) {
    auto self = weak.lock();
    if (!self) return;
    // Hops from the main queue onto queue_ because clear takes storeMutex_ and must not block the
    // main queue.
    self->queue_->async([weak, finished] {
      auto self = weak.lock();
      if (!self) return;
      self->clear();
      // A token the key store still finds (from the environment, or one the keyring kept) signs
      // the next start in again: say so rather than "Signed out".
      self->say(signedOutMessage(self->secrets_->source("account")));
      if (finished) self->onMain([finished](Account&) { finished(); });
    });
  });
}

Account::Exchange Account::askStream(const account::AskQuestion& question,
                                     std::function<void(const std::string&)> onText,
                                     std::function<void(Result<AskReply>)> done) {
  // Every outcome reaches done on the main queue, including a failure to build the request.
  auto deliver = [done = std::move(done)](Result<AskReply> r) {
    dispatch::main().async([done, r = std::move(r)] { done(r); });
  };
  auto request = account::buildRequest(base(), "POST", "/api/ask", json::dump(account::askBody(question)),
                                       secrets_.get(), askBounds);
  if (!request) {
    deliver(request.failure());
    return {};
  }
  auto reader = std::make_shared<account::AskStreamReader>(std::move(onText));
  account::HttpReader http;
  http.onData = [reader, deliver](int status, std::string_view bytes) {
    // A true return keeps the transfer going; false stops it, and the reader's outcome is
    // delivered at that point.
    if (reader->data(status, bytes)) return true;
    deliver(*reader->outcome());
    return false;
  };
  http.onEnd = [reader, deliver](int status, std::optional<PlatformFail> failure) {
    // Delivers only when end yields an outcome, so done is not called a second time after onData
    // has already finished the exchange.
    if (auto outcome = reader->end(status, std::move(failure))) deliver(std::move(*outcome));
  };
  return account::sendHttp(std::move(request.value()), std::move(http));
}

Account::Exchange Account::libraryAsk(const account::LibraryBody& body, AnswerDone done) {
  return call<account::LibraryAnswer>("POST", "/api/library/ask", json::Json(body), true, libraryAskBounds,
                                      std::move(done));
}

Account::Exchange Account::libraryDocument(const account::LibraryBody& body, DocumentDone done) {
  return call<account::LibraryDoc>("POST", "/api/library/document", json::Json(body), true, libraryDocumentBounds,
                                   std::move(done));
}

Account::Exchange Account::callJson(const std::string& method, const std::string& path, std::optional<json::Json> body,
                                    bool auth, account::Bounds bounds,
                                    std::function<void(Result<json::Json>)> done) const {
  std::optional<std::string> text;
  if (body) text = json::dump(*body);
  // The key store is handed over only when auth is set, so an unauthenticated call carries no
  // token.
  auto request = account::buildRequest(base(), method, path, std::move(text), auth ? secrets_.get() : nullptr, bounds);
  if (!request) {
    // When the request cannot be built, done runs synchronously on the calling thread.
    done(request.failure());
    return {};
  }
  return account::fetchWhole(
      std::move(request.value()), [auth, done = std::move(done)](Result<account::WholeReply> reply) {
        if (!reply) return done(reply.failure());
        const int status = reply->status;
        // A 401 becomes signedOut only for authorised calls; for other calls it is an ordinary
        // server failure.
        if (status == 401 && auth) return done(Fail::signedOut());
        if (status < 200 || status > 299) return done(account::serverFailure(status, reply->body));
        try {
          // Only parsed here; decoding into the caller's Reply type happens in call through
          // decodeReply.
          done(json::parse(reply->body));
        } catch (const std::exception& e) {
          done(PlatformFail{PlatformFail::Kind::undecodable, std::string("undecodable reply: ") + e.what()});
        }
      });
}

}  // namespace orvak
