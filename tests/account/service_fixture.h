// What the service client's tests share: a fake service on loopback that "apiBase" points at, a
// keychain in memory, and waiting (bounded, real time) for a completion on the pumped main queue.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/account/account.h"
#include "core/base/dispatch.h"
#include "platform/defaults.h"
#include "tests/support/temp_home.h"
#include "tests/vendor_servers/memory_keychain.h"
#include "tools/fake_service/fake_service.h"

namespace orvak::test {

// Collects one completion and pumps the main queue until it comes.
template <class T>
struct Awaited {
  std::optional<Account::Result<T>> got;
  int calls = 0;
  std::function<void(Account::Result<T>)> done() {
    return [this](Account::Result<T> r) {
      ++calls;
      got.emplace(std::move(r));
    };
  }
  bool wait(double seconds = 5) {
    return dispatch::mainloop::runUntil([this] { return got.has_value(); }, seconds);
  }
};

// Bounds of `timeout` seconds of silence, the rest as every request has them.
inline account::Bounds within(double timeout) { return {.timeout = timeout}; }

// The failure `r` holds, as the log writes it; "ok" for a value.
template <class T>
std::string outcome(const Account::Result<T>& r) {
  return r ? "ok" : account::failureText(r.failure());
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults().set("apiBase", fake.base());
    useKeys({{"account", "tok-12345678"}});
  }
  // The user defaults the account and the feedback read and write: a fresh file for each test.
  platform::Defaults& defaults() { return *store; }
  // The keychain holds `keys` and nothing else from now on, the key variables are cleared, and
  // nothing is cached.
  void useKeys(const std::map<std::string, std::string>& keys) {
    for (const char* v : {"INWORLD_API_KEY", "CARTESIA_API_KEY", "ACCOUNT_API_KEY"}) unsetenv(v);
    keychain->clear();
    for (const auto& [name, key] : keys) keychain->add("orvak-" + name, "orvak", name, key);
    secrets->forget();
  }
  void signOutKeys() {
    keychain->remove("orvak-account", "orvak");
    secrets->forget();
  }
  // Pumps the main queue for `seconds` so late completions would show.
  static void settle(double seconds = 0.2) {
    dispatch::mainloop::runUntil([] { return false; }, seconds);
  }

  fake::FakeService fake;
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  std::shared_ptr<Secrets> secrets = std::make_shared<Secrets>(keychain);
  std::shared_ptr<platform::Defaults> store =
      std::make_shared<platform::Defaults>(freshDir("defaults") / "defaults.json");
  std::shared_ptr<Account> account = Account::make(secrets, store);
};

}  // namespace orvak::test
