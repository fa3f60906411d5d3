/*
 * Tests the privacy module's process-wide state and the checks built on it. It covers the
 * 32-hex-character digest of raw bytes and the never-read check, which combines built-in program
 * identifiers, case-insensitive name fragments and a replaceable user list. It also covers the
 * keep-text-in-logs switch and private-window detection from a window title or from accessibility
 * nodes. The user list and the logging switch are global, so any test that sets them uses the
 * PrivacyTest fixture, whose TearDown resets both. The threaded test checks that a reader on
 * another thread sees either the old set or the new set, never a mixture.
 */
#include "core/page/privacy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Privacy = orvak::Privacy;
using orvak::AXNode;
using orvak::Role;

namespace {

// Restores the process-wide switches whatever a test did.
class PrivacyTest : public ::testing::Test {
 protected:
  // Runs after every TEST_F body, even one whose expectations failed, so a changed user list or
  // logging switch cannot leak into later tests; the plain TEST cases in this file call neither
  // setter.
  void TearDown() override {
    Privacy::setUserNeverRead({});
    Privacy::setKeepTextInLogs(false);
  }
};

// Any change to the hash, its seeds or the byte order it reads changes every expected value below.
TEST(PrivacyDigest, KnownVectors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "cbf29ce48422232584222325cbf29ce4"},
      {"abc", "e71fa2190541574b81757be9a849390c"},
      // The first half alone is standard 64-bit FNV-1a ("a" -> af63dc4c8601ec8c).
      {"a", "af63dc4c8601ec8c789e3e3a49ce0433"},
      // Byte by byte over UTF-8, without normalising: precomposed and decomposed differ.
      {"\u00e9", "0ac21707b7181e01c49b230d49dd133b"},
      {"e\u0301", "c0c9d418ee802e1f31aeb5d9a9a6dda8"},
      {"https://example.com/a#b", "36bf4f336ae10952833248ab00af2099"},
  };
  // Streaming the input after the check names the failing text in the report.
  for (const auto& [text, hex] : cases) EXPECT_EQ(Privacy::digest(text), hex) << text;
}

TEST(PrivacyDigest, HandlesBytesThatAreNotText) {
  // The explicit length keeps the NUL inside the string; built from a plain C string it would end
  // at the NUL and equal "a".
  const std::string withNul("a\0b", 3);
  const std::string d = Privacy::digest(withNul);
  EXPECT_EQ(d.size(), 32u);
  EXPECT_NE(d, Privacy::digest("ab")) << "an embedded NUL is digested, not a terminator";
  // These bytes are not valid UTF-8, and the digest still has the full 32 characters.
  EXPECT_EQ(Privacy::digest("\xff\xfe").size(), 32u);
}

TEST_F(PrivacyTest, NeverReadTable) {
  // Set inside the fixture so TearDown clears it again.
  Privacy::setUserNeverRead({"com.example.diary"});
  struct Case {
    std::optional<std::string> bundleId;
    std::optional<std::string> appName;
    bool expected;
  };
  // Built-in identifiers match in any letter case, but the user's entries match exactly:
  // "com.example.Diary" is not caught by "com.example.diary". An identifier alone or a name alone
  // is enough, and with neither given nothing is caught.
  const Case cases[] = {
      {"1password", std::nullopt, true},
      {"org.keepassxc.keepassxc", "Anything", true},
      {"COM.BITWARDEN.DESKTOP", std::nullopt, true},     // identifiers match in any letter case
      {"com.example.diary", "Diary", true},               // the user's own list
      {"com.example.Diary", std::nullopt, false},
      {std::nullopt, "1Password 7", true},
      {std::nullopt, "KeePassXC", true},
      {std::nullopt, "bitwarden", true},                  // fragments ignore letter case
      {std::nullopt, "PROTON PASS", true},
      {"org.mozilla.firefox", "Firefox", false},
      {std::nullopt, "My Passwords", false},              // not a fragment
      {std::nullopt, "passwords", false},
      {std::nullopt, std::nullopt, false},
      {"com.example.diary", std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Privacy::neverRead(c.bundleId, c.appName), c.expected)
        << c.bundleId.value_or("(none)") << " / " << c.appName.value_or("(none)");
  }
}

