// The General and Advanced pages' logic: the frame per page, the captions, and the never-read list.
#include "app/settings_pages/general_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "app/prefs.h"
#include "core/page/privacy.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using namespace orvak;
using namespace orvak::GeneralSettings;
using P = MainModel::Page;

namespace {

// Each case pairs a page with the four values its frame is expected to hold, in order; the
// listened and library pages share one frame with no second headline part and the general content.
TEST(SettingsFrame, EyebrowHeadlineAndContentPerPage) {
  struct Case {
    P page;
    GeneralSettings::Frame expected;
  };
  const std::vector<Case> cases{
      {P::account, {"Account", "Your", "account.", Content::account}},
      {P::general, {"Settings", "General", std::nullopt, Content::general}},
      {P::voice, {"Settings", "The", "voice.", Content::voice}},
      {P::pronunciation, {"Settings", "Say it", "right.", Content::pronunciation}},
      {P::keys, {"Settings", "Voice service", "keys.", Content::keys}},
      {P::advanced, {"Settings", "Advanced", std::nullopt, Content::advanced}},
      {P::help, {"Help", "Everything you can", "say.", Content::help}},
      {P::listened, {"Orvak", "Library", std::nullopt, Content::general}},
      {P::library, {"Orvak", "Library", std::nullopt, Content::general}},
  };
  // Streaming the page's raw name labels any failing case with the page it came from.
  for (const auto& c : cases) EXPECT_EQ(GeneralSettings::frame(c.page), c.expected) << MainModel::raw(c.page);
}

TEST(SettingsCaptions, LastRead) {
  // Builds a last read whose engine is fixed, so only the time to the first audio sample varies
  // across the cases.
  auto read = [](std::optional<double> ms) {
    ReadTiming t;
    t.engine = "inworld";
    t.firstAudioSampleMs = ms;
    return std::optional<ReadTiming>(t);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The time is cut down, not rounded: 812.7 ms shows as 812 and 0.4 ms as 0. A missing read, a
  // missing time, NaN, infinity, a negative time and one as large as 1e300 all fall back to the
  // nothing-read caption.
  const std::vector<std::pair<std::optional<ReadTiming>, std::string>> cases{
      {std::nullopt, "Nothing read yet"},
      {read(std::nullopt), "Nothing read yet"},
      {read(812.7), "First sound after 812 ms · inworld"},
      {read(0.4), "First sound after 0 ms · inworld"},
      {read(nan), "Nothing read yet"},
      {read(inf), "Nothing read yet"},
      {read(-5), "Nothing read yet"},
      {read(1e300), "Nothing read yet"},
  };
  for (const auto& [last, text] : cases) EXPECT_EQ(lastReadCaption(last), text);
}

TEST(SettingsCaptions, FollowTheirSettings) {
  // While listening is off, the caption names the hold key; once it is on, the key no longer
  // appears in the text.
  EXPECT_EQ(listenCaption(false, platform::kRightShift), "Off. Hold Right Shift and speak.");
  EXPECT_EQ(listenCaption(false, platform::kRightAlt), "Off. Hold Right Alt and speak.");
  EXPECT_EQ(listenCaption(true, platform::kRightAlt), "Best in a quiet room. Speech nearby (TV, people, a call) pauses reading.");
  EXPECT_EQ(loginCaption(true), "So the key always works.");
  EXPECT_EQ(loginCaption(false), "Takes effect once Orvak is installed.");
  // A path under the home folder is shown with that prefix replaced by "~". The next check keeps
  // "/home/adam/logs" whole even though its text begins with "/home/ada".
  EXPECT_EQ(capturesCaption("/home/ada/.local/state/Orvak/captures", "/home/ada"),
            "Includes the screen text. For improving the reading rules. Stays in ~/.local/state/Orvak/captures on "
            "this computer.");
  // Only a whole folder name counts as the home folder.
  EXPECT_NE(capturesCaption("/home/adam/logs", "/home/ada").find("Stays in /home/adam/logs on"), std::string::npos);
  EXPECT_EQ(micText(platform::MicAccess::granted), "On");
  EXPECT_EQ(micText(platform::MicAccess::denied), "Off");
  EXPECT_EQ(micText(platform::MicAccess::notAsked), "Not asked");
  // Of the three cases, only a true first argument together with granted microphone access hides
  // the open-setup button.
  EXPECT_FALSE(showsOpenSetup(true, platform::MicAccess::granted));
  EXPECT_TRUE(showsOpenSetup(false, platform::MicAccess::granted));
  EXPECT_TRUE(showsOpenSetup(true, platform::MicAccess::notAsked));
}

// Points XDG_DATA_HOME at a fresh folder, so the desktop entries the tests write are the ones that
// get read; TearDown puts the old value back or removes it.
class NeverReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::freshDir("never");
    // The value getenv returns is copied into a string at once, since the setenv call below may
    // overwrite the memory it points to.
    const char* old = std::getenv("XDG_DATA_HOME");
    saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "data" / "applications");
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
    // Counts each change Prefs reports, so the tests can check how many stores one call makes.
    prefs->onChange = [this](Prefs::Setting) { ++stores; };
  }
  void TearDown() override {
    if (saved)
      ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    // Empties the never-read list held by Privacy, so no later test starts with ids left over from
    // this one.
    Privacy::setUserNeverRead({});
  }
  // Writes a minimal id.desktop entry, with a comment and a blank line before its group, into the
  // data folder's applications directory unless another folder is given.
  fs::path entry(const std::string& id, const std::string& name, const fs::path& folder = {}) {
    const auto file = (folder.empty() ? dir / "data" / "applications" : folder) / (id + ".desktop");
    std::ofstream(file) << "# made by the test\n\n[Desktop Entry]\nType=Application\nName=" << name << "\nExec=x\n";
    return file;
  }
  fs::path dir;
  std::optional<std::string> saved;
  std::unique_ptr<Prefs> prefs;
  int stores = 0;
};

