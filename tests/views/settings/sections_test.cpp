// The account, pronunciation and keys pages offscreen, over fakes and a keychain in memory.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "app/prefs.h"
#include "app/settings_pages/account_port.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/rows.h"
#include "app/views/settings/settings_sections.h"
#include "tests/support/temp_home.h"
#include "tests/vendor_servers/memory_keychain.h"
#include "tests/views/look_test.h"

namespace orvak::views::settings {
namespace {

// The fake records every call it gets. observe keeps the one callback and returns a fixed id of 3,
// and unobserve clears it. Tests call changed() to act as the account announcing new state.
class FakeAccount final : public AccountPort {
 public:
  bool token = false;
  std::optional<std::string> mail, said;
  std::vector<std::string> sent;
  int signOuts = 0;
  std::function<void()> changed;
  bool hasToken() const override { return token; }
  std::optional<std::string> email() const override { return mail; }
  std::optional<std::string> message() const override { return said; }
  int observe(std::function<void()> c) override {
    changed = std::move(c);
    return 3;
  }
  void unobserve(int) override { changed = nullptr; }
  void emailLink(const std::string& address) override { sent.push_back(address); }
  void signOut() override { ++signOuts; }
};

TEST(AccountSectionTest, StatesFollowTokenAndInfo) {
  struct Case {
    bool token;
    std::optional<std::string> mail;
    bool in;
  };
  // Only a token together with an address counts as signed in. The other three combinations show
  // "Not signed in" and offer the e-mail field, which is absent while signed in.
  for (const auto& c : {Case{true, "ada@example.org", true}, Case{true, std::nullopt, false},
                        Case{false, "ada@example.org", false}, Case{false, std::nullopt, false}}) {
    FakeAccount account;
    account.token = c.token;
    account.mail = c.mail;
    settings::AccountSection section(account);
    EXPECT_EQ(section.signedIn(), c.in);
    EXPECT_EQ(section.stateRow()->label()->text(), c.in ? "ada@example.org" : "Not signed in");
    EXPECT_EQ(section.emailField() != nullptr, !c.in);
  }
}

TEST(AccountSectionTest, SendsExactlyWhatWasTypedWithAnAt) {
  FakeAccount account;
  settings::AccountSection section(account);
  EXPECT_FALSE(section.sendButton()->isEnabled());
  // The typed text has no @, so Return in the field sends nothing and Send stays disabled.
  QTest::keyClicks(section.emailField(), "ada.example.org");
  QTest::keyClick(section.emailField(), Qt::Key_Return);
  EXPECT_TRUE(account.sent.empty()) << "Return without an @ sends nothing";
  EXPECT_FALSE(section.sendButton()->isEnabled());
  // A lone "@" enables Send, so the only check on the address is that it contains an @.
  section.emailField()->setText("@");
  EXPECT_TRUE(section.sendButton()->isEnabled());
  section.sendButton()->click();
  section.emailField()->setText("  ada@example.org ");
  QTest::keyClick(section.emailField(), Qt::Key_Return);
  // Both addresses reach emailLink exactly as typed, spaces included, whether sent by the button
  // or by Return.
  EXPECT_EQ(account.sent, (std::vector<std::string>{"@", "  ada@example.org "}));

  // The outcome arrives as the account's message; the typed address stays.
  account.said = "Check your email for a sign-in link.";
  account.changed();
  ASSERT_NE(section.messageLine(), nullptr);
  EXPECT_EQ(section.messageLine()->text(), "Check your email for a sign-in link.");
  EXPECT_EQ(section.emailField()->text(), "  ada@example.org ");

  // Signed in: the e-mail and Sign Out.
  account.token = true;
  account.mail = "ada@example.org";
  account.changed();
  ASSERT_NE(section.signOutButton(), nullptr);
  section.signOutButton()->click();
  EXPECT_EQ(account.signOuts, 1);
}

TEST(AccountSectionTest, TheKeyboardFocusStaysOnItsControlWhenTheAccountChanges) {
  enum class Control { email, send, signOut };
  struct Case {
    const char* what;
    bool signedInBefore;
    Control before;
    bool signedInAfter;
    Control after;
  };
  const Case cases[] = {
      {"the sign-in reply while typing", false, Control::email, false, Control::email},
      {"the sign-in reply after Send", false, Control::send, false, Control::send},
      {"signed in from the link", false, Control::email, true, Control::signOut},
      {"signed out with Sign Out", true, Control::signOut, false, Control::email},
  };
  // Each case shows and activates the section so that keyboard focus is real. One control gets the
  // focus, the account then changes and notifies, and the focus must land on the matching control
  // of the rebuilt state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAccount account;
    account.token = c.signedInBefore;
    if (c.signedInBefore) account.mail = "ada@example.org";
    settings::AccountSection section(account);
    section.resize(640, 300);
    section.show();
    test::activate(section);
    // The control is looked up again on each call, because after changed() the section may hold
    // different widgets. Sign Out is nullptr while signed out.
    auto control = [&section](Control which) -> QWidget* {
      switch (which) {
        case Control::email:
          return section.emailField();
        case Control::send:
          return section.sendButton();
        case Control::signOut:
          return section.signOutButton();
      }
      return nullptr;
    };
    if (!c.signedInBefore) {
      section.emailField()->setText("ada@example.org");
      // Putting the cursor at 3 lets the later typed "x" prove that the cursor position survives
      // the redraw, not just the focus: the x lands after the third character.
      section.emailField()->setCursorPosition(3);
    }
    control(c.before)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control(c.before));