// Linux names password managers and keyrings by desktop entry or Flatpak id, and several carry no
// password manager's name for the name fragments to catch.
TEST_F(PrivacyTest, LinuxPasswordManagersAreNeverReadByTheirIds) {
  const struct {
    const char* id;
    const char* name;
  } managers[] = {
      {"org.keepassxc.KeePassXC", "KeePassXC"},
      {"keepassxc", "KeePassXC"},
      {"org.gnome.seahorse.Application", "Passwords and Keys"},
      {"seahorse", "Passwords and Keys"},
      {"org.gnome.World.Secrets", "Secrets"},
      {"org.gnome.PasswordSafe", "Password Safe"},
      {"org.kde.kwalletmanager5", "KWalletManager"},
      {"kwalletmanager5", "KWalletManager"},
      {"bitwarden", "Bitwarden"},
      {"com.bitwarden.desktop", "Bitwarden"},
      {"1password", "1Password"},
      {"org.keepassxc.KeePassXC.desktop", "KeePassXC"},
  };
  // Each manager must be caught by its identifier alone. Several names, such as "Secrets" or
  // "Password Safe", would not be caught by the name fragments on their own.
  for (const auto& m : managers) {
    EXPECT_TRUE(Privacy::neverRead(m.id, std::nullopt)) << m.id << ": the id alone is enough";
    EXPECT_TRUE(Privacy::neverRead(m.id, m.name)) << m.id;
  }
  // Identifiers close to the listed ones, or from the same desktop, stay readable.
  for (const char* other : {"org.gnome.TextEditor", "org.gnome.Settings", "secrets-notes"}) {
    EXPECT_FALSE(Privacy::neverRead(other, std::nullopt)) << other;
  }
}

// A second call replaces the set and does not merge with it, so "a" and "b" are no longer caught
// after the list becomes {"c"}.
TEST_F(PrivacyTest, UserListIsReplacedWhole) {
  Privacy::setUserNeverRead({"com.example.a", "com.example.b"});
  EXPECT_TRUE(Privacy::neverRead("com.example.b", std::nullopt));
  Privacy::setUserNeverRead({"com.example.c"});
  EXPECT_FALSE(Privacy::neverRead("com.example.a", std::nullopt));
  EXPECT_FALSE(Privacy::neverRead("com.example.b", std::nullopt));
  EXPECT_TRUE(Privacy::neverRead("com.example.c", std::nullopt));
}

// With 40 entries in each set, a partly replaced set would differ from both. The reader compares
// each snapshot that userNeverRead returns against the two whole sets and counts anything else as
// a mixture. It also reads the logging switch, so that switch is read while the writer changes it.
TEST_F(PrivacyTest, ReadersOnOtherThreadsSeeOneWholeSetOrTheOther) {
  Privacy::BundleSet first;
  Privacy::BundleSet second;
  for (int i = 0; i < 40; ++i) {
    first.insert("first." + std::to_string(i));
    second.insert("second." + std::to_string(i));
  }
  Privacy::setUserNeverRead(first);
  std::atomic<bool> stop{false};
  std::atomic<int> mixtures{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const auto seen = Privacy::userNeverRead();
      if (*seen != first && *seen != second) mixtures.fetch_add(1);
      (void)Privacy::keepTextInLogs();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    Privacy::setUserNeverRead(i % 2 ? first : second);
    Privacy::setKeepTextInLogs(i % 2 == 0);
  }
  // The reader is joined before mixtures is read, so every snapshot it took has been counted.
  stop = true;
  reader.join();
  EXPECT_EQ(mixtures.load(), 0);
}

// Starts off because no test leaves the switch set: TearDown clears it after each fixture test.
TEST_F(PrivacyTest, KeepTextInLogsStartsOffAndFollowsAssignments) {
  EXPECT_FALSE(Privacy::keepTextInLogs());
  Privacy::setKeepTextInLogs(true);
  bool seenElsewhere = false;
  // The join orders the thread's write before the read below. A true value read there shows that
  // the switch is shared by the process and not kept per thread.
  std::thread([&] { seenElsewhere = Privacy::keepTextInLogs(); }).join();
  EXPECT_TRUE(seenElsewhere);
}

