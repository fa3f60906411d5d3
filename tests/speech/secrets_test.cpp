/*
 * Tests how Secrets finds, caches, saves and removes API keys, using a shell script that is
 * written into a fresh directory and run as the secret-tool program. The script logs each command
 * line it gets to argv.log and keeps each item as a file in that directory. putItem writes such a
 * file directly, as if the key had been added from outside. toolRuns counts the logged lines, so a
 * test can check that a call reached no tool at all. The last two tests use a missing tool path,
 * an in-memory keychain, or none.
 */
#include "speech/secrets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/secret_tool_keychain.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "tests/vendor_servers/memory_keychain.h"

namespace fs = std::filesystem;
using namespace orvak;

namespace {


// A stand-in for secret-tool that keeps secrets as files and logs every command line it gets.
class FakeKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshDir("keychain");
    const auto tool = dir_ / "fake-secret-tool";
    // lookup prints the item's file or exits 1 when there is none. store reads the secret from
    // standard input and writes its first argument, the label, beside it. clear deletes the file,
    // and any other command exits 2.
    std::ofstream(tool) << "#!/bin/sh\n"
                           "store='" << dir_.string() << "'\n"
                           "echo \"$@\" >> \"$store/argv.log\"\n"
                           "cmd=$1; shift\n"
                           "case $cmd in\n"
                           "  lookup) f=\"$store/$2.$4\"; [ -f \"$f\" ] || exit 1; cat \"$f\";;\n"
                           "  store) f=\"$store/$3.$5\"; cat > \"$f\"; echo \"$1\" > \"$f.label\";;\n"
                           "  clear) rm -f \"$store/$2.$4\";;\n"
                           "  *) exit 2;;\n"
                           "esac\n";
    // The script must be executable for the keychain to run it.
    fs::permissions(tool, fs::perms::owner_all);
    secrets = std::make_unique<Secrets>(platform::makeSecretToolKeychain(tool.string()));
    // The key variables are cleared so that the machine's environment cannot answer before the
    // keychain.
    unsetenv("CARTESIA_API_KEY");
    unsetenv("INWORLD_API_KEY");
    unsetenv("ACCOUNT_API_KEY");
  }
  // Writes the file that the script's lookup reads for that name, without running the tool, so
  // argv.log gains no line.
  void putItem(const std::string& name, const std::string& secret) {
    std::ofstream(dir_ / ("orvak-" + name + ".orvak")) << secret;
  }
  // One logged line per tool run, because the script appends a line each time it runs.
  int toolRuns() const {
    std::ifstream in(dir_ / "argv.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  fs::path dir_;
  std::unique_ptr<Secrets> secrets;
};

}  // namespace

TEST_F(FakeKeychain, LookupOrderIsCacheThenEnvironmentThenKeychain) {
  putItem("cartesia", "  sk-keychain-value\n");
  // The item's surrounding spaces and newline are trimmed from the returned key.
  EXPECT_EQ(secrets->get("cartesia"), "sk-keychain-value") << "the tool's output is trimmed";
  EXPECT_EQ(secrets->source("cartesia"), "keyring");

  setenv("CARTESIA_API_KEY", "sk-from-environment", 1);
  // The variable set after the first lookup is ignored until forget() clears the cache.
  EXPECT_EQ(secrets->get("cartesia"), "sk-keychain-value") << "the cache answers first";
  secrets->forget();
  EXPECT_EQ(secrets->get("cartesia"), "sk-from-environment");
  EXPECT_EQ(secrets->source("cartesia"), "environment (CARTESIA_API_KEY)");

  setenv("CARTESIA_API_KEY", "", 1);
  secrets->forget();
  // The variable set to empty falls through to the keychain.
  EXPECT_EQ(secrets->get("cartesia"), "sk-keychain-value") << "an empty variable counts as absent";
  // source() gives nothing for a name that has no key anywhere.
  EXPECT_EQ(secrets->source("inworld"), std::nullopt);
}

TEST_F(FakeKeychain, AMissingKeyIsLookedUpOnceUntilForgotten) {
  EXPECT_FALSE(secrets->has("inworld"));
  const int runs = toolRuns();
  EXPECT_FALSE(secrets->has("inworld"));
  EXPECT_FALSE(secrets->get("inworld"));
  // The first miss is cached, so the repeated has() and get() calls run no tool.
  EXPECT_EQ(toolRuns(), runs);
  putItem("inworld", "iw-12345678");
  // A key added after a cached miss stays hidden until forget().
  EXPECT_FALSE(secrets->has("inworld")) << "added from outside: seen only after forget";
  secrets->forget();
  EXPECT_EQ(secrets->get("inworld"), "iw-12345678");
}

TEST_F(FakeKeychain, ToolOutputThatIsNotUtf8IsNoKey) {
  putItem("inworld", "sk-\xff\xfe-12345678");
  // Output that is not valid UTF-8 gives no key, and that miss is cached like any other.
  EXPECT_FALSE(secrets->get("inworld"));
  const int runs = toolRuns();
  EXPECT_FALSE(secrets->has("inworld")) << "remembered as missing";
  EXPECT_EQ(toolRuns(), runs);
}

