// The settings pane's General and Advanced pages over fakes, offscreen.
#include "app/views/settings/settings_pane.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/prefs.h"
#include "app/settings_pages/settings_host.h"
#include "app/views/look/appearance.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/pieces.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/rows.h"
#include "core/page/privacy.h"
#include "tests/support/temp_home.h"
#include "tests/views/look_test.h"

namespace fs = std::filesystem;

namespace orvak::views::settings {
namespace {

// A SettingsHost whose answers come from public fields the tests set. It counts the calls the pane
// makes back into it, so each test can drive permissions, login registration, the last read and
// the app chooser directly.
class FakeHost final : public SettingsHost {
 public:
  bool ax = true;
  platform::MicAccess micAccess = platform::MicAccess::granted;
  bool canRegister = true;
  std::optional<ReadTiming> last;
  std::vector<std::string> toChoose;
  int onboarding = 0, logsOpened = 0;
  // Holds the callback the pane registers through observePermissions. A test calls it to act as a
  // reported permission change, and it is null again once the pane unobserves.
  std::function<void()> permissionsChanged;

  bool accessibility() const override { return ax; }
  platform::MicAccess mic() const override { return micAccess; }
  // Hands out the fixed token 7, which unobservePermissions checks, so unobserving with any other
  // token fails the test.
  std::uint64_t observePermissions(std::function<void()> changed) override {
    permissionsChanged = std::move(changed);
    return 7;
  }
  void unobservePermissions(std::uint64_t token) override {
    EXPECT_EQ(token, 7u);
    permissionsChanged = nullptr;
  }
  void showOnboarding() override { ++onboarding; }
  void showFeedback(std::optional<std::string>) override {}
  std::optional<std::string> signedInEmail() const override { return std::nullopt; }
  std::optional<ReadTiming> lastRead() const override { return last; }
  bool loginItemCanRegister() const override { return canRegister; }
  // Answers at once with whatever the test put in toChoose, so the pane's add flow finishes inside
  // the click that started it.
  void chooseApplications(std::function<void(std::vector<std::string>)> done) override { done(toChoose); }
  void openLogsFolder() override { ++logsOpened; }
};

// Each test gets a fresh directory with its own defaults file, so stored settings never carry over
// between tests. The light appearance is set so that colours compare against one palette.
class SettingsPaneTest : public test::LookTest {
 protected:
  void SetUp() override {
    look::setAppearance(look::Appearance::light);
    dir = test::freshDir("pane");
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
    // Counts every stored change, so a test can check that one action stores exactly once.
    prefs->onChange = [this](Prefs::Setting) { ++stores; };
  }
  // Privacy's never-read list outlives the pane; setting it back to empty keeps one test's list
  // out of the next.
  void TearDown() override { Privacy::setUserNeverRead({}); }

  // The pane takes the fixture's host and prefs by reference, so it must not outlive the fixture;
  // General is the default page.
  std::unique_ptr<SettingsPane> pane(MainModel::Page page = MainModel::Page::general) {
    return std::make_unique<SettingsPane>(host, *prefs, page);
  }
  // Collects the label text of each row in the named section, in the pane's order, so a test can
  // compare a section's whole row list at once.
  static std::vector<QString> labels(SettingsPane& p, const QString& section) {
    std::vector<QString> out;
    for (auto* r : p.rows(p.section(section))) out.push_back(r->label()->text());
    return out;
  }
  // Yields null when the row's trailing widget is not an OrbitSwitch.
  static look::OrbitSwitch* switchOf(MRow* row) { return dynamic_cast<look::OrbitSwitch*>(row->trailing()); }