TEST_F(NeverReadTest, DisplayNamesComeFromDesktopEntries) {
  entry("org.example.Vault", "Secret Vault");
  EXPECT_EQ(displayName("org.example.Vault"), "Secret Vault");
  // An id with no desktop entry keeps the id itself as its display name.
  EXPECT_EQ(displayName("com.gone.App"), "com.gone.App");
}

TEST_F(NeverReadTest, RemoveDropsEveryEqualIdInOneStore) {
  // The list holds "a" twice so the test can check that one removal drops both copies and reports
  // a single change.
  prefs->setNeverReadApps({"a", "b", "a", "c"});
  stores = 0;
  removeNeverRead(*prefs, "a");
  EXPECT_EQ(prefs->neverReadApps(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(stores, 1);
  removeNeverRead(*prefs, "com.gone.App");  // not installed, not listed: still one store, nothing lost
  EXPECT_EQ(prefs->neverReadApps(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(NeverReadTest, AddingChosenIdsAppendsNewOnesInOrder) {
  prefs->setNeverReadApps({"org.example.Listed"});
  stores = 0;
  // The already-listed id, the empty id and the repeated "First" are all skipped. Only the two new
  // ids are appended and returned, in the order they were given.
  const auto added = addNeverRead(*prefs, {"org.example.Listed", "org.example.First", "", "org.example.Second",
                                           "org.example.First"});
  EXPECT_EQ(added, (std::vector<std::string>{"org.example.First", "org.example.Second"}));
  EXPECT_EQ(prefs->neverReadApps(),
            (std::vector<std::string>{"org.example.Listed", "org.example.First", "org.example.Second"}));
  EXPECT_EQ(stores, 2) << "one store per addition";
  // An empty choice adds nothing and leaves the store count unchanged at 2.
  EXPECT_TRUE(addNeverRead(*prefs, {}).empty());
  EXPECT_EQ(stores, 2);
}

TEST(AppSearch, MatchesNameGenericNameOrIdIgnoringCase) {
  // Only the first three fields of each application are known to be used by the search; the first
  // one is the id the results are compared by.
  const std::vector<platform::InstalledApplication> apps = {
      {"firefox-esr", "Firefox ESR", "Web Browser", "firefox-esr"},
      {"org.gnome.Evince", "Dokumentenbetrachter", "", "org.gnome.Evince"},
      {"org.keepassxc.KeePassXC", "KeePassXC", "Password Manager", ""},
  };
  const auto ids = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const auto& a : matchingApps(apps, q)) out.push_back(a.id);
    return out;
  };
  struct Case {
    std::string_view query;
    std::vector<std::string> ids;
  };
  // The query is trimmed of spaces and a blank query matches every app. Results keep the order of
  // the input list.
  const Case cases[] = {
      {"", {"firefox-esr", "org.gnome.Evince", "org.keepassxc.KeePassXC"}},
      {"  ", {"firefox-esr", "org.gnome.Evince", "org.keepassxc.KeePassXC"}},
      {"keepass", {"org.keepassxc.KeePassXC"}},       // the name, any case
      {"browser", {"firefox-esr"}},                   // the generic name
      {"evince", {"org.gnome.Evince"}},               // the id, where the name is another language's
      {" fire ", {"firefox-esr"}},                    // spaces around the query
      {"o", {"firefox-esr", "org.gnome.Evince", "org.keepassxc.KeePassXC"}},  // the list's order kept
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the query that produced it.
    SCOPED_TRACE(std::string(c.query));
    EXPECT_EQ(ids(c.query), c.ids);
  }
}

}  // namespace