    account.token = c.signedInAfter;
    account.mail = c.signedInAfter ? std::optional<std::string>("ada@example.org") : std::nullopt;
    account.said = "Check your email for a sign-in link.";
    account.changed();
    // When the state flips, focus crosses over: from the e-mail field to Sign Out on signing in,
    // and from Sign Out back to the field on signing out.
    ASSERT_NE(control(c.after), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), control(c.after));
    if (c.before == Control::email && c.after == Control::email) {
      // The next key types where the user was typing.
      QTest::keyClicks(QApplication::focusWidget(), "x");
      EXPECT_EQ(section.emailField()->text(), "adax@example.org");
    }
  }
}

class PronunciationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(test::freshDir("pron") / "d.json"));
  }
  std::unique_ptr<Prefs> prefs;
  std::vector<std::string> heard;
};

TEST_F(PronunciationTest, FormButtonsAndRows) {
  // The rule list keeps duplicates, so three rules give three rows. Each row's caption shows the
  // spoken form in curly quotes.
  prefs->setPronunciations({{"NASA", "nassa"}, {"GIF", "jiff"}, {"NASA", "nassa"}});
  settings::PronunciationSection section(*prefs, [this](const std::string& t) { heard.push_back(t); });
  ASSERT_EQ(section.ruleRows().size(), 3u);
  EXPECT_EQ(section.ruleRows()[1]->caption()->text(), "says “jiff”");
  EXPECT_FALSE(section.hearButton()->isEnabled());
  EXPECT_FALSE(section.addButton()->isEnabled());

  // Only spaces in "How to say it": Hear on (it reads the written form), Add off, Return nothing.
  section.writtenField()->setText("Nguyen");
  section.spokenField()->setText("   ");
  EXPECT_TRUE(section.hearButton()->isEnabled());
  EXPECT_FALSE(section.addButton()->isEnabled());
  QTest::keyClick(section.spokenField(), Qt::Key_Return);
  EXPECT_EQ(prefs->pronunciations().size(), 3u);
  section.hearButton()->click();

  // The spoken form " win " is stored trimmed as "win" and appended last. The form then empties
  // and a fourth row appears.
  section.spokenField()->setText(" win ");
  QTest::keyClick(section.spokenField(), Qt::Key_Return);
  EXPECT_EQ(prefs->pronunciations().back(), (Pronunciation{"Nguyen", "win"}));
  EXPECT_TRUE(section.writtenField()->text().isEmpty()) << "the form empties after adding";
  EXPECT_EQ(section.ruleRows().size(), 4u);

  // The first row's buttons: Hear It reads the written form with a full stop; Remove drops both
  // copies of the rule.
  auto* buttons = section.ruleRows()[0]->trailing();
  std::vector<look::MarginButton*> list;
  // The MarginButtons are taken in findChildren order, first Hear It and then Remove. The form's
  // Hear sends the written form as it is, while a row's Hear It adds a full stop, so the heard
  // list reads the form's word and then the row's word with a stop.
  for (QAbstractButton* b : buttons->findChildren<QAbstractButton*>()) {
    if (auto* margin = dynamic_cast<look::MarginButton*>(b)) list.push_back(margin);
  }
  ASSERT_EQ(list.size(), 2u);
  list[0]->click();
  list[1]->click();
  // Removing the first row drops every rule equal to it, so both copies go and the other two rules
  // keep their order.
  EXPECT_EQ(prefs->pronunciations(), (std::vector<Pronunciation>{{"GIF", "jiff"}, {"Nguyen", "win"}}));
  EXPECT_EQ(heard, (std::vector<std::string>{"Nguyen", "NASA."}));
}

class KeysTest : public ::testing::Test {
 protected:
  // The variable set by the status test is unset afterwards, so no later test sees a key from the
  // environment.
  void TearDown() override { ::unsetenv("INWORLD_API_KEY"); }
  // An in-memory keychain is seeded with one key for the keyring row, and Secrets reads keys
  // through it.
  std::shared_ptr<test::MemoryKeychain> chain = test::memoryKeychain({{"cartesia", "sk-cartesia-123456"}});
  std::shared_ptr<Secrets> secrets = std::make_shared<Secrets>(chain);
};

// The status is the text of the InkLabel that the row's status row carries as its trailing widget.
QString statusOf(settings::KeyRow* row) { return static_cast<look::InkLabel*>(row->statusRow()->trailing())->text(); }