// Fills only the fields these tests vary; every other AXNode field keeps its default.
AXNode node(std::int64_t id, Role role, std::optional<std::vector<std::string>> classes,
            std::optional<std::string> title, std::optional<std::string> desc) {
  AXNode n;
  n.id = id;
  n.role = role;
  n.domClasses = std::move(classes);
  n.title = std::move(title);
  n.desc = std::move(desc);
  return n;
}

// No nodes are given, so the title alone decides. The markers match in exact letter case and only
// where the cases put them: "(Private)" and "(Incognito)" count at the end but not at the start,
// and "Private notes" does not count.
TEST(PrivacyWindow, TitleRules) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"Example (Private)", true},
      {"New Tab - Google Chrome (Incognito)", true},
      {"InPrivate - Microsoft Edge", true},
      {"Firefox Private Browsing", true},
      // Firefox on Linux, before and after it moved the words to the end.
      {"Rivers \u2014 Mozilla Firefox Private Browsing", true},
      {"Rivers - Mozilla Firefox (Private Browsing)", true},
      {"Rivers \u2014 Mozilla Firefox", false},
      {"Rivers - Chromium (Incognito)", true},
      {"Private notes", false},
      {"Example (private)", false},  // case-sensitive
      {"(Incognito) at the start", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(Privacy::isPrivateWindow(title, {}), expected) << title.value_or("(none)");
  }
}

// A profile button counts only when it has the button role, carries the "AvatarToolbarButton"
// class, and has a title or description that is exactly "Private", "Incognito" or "InPrivate". The
// "InPrivate" case shows that the description can decide even when the title says something else.
TEST(PrivacyWindow, ProfileButtonRules) {
  const std::vector<std::string> avatar{"toolbar", "AvatarToolbarButton"};
  struct Case {
    const char* what;
    AXNode button;
    bool expected;
  };
  const Case cases[] = {
      {"description says Private", node(1, Role::button, avatar, std::nullopt, "Private"), true},
      {"title says Incognito", node(1, Role::button, avatar, "Incognito", std::nullopt), true},
      {"InPrivate", node(1, Role::button, avatar, "Work", "InPrivate"), true},
      {"a guest profile", node(1, Role::button, avatar, "Guest", std::nullopt), false},
      {"label not exact", node(1, Role::button, avatar, "Private browsing", std::nullopt), false},
      {"not a button", node(1, Role::group, avatar, "Private", std::nullopt), false},
      {"without the class", node(1, Role::button, std::vector<std::string>{"Avatar"}, "Private", std::nullopt), false},
      {"no class list", node(1, Role::button, std::nullopt, "Private", std::nullopt), false},
  };
  for (const auto& c : cases) {
    // "Some page" carries no marker, so the nodes alone decide the result.
    const std::vector<AXNode> nodes{node(0, Role::window, std::nullopt, std::nullopt, std::nullopt), c.button};
    EXPECT_EQ(Privacy::isPrivateWindow("Some page", nodes), c.expected) << c.what;
  }
}

// The scan covers indexes 0 to 399. Index 399 is the 400th node and counts.
TEST(PrivacyWindow, OnlyTheFirst400NodesAreLookedAt) {
  const auto button = node(0, Role::button, std::vector<std::string>{"AvatarToolbarButton"}, "Private", std::nullopt);
  std::vector<AXNode> nodes(400, node(0, Role::group, std::nullopt, std::nullopt, std::nullopt));
  nodes[399] = button;
  EXPECT_TRUE(Privacy::isPrivateWindow(std::nullopt, nodes)) << "the 400th node counts";
  // Copying a plain group over index 399 removes the button there, and push_back puts it at index
  // 400, one past the limit.
  nodes[399] = nodes[0];
  nodes.push_back(button);
  EXPECT_FALSE(Privacy::isPrivateWindow(std::nullopt, nodes)) << "the 401st does not";
}

}  // namespace
