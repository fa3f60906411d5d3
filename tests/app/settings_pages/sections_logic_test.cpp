// Signing in, the pronunciation rules and the keys' status, without a window.
#include <gtest/gtest.h>

#include "app/prefs.h"
#include "app/settings_pages/settings_sections.h"
#include "speech/secrets.h"
#include "tests/support/temp_home.h"

using namespace orvak;

namespace {

// Signed in needs both flags. `canSend` accepts text with an "@", even "@" alone or with spaces
// around it, and refuses text without one or empty text.
TEST(AccountStateTest, SignedInNeedsTokenAndInfo) {
  EXPECT_TRUE(AccountState::signedIn(true, true));
  EXPECT_FALSE(AccountState::signedIn(true, false));
  EXPECT_FALSE(AccountState::signedIn(false, true));
  EXPECT_FALSE(AccountState::signedIn(false, false));
  EXPECT_TRUE(AccountState::canSend("@"));
  EXPECT_TRUE(AccountState::canSend("  ada@example.org "));
  EXPECT_FALSE(AccountState::canSend("ada.example.org"));
  EXPECT_FALSE(AccountState::canSend(""));
}

// Each test gets a `Prefs` over a fresh defaults file and counts every change notice in `stores`.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new directory per test keeps rules stored by an earlier test out of this one.
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(test::freshDir("rules") / "d.json"));
    prefs->onChange = [this](Prefs::Setting) { ++stores; };
  }
  std::unique_ptr<Prefs> prefs;
  int stores = 0;
};

// `add` trims both forms and removes every stored rule whose written form matches the new one
// under full case folding. It then appends the new rule at the end. For example, with NASA and GIF
// stored, adding "nasa" leaves GIF first and the new rule last.
TEST_F(RulesTest, AddReplacesEveryRuleForTheWordAtTheEnd) {
  using R = std::vector<Pronunciation>;
  struct Case {
    const char* what;
    R before;
    std::string written, spoken;
    R after;
  };
  const std::vector<Case> cases{
      {"NASA then nasa",
       {{"NASA", "nassa"}, {"GIF", "jiff"}},
       "nasa",
       "nah-sah",
       {{"GIF", "jiff"}, {"nasa", "nah-sah"}}},
      {"spaces and tabs trimmed, inner kept", {}, " \tNew York ", "  new  york\t", {{"New York", "new  york"}}},
      {"Unicode spaces trimmed: a pasted no-break space, a thin space",
       {},
       "\u2009Orvak\u00A0",
       "or-vak\u00A0\u00A0",
       {{"Orvak", "or-vak"}}},
      {"two stored in different case both go",
       {{"Ångström", "ong-strom"}, {"x", "ex"}, {"ÅNGSTRÖM", "ang"}},
       "ångström",
       "angstrom",
       {{"x", "ex"}, {"ångström", "angstrom"}}},
      {"full case folding", {{"STRASSE", "a"}}, "straße", "strah-seh", {{"straße", "strah-seh"}}},
  };
  for (const auto& c : cases) {
    // `setPronunciations` itself notifies, so `stores` is reset afterwards to count only what
    // `add` does.
    prefs->setPronunciations(c.before);
    stores = 0;
    EXPECT_TRUE(PronunciationRules::add(*prefs, c.written, c.spoken)) << c.what;
    EXPECT_EQ(prefs->pronunciations(), c.after) << c.what;
    EXPECT_EQ(stores, 2) << c.what << ": the removal and the addition each store";
  }
}