TEST_F(KeysTest, StatusRemoveAndSave) {
  ::setenv("INWORLD_API_KEY", "sk-env-1234567890", 1);
  settings::KeysTab tab(secrets);
  EXPECT_EQ(statusOf(tab.inworld()), "Saved (environment (INWORLD_API_KEY))");
  // A key that comes from the environment is shown with its source and offers no Remove. A keyring
  // key does offer one.
  EXPECT_EQ(tab.inworld()->removeButton(), nullptr);
  EXPECT_EQ(statusOf(tab.cartesia()), "Saved (keyring)");
  ASSERT_NE(tab.cartesia()->removeButton(), nullptr);
  EXPECT_EQ(tab.inworld()->entry()->echoMode(), QLineEdit::Password);

  // An empty field cannot be saved; spaces reach the key store, which says why not.
  EXPECT_FALSE(tab.inworld()->saveButton()->isEnabled());
  tab.inworld()->entry()->setText("   ");
  // Save is enabled by any text, even spaces. The key store then refuses the key, the row shows
  // why, and the text stays in the field.
  ASSERT_TRUE(tab.inworld()->saveButton()->isEnabled());
  tab.inworld()->saveButton()->click();
  EXPECT_EQ(tab.inworld()->message()->text(), "That doesn't look like an API key (unexpected characters or length).");
  EXPECT_EQ(tab.inworld()->entry()->text(), "   ") << "kept for correcting";

  // Removing the keyring key: the other row is redrawn too.
  tab.cartesia()->removeButton()->click();
  EXPECT_EQ(statusOf(tab.cartesia()), "No key");
  EXPECT_EQ(tab.cartesia()->message()->text(), "Removed");
  EXPECT_EQ(tab.changes(), 2);

  // Saving into the keyring; the field empties.
  tab.cartesia()->entry()->setText("sk-new-key-0987654321");
  // A successful save empties the field and reports the keyring as the source, while the other
  // row's refusal message survives the redraw.
  tab.cartesia()->saveButton()->click();
  EXPECT_EQ(tab.cartesia()->message()->text(), "Saved");
  EXPECT_TRUE(tab.cartesia()->entry()->text().isEmpty());
  EXPECT_EQ(statusOf(tab.cartesia()), "Saved (keyring)");
  EXPECT_EQ(tab.inworld()->message()->text(), "That doesn't look like an API key (unexpected characters or length).")
      << "each row keeps its own message across the other's redraw";
}

TEST_F(KeysTest, TheKeyboardFocusStaysOnItsControlAcrossTheRedrawAndALongMessageWraps) {
  settings::KeysTab tab(secrets);
  tab.resize(640, 600);
  tab.show();
  test::activate(tab);
  // The narrowest width is taken before any long message, to serve as the bound at the end.
  const int narrowest = tab.minimumSizeHint().width();

  // Space on a refused Save: the message comes, the focus stays on Save.
  tab.inworld()->entry()->setText("   ");
  tab.inworld()->saveButton()->setFocus();
  // Space presses the focused button. After a refused save the row is redrawn and the focus is
  // back on the same Save.
  QTest::keyClick(tab.inworld()->saveButton(), Qt::Key_Space);
  ASSERT_NE(tab.inworld()->message(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), tab.inworld()->saveButton());

  // Space on Remove: the button goes with the key, the row's field takes the focus.
  tab.cartesia()->removeButton()->setFocus();
  // After a removal there is no Remove button, so the focus moves to the row's entry field.
  QTest::keyClick(tab.cartesia()->removeButton(), Qt::Key_Space);
  EXPECT_EQ(tab.cartesia()->removeButton(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), tab.cartesia()->entry());
  // Typing in one row while the other redraws.
  QTest::keyClicks(QApplication::focusWidget(), "sk-");
  // Saying something on the other row redraws it, but neither the focus nor the text typed so far
  // moves.
  tab.inworld()->say("Saved");
  EXPECT_EQ(QApplication::focusWidget(), tab.cartesia()->entry());
  EXPECT_EQ(tab.cartesia()->entry()->text(), "sk-");

  // Twelve repetitions make a message far wider than the page. Because it wraps, the page's
  // minimum width stays at most the larger of its earlier minimum and 640.
  const QString longMessage = QString("The keyring refused the key: ").repeated(12);
  tab.cartesia()->say(longMessage);
  EXPECT_TRUE(tab.cartesia()->message()->wordWrap());
  EXPECT_LE(tab.minimumSizeHint().width(), std::max(narrowest, 640)) << "a long message does not widen the page";
}

TEST_F(KeysTest, ARefusedRemovalIsNotReportedAsDone) {
  settings::KeysTab tab(secrets);
  // With keepOnRemove set, the memory keychain keeps the key. The row then reports that removal
  // failed, keeps its keyring status and keeps its Remove button.
  chain->keepOnRemove = true;
  tab.cartesia()->removeButton()->click();
  EXPECT_EQ(tab.cartesia()->message()->text(), "Couldn't remove the key from the keyring.");
  EXPECT_EQ(statusOf(tab.cartesia()), "Saved (keyring)");
  EXPECT_NE(tab.cartesia()->removeButton(), nullptr);
}

}  // namespace
}  // namespace orvak::views::settings
