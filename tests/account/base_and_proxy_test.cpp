#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/account/account.h"
#include "platform/bundle.h"
#include "platform/defaults.h"
#include "speech/secrets.h"
#include "tests/support/temp_home.h"
#include "tests/vendor_servers/memory_keychain.h"

using namespace orvak;

namespace {

// std::get throws if the bundle's kApi entry is not a string, which fails the test rather than
// comparing against a wrong value.
std::string bundleApi() { return std::get<std::string>(platform::bundle::info(platform::bundle::kApi)); }

class AccountBaseTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each test gets its own defaults file under a
  // directory from test::freshDir.
  platform::Defaults defaults{test::freshDir("defaults") / "defaults.json"};
};

TEST_F(AccountBaseTest, TheBaseComesFromTheDefaultsThenTheBundle) {
  EXPECT_EQ(Account::base(defaults), bundleApi()) << "the bundle entry when the defaults hold none";
  defaults.set("apiBase", std::string("http://localhost:8787/"));
  EXPECT_EQ(Account::base(defaults), "http://localhost:8787/") << "taken as it is, trailing slash and all";
  defaults.set("apiBase", std::string(""));
  EXPECT_EQ(Account::base(defaults), "") << "an empty text is a value too";
  defaults.set("apiBase", true);  // not a text: ignored
  EXPECT_EQ(Account::base(defaults), bundleApi());
}

TEST_F(AccountBaseTest, TheVoiceProxyNeedsAnAccountTokenAndAnAddressAndAsksForTheTokenAnew) {
  auto chain = test::memoryKeychain({});
  const auto secrets = std::make_shared<Secrets>(chain);
  EXPECT_FALSE(Account::voiceProxy(secrets, defaults)) << "signed out";
  EXPECT_FALSE(Account::voiceProxy(nullptr, defaults)) << "no keys at all";

  chain->add("orvak-account", "orvak", "account", "tok-1");
  // Called after the keychain changes and before the proxy is built, so the token added just above
  // is the one the proxy sees.
  secrets->forget();
  defaults.set("apiBase", std::string("https://example.test"));
  const auto proxy = Account::voiceProxy(secrets, defaults);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->url, "https://example.test/api/voice/stream");
  EXPECT_EQ(proxy->token(), "tok-1");
  // The proxy already exists at this point; token() turns to nullopt because it reads the secrets
  // again rather than holding on to "tok-1".
  secrets->remove("account");
  EXPECT_EQ(proxy->token(), std::nullopt) << "the token follows sign-out";

  chain->add("orvak-account", "orvak", "account", "tok-2");
  secrets->forget();
  defaults.set("apiBase", std::string("not an address"));
  // A token is present here, so the only reason for no proxy is the base that cannot be parsed as
  // an address.
  EXPECT_FALSE(Account::voiceProxy(secrets, defaults));
}

TEST_F(AccountBaseTest, TheVoiceProxyTakesTheTokenOnlyToHttpsOrThisMachine) {
  const auto secrets = test::memorySecrets({{"account", "tok-12345678"}});
  const struct {
    const char* base;
    bool proxied;
  } cases[] = {
      {"https://service.example", true},
      {"http://127.0.0.1:8787", true},
      {"http://localhost:8787", true},
      {"http://[::1]:8787", true},
      {"http://service.example", false},
      {"http://127.0.0.2:8787", false},
      {"http://192.168.1.4:8787", false},
      {"ftp://service.example", false},
  };
  for (const auto& c : cases) {
    defaults.set("apiBase", std::string(c.base));
    EXPECT_EQ(Account::voiceProxy(secrets, defaults).has_value(), c.proxied) << c.base;
  }
}

}  // namespace