// `valid` needs text on both sides after trimming. Trimming removes spaces, tabs and Unicode
// spaces such as the no-break and ideographic ones, but not a line break.
TEST_F(RulesTest, ValidityHearingAndRemoval) {
  EXPECT_TRUE(PronunciationRules::valid("a", "b"));
  EXPECT_FALSE(PronunciationRules::valid("a", " \t "));
  EXPECT_FALSE(PronunciationRules::valid(" ", "b"));
  EXPECT_TRUE(PronunciationRules::valid("a", "\n")) << "only spaces and tabs are trimmed";
  EXPECT_FALSE(PronunciationRules::valid("\u00A0", "b")) << "a no-break space alone is empty";
  EXPECT_FALSE(PronunciationRules::valid("a", "\u3000\u00A0"));
  EXPECT_FALSE(PronunciationRules::add(*prefs, "\u00A0", "b"));
  struct Hear {
    const char* written;
    const char* spoken;
    bool can;
  };
  // `canHear` needs text after trimming on either side. The last case counts because "nassa"
  // remains once the no-break space is gone.
  const Hear hearing[] = {
      {"", "", false},
      {"", " ", false},
      {"\u00A0\u00A0", "", false},  // what Add also refuses
      {"\u00A0", "\u3000 ", false},
      {"NASA", "", true},
      {"", "\u00A0nassa", true},
  };
  for (const auto& h : hearing) {
    EXPECT_EQ(PronunciationRules::canHear(h.written, h.spoken), h.can) << '"' << h.written << "\" / \"" << h.spoken << '"';
  }
  stores = 0;
  // A refused addition changes nothing, so no store happens.
  EXPECT_FALSE(PronunciationRules::add(*prefs, "a", "  "));
  EXPECT_EQ(stores, 0);

  // Both exact copies of ("a", "1") go in one store. ("a", "3") stays because only the whole pair
  // is matched.
  prefs->setPronunciations({{"a", "1"}, {"b", "2"}, {"a", "1"}, {"a", "3"}});
  stores = 0;
  PronunciationRules::remove(*prefs, {"a", "1"});
  EXPECT_EQ(prefs->pronunciations(), (std::vector<Pronunciation>{{"b", "2"}, {"a", "3"}}));
  EXPECT_EQ(stores, 1);

  // A rule is heard as its written form with a period, and the caption wraps the spoken form in
  // curly quotes.
  EXPECT_EQ(PronunciationRules::hearRule({"NASA", "nassa"}), "NASA.");
  // `hearForm` returns the spoken form untrimmed when it holds text, else the written form
  // untrimmed. Spaces alone, including a no-break space, count as no text.
  EXPECT_EQ(PronunciationRules::hearForm(" NASA ", ""), " NASA ");
  EXPECT_EQ(PronunciationRules::hearForm("NASA", " nassa "), " nassa ");
  EXPECT_EQ(PronunciationRules::hearForm("NASA", "\u00A0"), "NASA") << "a spoken form of spaces says nothing";
  EXPECT_EQ(PronunciationRules::caption({"NASA", "nassa"}), "says “nassa”");
}

// A missing source reads "No key", any other source is shown inside "Saved (…)", and only the
// keyring source can be removed. `afterRemove` reports failure only for the keyring source; no
// source and an environment source both read "Removed".
TEST(KeyStatusTest, StatusRemovalAndItsOutcome) {
  EXPECT_EQ(KeyStatus::status(std::nullopt), "No key");
  EXPECT_EQ(KeyStatus::status(Secrets::kKeyringSource), "Saved (keyring)");
  EXPECT_EQ(KeyStatus::status("environment (CARTESIA_API_KEY)"), "Saved (environment (CARTESIA_API_KEY))");
  EXPECT_TRUE(KeyStatus::canRemove(Secrets::kKeyringSource));
  EXPECT_FALSE(KeyStatus::canRemove("environment (CARTESIA_API_KEY)"));
  EXPECT_FALSE(KeyStatus::canRemove(std::nullopt));
  EXPECT_EQ(KeyStatus::afterRemove(std::nullopt), "Removed");
  EXPECT_EQ(KeyStatus::afterRemove("environment (INWORLD_API_KEY)"), "Removed");
  EXPECT_EQ(KeyStatus::afterRemove(Secrets::kKeyringSource), "Couldn't remove the key from the keyring.");
}

}  // namespace