  fs::path dir;
  FakeHost host;
  std::unique_ptr<Prefs> prefs;
  int stores = 0;
};

// The eyebrow and headline follow the page: the pages page shows the General content under a
// library header, and help brings its own section.
TEST_F(SettingsPaneTest, HeaderFollowsThePage) {
  auto voice = pane(MainModel::Page::voice);
  EXPECT_EQ(voice->eyebrow()->run(), "SETTINGS");
  EXPECT_EQ(voice->headline()->run(), "The voice.");
  auto library = pane(MainModel::Page::pages);
  EXPECT_EQ(library->eyebrow()->run(), "ORVAK");
  EXPECT_EQ(library->headline()->run(), "Library");
  EXPECT_NE(library->section("Reading"), nullptr) << "a library page shows the General content";
  auto help = pane(MainModel::Page::help);
  EXPECT_EQ(help->eyebrow()->run(), "HELP");
  EXPECT_NE(help->section("Everything you can say"), nullptr);
}

// With highlighting off only the master switch shows; turning it on brings in its two dependent
// rows, carrying the values stored while they were hidden.
TEST_F(SettingsPaneTest, ReadingRowsFollowHighlighting) {
  prefs->setHighlightWords(false);
  prefs->setFocusMode(true);
  prefs->setHighlightAsItReads(false);
  auto p = pane();
  // Follow each word and Focus mode were stored as false and true while hidden, and their switches
  // must show those values once they appear.
  EXPECT_EQ(labels(*p, "Reading"), std::vector<QString>{"Highlight as it reads"});
  switchOf(p->row("Highlight as it reads"))->click();
  EXPECT_TRUE(prefs->highlightAsItReads());
  EXPECT_EQ(labels(*p, "Reading"), (std::vector<QString>{"Highlight as it reads", "Follow each word", "Focus mode"}));
  EXPECT_FALSE(switchOf(p->row("Follow each word"))->isChecked()) << "stored values come back";
  EXPECT_TRUE(switchOf(p->row("Focus mode"))->isChecked());
  // A switch stores its own setting.
  switchOf(p->row("Follow each word"))->click();
  EXPECT_TRUE(prefs->highlightWords());
}

// The caption names the hotkey stored in prefs, and it changes on the same pane when the key
// changes, so it tracks prefs rather than a value read once.
TEST_F(SettingsPaneTest, ListeningCaptionFollowsSwitchAndKey) {
  auto p = pane();
  auto caption = [&] { return p->row("Listen without holding the key")->caption()->text(); };
  EXPECT_EQ(caption(), "Off. Hold Right Shift and speak.");
  prefs->setHotkeyCode(platform::kRightAlt);
  EXPECT_EQ(caption(), "Off. Hold Right Alt and speak.");
  switchOf(p->row("Listen without holding the key"))->click();
  EXPECT_TRUE(prefs->alwaysOnListening());
  // With always-on listening, the caption swaps the key hint for a warning about nearby speech.
  EXPECT_EQ(caption(), "Best in a quiet room. Speech nearby (TV, people, a call) pauses reading.");
}

TEST_F(SettingsPaneTest, AppearanceCapsulesStoreTheirValues) {
  auto p = pane();
  ASSERT_EQ(p->capsules().size(), 3u);
  // Each pair is a capsule index and the appearance value tapping it should store. The order dark,
  // system, light takes every capsule from unselected to selected.
  const std::vector<std::pair<int, std::string>> taps{{1, "dark"}, {2, "system"}, {0, "light"}};
  for (const auto& [i, value] : taps) {
    QTest::mouseClick(p->capsules()[i], Qt::LeftButton);
    EXPECT_EQ(prefs->appearance(), value);
    // After each tap exactly one capsule is selected: the one just tapped.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p->capsules()[j]->selected(), j == i) << value << " capsule " << j;
  }
  EXPECT_EQ(p->capsules()[2]->text(), "Match System");
}

// The caption depends on whether the host can register a login item; a fresh pane is built for
// each answer.
TEST_F(SettingsPaneTest, LoginCaptionByTheRule) {
  host.canRegister = true;
  EXPECT_EQ(pane()->row("Open at login")->caption()->text(), "So the key always works.");
  host.canRegister = false;
  EXPECT_EQ(pane()->row("Open at login")->caption()->text(), "Takes effect once Orvak is installed.");
}

// App names come from desktop entries under XDG_DATA_HOME, which points at the test directory for
// this test and is restored at the end.
TEST_F(SettingsPaneTest, NeverReadRowsRemoveAndAdd) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  fs::create_directories(dir / "data" / "applications");
  auto writeEntry = [](const fs::path& file, const char* name) {
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\n";
  };
  // Only the Vault id gets an entry; com.gone.App has none, so its row shows the raw id.
  writeEntry(dir / "data" / "applications" / "org.example.Vault.desktop", "Secret Vault");
  // The stored list holds a duplicate, and the pane shows a row for each stored entry, below the
  // fixed keyring row.
  prefs->setNeverReadApps({"org.example.Vault", "com.gone.App", "org.example.Vault"});
  auto p = pane();
  EXPECT_EQ(
      labels(*p, "Apps Orvak never reads"),
      (std::vector<QString>{"Password managers and the keyring", "Secret Vault", "com.gone.App", "Secret Vault"}));