TEST_F(FakeKeychain, SaveValidatesTrimsAndKeepsTheSecretOffTheCommandLine) {
  const std::string refused = "That doesn't look like an API key (unexpected characters or length).";
  struct Case {
    std::string key;
    bool ok;
  };
  // Lengths 8 to 512 are accepted, while 7 and 513 are refused. A space, a double quote or a
  // backslash is refused, and the punctuation in the last case is accepted.
  const Case cases[] = {
      {"1234567", false},
      {std::string(513, 'a'), false},
      {"abcd efgh", false},
      {"abcd\"efgh", false},
      {"abcd\\efgh", false},
      {"12345678", true},
      {std::string(512, 'Z'), true},
      {"sk-_+/=.:AZaz09", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secrets->save("cartesia", c.key), c.ok ? std::nullopt : std::optional<std::string>(refused))
        << c.key.substr(0, 20);
  }
  // Surrounding whitespace is trimmed before storing.
  EXPECT_EQ(secrets->save("cartesia", "  sk-secret-0001 \n"), std::nullopt);
  EXPECT_EQ(secrets->get("cartesia"), "sk-secret-0001");
  EXPECT_EQ(test::readFile(dir_ / "orvak-cartesia.orvak"), "sk-secret-0001");
  // The script writes its first argument to the label file, so the label reaches the tool as
  // --label=....
  EXPECT_EQ(test::readFile(dir_ / "orvak-cartesia.orvak.label"), "--label=Orvak cartesia API key\n");
  // The secret reaches the tool only through standard input and never appears in any logged
  // command line.
  EXPECT_EQ(test::readFile(dir_ / "argv.log").find("sk-secret-0001"), std::string::npos);
}

TEST_F(FakeKeychain, RemoveDeletesTheItemAndRereadsEveryName) {
  putItem("account", "token-aaaaaaaa");
  putItem("cartesia", "sk-cccccccc");
  EXPECT_EQ(secrets->get("account"), "token-aaaaaaaa");
  EXPECT_EQ(secrets->get("cartesia"), "sk-cccccccc");
  putItem("account", "token-bbbbbbbb");
  // Removing one name makes even other cached names be read again. "account" then returns the
  // value written after it was first cached.
  secrets->remove("cartesia");
  EXPECT_FALSE(secrets->get("cartesia"));
  EXPECT_EQ(secrets->get("account"), "token-bbbbbbbb") << "the cached token is read afresh";
}

TEST_F(FakeKeychain, BadNamesNeverReachTheTool) {
  // An empty, upper-case, spaced, punctuated or path-like name, or one of 33 characters, is
  // refused before any tool runs. save() then returns the generic keyring error.
  for (const std::string& name : std::vector<std::string>{"", "Cartesia", "a b", "x;rm -rf /", "../etc", std::string(33, 'a')}) {
    EXPECT_FALSE(secrets->get(name)) << name;
    EXPECT_EQ(secrets->save(name, "sk-12345678"), "Couldn't save to your login keyring.") << name;
    secrets->remove(name);
  }
  EXPECT_EQ(toolRuns(), 0);
  // The environment name is the key name upper-cased, with dashes turned into underscores, plus
  // _API_KEY.
  EXPECT_EQ(Secrets::envName("my-key"), "MY_KEY_API_KEY");
  EXPECT_EQ(Secrets::envName("inworld"), "INWORLD_API_KEY");
}

TEST(SecretsWithoutService, AToolThatCannotRunMeansNoKey) {
  // A tool that cannot run behaves like an empty keyring for get(), and save() reports the generic
  // error.
  Secrets secrets(platform::makeSecretToolKeychain("/nonexistent/secret-tool"));
  EXPECT_FALSE(secrets.get("cartesia"));
  EXPECT_EQ(secrets.save("cartesia", "sk-12345678"), "Couldn't save to your login keyring.");
}

TEST(SecretsWithoutService, EachSetKeepsItsOwnKeysAndTheEnvironmentAnswersEveryOne) {
  // Each Secrets instance has its own keychain, but the environment variable answers all of them.
  Secrets keyring(test::memoryKeychain({{"inworld", "iw-12345678"}}));  // clears the key variables
  const test::ScopedEnv cartesia("CARTESIA_API_KEY", "sk-from-environment");
  const Secrets bare(nullptr);
  EXPECT_EQ(keyring.get("inworld"), "iw-12345678");
  EXPECT_FALSE(bare.get("inworld")) << "another set's keychain is not this one's";
  EXPECT_EQ(bare.get("cartesia"), "sk-from-environment");
  EXPECT_EQ(bare.source("cartesia"), "environment (CARTESIA_API_KEY)");
  EXPECT_EQ(keyring.save("account", "token-aaaaaaaa"), std::nullopt);
  EXPECT_FALSE(bare.get("account")) << "nor what it saved";
}