  // Removing through one Secret Vault row drops both copies with a single store, which leaves only
  // com.gone.App.
  stores = 0;
  static_cast<look::MarginButton*>(p->row("Secret Vault")->trailing())->click();
  EXPECT_EQ(prefs->neverReadApps(), std::vector<std::string>{"com.gone.App"});
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(labels(*p, "Apps Orvak never reads"),
            (std::vector<QString>{"Password managers and the keyring", "com.gone.App"}));

  // The chooser returns an id already listed and a new one. Only the new id is appended, so
  // nothing repeats and one store happens.
  host.toChoose = {"com.gone.App", "org.example.New"};
  stores = 0;
  p->addAppButton()->click();
  EXPECT_EQ(prefs->neverReadApps(), (std::vector<std::string>{"com.gone.App", "org.example.New"}));
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(labels(*p, "Apps Orvak never reads"),
            (std::vector<QString>{"Password managers and the keyring", "com.gone.App", "org.example.New"}));

  // Puts back the caller's XDG_DATA_HOME, or removes it if it was unset, so later tests see the
  // environment as before.
  if (saved)
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// Permission values are InkLabels in each row's trailing spot. A change reported by the host
// updates them on the same pane.
TEST_F(SettingsPaneTest, PermissionRowsAndSetup) {
  auto value = [](SettingsPane& p, const QString& row) {
    return dynamic_cast<look::InkLabel*>(p.row(row)->trailing());
  };
  host.ax = true;
  host.micAccess = platform::MicAccess::granted;
  auto p = pane();
  EXPECT_EQ(value(*p, "Accessibility")->text(), "On");
  EXPECT_EQ(value(*p, "Microphone")->text(), "On");
  // With both permissions granted there is nothing to set up, so there is no setup button.
  EXPECT_EQ(p->openSetupButton(), nullptr);

  host.ax = false;
  host.micAccess = platform::MicAccess::denied;
  // Reports the change the way the host would; the pane reads ax and mic again.
  host.permissionsChanged();
  EXPECT_EQ(value(*p, "Accessibility")->text(), "Off");
  // A denied Accessibility shows in red pencil, while a denied Microphone stays in ink2.
  EXPECT_EQ(value(*p, "Accessibility")->colour(), look::Margin::redPencil);
  EXPECT_EQ(value(*p, "Microphone")->text(), "Off");
  EXPECT_EQ(value(*p, "Microphone")->colour(), look::Margin::ink2);
  ASSERT_NE(p->openSetupButton(), nullptr);
  p->openSetupButton()->click();
  EXPECT_EQ(host.onboarding, 1);

  host.ax = true;
  host.micAccess = platform::MicAccess::notAsked;
  host.permissionsChanged();
  // notAsked reads "Not asked" and still counts as needing setup, so the button stays.
  EXPECT_EQ(value(*p, "Microphone")->text(), "Not asked");
  EXPECT_NE(p->openSetupButton(), nullptr);
  // Destroying the pane must unobserve, which clears permissionsChanged through the fake.
  p.reset();
  EXPECT_FALSE(host.permissionsChanged) << "the pane stops listening when it goes";
}

// The Advanced page shows the last read's timing and engine, opens the logs from that row, and
// stores the capture switch.
TEST_F(SettingsPaneTest, AdvancedPage) {
  ReadTiming t;
  t.engine = "cartesia";
  t.firstAudioSampleMs = 812.7;
  host.last = t;
  auto p = pane(MainModel::Page::advanced);
  // 812.7 ms shows as 812, so the fraction is dropped rather than rounded up to 813.
  EXPECT_EQ(p->row("Last read")->caption()->text(), "First sound after 812 ms · cartesia");
  static_cast<look::MarginButton*>(p->row("Last read")->trailing())->click();
  EXPECT_EQ(host.logsOpened, 1);
  switchOf(p->row("Save each capture to the logs folder"))->click();
  EXPECT_TRUE(prefs->saveCaptures());
  EXPECT_TRUE(p->row("Save each capture to the logs folder")->caption()->text().contains("Stays in ~/"));
}

}  // namespace
}  // namespace orvak::views::settings
