/*
 * Tests Prefs, the settings store kept over a Defaults file on disk. Each test writes values
 * either through Defaults or as raw JSON, then loads a Prefs over the file and checks what its
 * accessors report. On load, a stored value of the wrong type or out of range falls back to that
 * setting's default, and loading writes nothing back. A setter tells observers first, then stores
 * and writes to disk, then calls onChange. The hotkey is translated between the numbering kept in
 * files and X11 key codes, and setters also reach Privacy's never-read list and the activation
 * policy.
 */
#include "app/prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>

#include "app/hotkey/modifier_tap.h"
#include "core/page/privacy.h"
#include "platform/activation.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using namespace orvak;
using platform::Data;
using platform::Defaults;
using platform::DefaultsValue;
using platform::TextList;
using S = Prefs::Setting;

namespace {

// Turns text into the byte Data kind of stored value, so a test can put JSON in as bytes rather
// than as a string; for pronunciations only bytes decode.
Data bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Each test gets a directory from test::freshDir with defaults.json in it, and a shared Defaults
// `d` over that file. Prefs(d) writes through the same `d`, so a test can look at what a setter
// stored without reloading the file.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = test::freshDir("prefs") / "defaults.json";
    d = std::make_shared<Defaults>(file);
  }
  // Privacy's user never-read list outlives any one Prefs, and loading or setNeverReadApps
  // replaces it. Clearing it here keeps one test's list from showing up in the next.
  void TearDown() override { Privacy::setUserNeverRead({}); }

  // A store holding exactly `key` = `value`, as a file an earlier run left behind.
  std::unique_ptr<Prefs> loadWith(const std::string& key, const DefaultsValue& value) {
    // The value goes in through the fixture's store, but the returned Prefs opens a second
    // Defaults on the same file, so it sees the value only as a later run would read it from disk.
    d->set(key, value);
    return std::make_unique<Prefs>(std::make_shared<Defaults>(file));
  }

  fs::path file;
  std::shared_ptr<Defaults> d;
};

// A Prefs over a store with nothing in it: every accessor gives its default, onChange starts
// empty, and building the Prefs does not create the file.
TEST_F(PrefsTest, FreshStoreGivesEveryDefaultAndWritesNothing) {
  const Prefs p(d);
  EXPECT_EQ(p.hotkeyCode(), platform::kRightShift);
  EXPECT_EQ(p.vendor(), Vendor::inworld);
  EXPECT_EQ(p.inworldVoice(), EngineConfig{}.inworldVoice);
  EXPECT_EQ(p.cartesiaVoice(), EngineConfig{}.cartesiaVoice);
  EXPECT_FALSE(p.inworldVoice().empty());
  EXPECT_EQ(p.onDeviceVoice(), "");
  EXPECT_EQ(p.speed(), 1.0f);
  EXPECT_EQ(p.appearance(), "light");
  EXPECT_EQ(p.historyKeepDays(), 90);
  for (bool on : {p.sound(), p.highlightAsItReads(), p.highlightWords(), p.showInTaskbar(), p.launchAtLogin(),
                  p.studioVoice(), p.rememberListening()}) {
    EXPECT_TRUE(on);
  }
  for (bool off : {p.alwaysOnListening(), p.onboardingDone(), p.saveCaptures(), p.focusMode()}) {
    EXPECT_FALSE(off);
  }
  EXPECT_TRUE(p.neverReadApps().empty());
  EXPECT_TRUE(p.pronunciations().empty());
  EXPECT_FALSE(p.onChange);
  EXPECT_FALSE(fs::exists(file)) << "loading writes nothing";
}

// Each row stores one value under one key and checks what the accessor reads. A value of the wrong
// type, a non-finite, zero or negative speed, or a hotkey number with no key falls back to the
// default; none is coerced.
TEST_F(PrefsTest, StoredValuesToLoadedSettings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* key;
    DefaultsValue stored;
    std::function<void(const Prefs&)> expect;
  };
  // Worked cases: integer 58 reads as Left Alt, but the string "58" and the double 58.0 give Right
  // Shift. Integer 2 is accepted for speed (2.0f), but 30.5 for historyKeepDays is not rounded and
  // gives 90. On-off settings take only real booleans, so integer 1 and the string "true" read as
  // the default. A pronunciations value decodes only from bytes holding a JSON array of objects
  // whose "written" and "spoken" are both strings and whose text is valid UTF-8. The lone \xe9
  // byte fails that last rule.
  const Case cases[] = {
      {"hotkeyCode", std::int64_t{58}, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kLeftAlt); }},
      {"hotkeyCode", std::int64_t{0}, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", std::int64_t{63}, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", std::int64_t{65536 + 58}, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", std::int64_t{-1}, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", std::string("58"), [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", 58.0, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"hotkeyCode", true, [](auto& p) { EXPECT_EQ(p.hotkeyCode(), platform::kRightShift); }},
      {"vendor", std::string("apple"), [](auto& p) { EXPECT_EQ(p.vendor(), Vendor::onDevice); }},
      {"vendor", std::string("cartesia"), [](auto& p) { EXPECT_EQ(p.vendor(), Vendor::cartesia); }},
      {"vendor", std::string("Apple"), [](auto& p) { EXPECT_EQ(p.vendor(), Vendor::inworld); }},
      {"vendor", std::int64_t{2}, [](auto& p) { EXPECT_EQ(p.vendor(), Vendor::inworld); }},
      {"inworldVoice", std::string("Dennis"), [](auto& p) { EXPECT_EQ(p.inworldVoice(), "Dennis"); }},
      {"inworldVoice", std::string(), [](auto& p) { EXPECT_EQ(p.inworldVoice(), ""); }},
      {"cartesiaVoice", false, [](auto& p) { EXPECT_EQ(p.cartesiaVoice(), EngineConfig{}.cartesiaVoice); }},
      {"appleVoice", std::string("en-gb"), [](auto& p) { EXPECT_EQ(p.onDeviceVoice(), "en-gb"); }},
      {"speed", 1.25, [](auto& p) { EXPECT_EQ(p.speed(), 1.25f); }},
      {"speed", std::int64_t{2}, [](auto& p) { EXPECT_EQ(p.speed(), 2.0f); }},
      {"speed", std::string("fast"), [](auto& p) { EXPECT_EQ(p.speed(), 1.0f); }},
      {"speed", nan, [](auto& p) { EXPECT_EQ(p.speed(), 1.0f); }},
      {"speed", 1e300, [](auto& p) { EXPECT_EQ(p.speed(), 1.0f); }},
      {"speed", 0.0, [](auto& p) { EXPECT_EQ(p.speed(), 1.0f); }},
      {"speed", -1.5, [](auto& p) { EXPECT_EQ(p.speed(), 1.0f); }},
      {"sound", std::string("no"), [](auto& p) { EXPECT_TRUE(p.sound()); }},
      {"sound", false, [](auto& p) { EXPECT_FALSE(p.sound()); }},
      {"sound", std::int64_t{0}, [](auto& p) { EXPECT_TRUE(p.sound()); }},
      {"rememberListening", false, [](auto& p) { EXPECT_FALSE(p.rememberListening()); }},
      {"studioVoice", std::string("false"), [](auto& p) { EXPECT_TRUE(p.studioVoice()); }},
      {"alwaysOnListening", true, [](auto& p) { EXPECT_TRUE(p.alwaysOnListening()); }},
      {"alwaysOnListening", std::int64_t{1}, [](auto& p) { EXPECT_FALSE(p.alwaysOnListening()); }},
      {"onboardingDone", std::string("true"), [](auto& p) { EXPECT_FALSE(p.onboardingDone()); }},
      {"focusMode", true, [](auto& p) { EXPECT_TRUE(p.focusMode()); }},
      {"historyKeepDays", std::int64_t{0}, [](auto& p) { EXPECT_EQ(p.historyKeepDays(), 0); }},
      {"historyKeepDays", 30.5, [](auto& p) { EXPECT_EQ(p.historyKeepDays(), 90); }},
      {"historyKeepDays", std::string("30"), [](auto& p) { EXPECT_EQ(p.historyKeepDays(), 90); }},
      {"appearance", std::string("dark"), [](auto& p) { EXPECT_EQ(p.appearance(), "dark"); }},
      {"appearance", true, [](auto& p) { EXPECT_EQ(p.appearance(), "light"); }},
      {"neverReadApps", TextList{"com.a", "com.b"},
       [](auto& p) { EXPECT_EQ(p.neverReadApps(), (TextList{"com.a", "com.b"})); }},
      {"neverReadApps", std::string("com.a"), [](auto& p) { EXPECT_TRUE(p.neverReadApps().empty()); }},
      {"pronunciations", bytes(R"([{"written":"GIF","spoken":"jif"}])"),
       [](auto& p) { EXPECT_EQ(p.pronunciations(), (std::vector<Pronunciation>{{"GIF", "jif"}})); }},
      {"pronunciations", std::string(R"([{"written":"GIF","spoken":"jif"}])"),
       [](auto& p) { EXPECT_TRUE(p.pronunciations().empty()) << "text is not data"; }},
      {"pronunciations", bytes(R"([{"written":"GIF","spoken":1}])"),
       [](auto& p) { EXPECT_TRUE(p.pronunciations().empty()); }},
      {"pronunciations", bytes(R"({"written":"GIF","spoken":"jif"})"),
       [](auto& p) { EXPECT_TRUE(p.pronunciations().empty()); }},
      {"pronunciations", bytes("[{\"written\":\"caf\xe9\",\"spoken\":\"x\"}]"),
       [](auto& p) { EXPECT_TRUE(p.pronunciations().empty()); }},
  };
  // Calling SetUp again for each row gives the row a new file and store, so a key stored by one
  // row cannot carry into the next.
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(std::string(c.key));
    const auto p = loadWith(c.key, c.stored);
    c.expect(*p);
  }
}

// The settings file numbers the keys as the first versions did; the program counts in X11 key
// codes. Both columns are written out: the left is in users' files, the right is the X server's.
TEST(PrefsHotkey, TheStoredNumberingMapsBothWaysOntoX11KeyCodes) {
  // Each pair holds the number kept in settings files on the left and the X11 key code on the
  // right.
  const std::pair<std::int64_t, std::uint16_t> rows[] = {
      {54, 134},  // Right Super
      {55, 133},  // Left Super
      {56, 50},   // Left Shift
      {57, 66},   // Caps Lock
      {58, 64},   // Left Alt
      {59, 37},   // Left Control
      {60, 62},   // Right Shift
      {61, 108},  // Right Alt
      {62, 105},  // Right Control
  };
  // Every row is checked in both directions, so a save followed by a load gives back the same key
  // for all nine.
  for (const auto& [stored, x] : rows) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(Prefs::hotkeyFromStored(stored), x);
    EXPECT_EQ(Prefs::storedHotkey(x), stored);
  }
  // Fn had a number but no X key; 4 was H; the rest never named a key.
  for (std::int64_t stored : {-1, 0, 4, 53, 63, 108, 65535, 65536 + 60}) {
    EXPECT_EQ(Prefs::hotkeyFromStored(stored), std::nullopt) << stored;
  }
  // The reverse lookup also rejects X codes with no row. 60 is a stored number but not an X code,
  // so passing it as a key code must fail.
  for (std::uint16_t x : {platform::kH, platform::kA, std::uint16_t{0}, std::uint16_t{60}}) {
    EXPECT_EQ(Prefs::storedHotkey(x), std::nullopt) << x;
  }
}

// Files as the running versions write them: each choice comes back as the key it named, and a
// choice written now is the number those versions read.
TEST_F(PrefsTest, SettingsFilesKeepTheirHotkeyAcrossVersions) {
  // Every key the hotkey menu offers must have a stored number (the ASSERT), and a file written by
  // hand in Defaults' own layout must load back as that same choice.
  for (const ModifierTap::Choice& choice : ModifierTap::Choice::all()) {
    SCOPED_TRACE(choice.name);
    const auto stored = Prefs::storedHotkey(choice.keyCode);
    ASSERT_TRUE(stored);
    // The temporary ofstream is closed at the end of this statement, so the file is complete
    // before Defaults opens it.
    std::ofstream(file) << "{\n  \"hotkeyCode\": " << *stored << "\n}\n";
    EXPECT_EQ(ModifierTap::Choice::with(Prefs(std::make_shared<Defaults>(file)).hotkeyCode()), choice);
  }
  std::ofstream(file) << R"({"hotkeyCode": 61})";
  Prefs p(std::make_shared<Defaults>(file));
  EXPECT_EQ(ModifierTap::Choice::with(p.hotkeyCode()).name, "Right Alt");
  // The setter turns the X code back into the file's numbering: Right Control is X 105, so 62 is
  // written. The exact text also pins the layout, with a two-space indent and a trailing newline.
  p.setHotkeyCode(platform::kRightControl);
  EXPECT_EQ(test::readFile(file), "{\n  \"hotkeyCode\": 62\n}\n");

  // A key the file cannot number leaves it without one: the default key, as before.
  p.setHotkeyCode(platform::kH);
  // A key with no stored number removes "hotkeyCode" rather than writing something, so the next
  // load falls back to Right Shift.
  EXPECT_FALSE(Defaults(file).contains("hotkeyCode"));
  EXPECT_EQ(Prefs(std::make_shared<Defaults>(file)).hotkeyCode(), platform::kRightShift);
}

// A key code written by a newer version that this one cannot use: the default key, and the stored
// number goes back into the file as it was when another setting changes.
TEST_F(PrefsTest, AKeyCodeThisVersionCannotUseIsTheDefaultKeyAndStaysAsWritten) {
  // The hotkey number is too large for a 64-bit integer. The speed beside it shows the rest of the
  // file still loads.
  std::ofstream(file) << R"({"hotkeyCode": 99999999999999999999, "speed": 1.25})";
  Prefs prefs(std::make_shared<Defaults>(file));
  // The expected key is whatever a Prefs over an empty file reports, so the test does not name the
  // default.
  EXPECT_EQ(prefs.hotkeyCode(), Prefs(std::make_shared<Defaults>(test::freshDir("prefs-empty") / "d.json")).hotkeyCode());
  EXPECT_FLOAT_EQ(prefs.speed(), 1.25f);
  // Changing a different setting rewrites the whole file. The find checks show the oversized
  // number goes back digit for digit, comma included, rather than being dropped or rounded.
  prefs.setSpeed(1.5f);
  std::ifstream in(file);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("\"hotkeyCode\": 99999999999999999999,"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"speed\": 1.5"), std::string::npos) << saved;
}

// Bytes that fail to decode read as an empty list but stay in the store untouched. Only a later
// setPronunciations replaces them.
TEST_F(PrefsTest, UndecodablePronunciationsStayInTheStoreUntilTheNextWrite) {
  const Data broken = bytes("[{\"written\":");
  const auto p = loadWith("pronunciations", broken);
  EXPECT_TRUE(p->pronunciations().empty());
  EXPECT_EQ(p->d->data("pronunciations"), broken);
  p->setPronunciations({{"Dr.", "Doctor"}});
  EXPECT_EQ(Prefs(std::make_shared<Defaults>(file)).pronunciations(),
            (std::vector<Pronunciation>{{"Dr.", "Doctor"}}));
}

// Building a Prefs replaces Privacy's list wholesale: the "stale" entry set beforehand is gone,
// not merged with the loaded one.
TEST_F(PrefsTest, LoadingHandsTheNeverReadListToPrivacy) {
  Privacy::setUserNeverRead({"stale"});
  const auto p = loadWith("neverReadApps", TextList{"com.example.vault"});
  EXPECT_TRUE(Privacy::neverRead("com.example.vault", std::nullopt));
  EXPECT_FALSE(Privacy::neverRead("stale", std::nullopt));
}

// The stored keys are in users' settings files: each is written out here, so a rename in the table
// fails. The scope of each says what a change reaches.
TEST(PrefsTable, EverySettingKeepsItsStoredKeyAndScope) {
  using Scope = settingsTable::Scope;
  // onDeviceVoice and showInTaskbar are kept under keys that differ from their setting names.
  // Three scopes differ from reading: onboardingDone (nextRun), showInTaskbar (taskbar) and
  // neverReadApps (privacy).
  const std::tuple<S, const char*, Scope> rows[] = {
      {S::hotkeyCode, "hotkeyCode", Scope::reading},
      {S::vendor, "vendor", Scope::reading},
      {S::inworldVoice, "inworldVoice", Scope::reading},
      {S::cartesiaVoice, "cartesiaVoice", Scope::reading},
      {S::onDeviceVoice, "appleVoice", Scope::reading},
      {S::speed, "speed", Scope::reading},
      {S::alwaysOnListening, "alwaysOnListening", Scope::reading},
      {S::sound, "sound", Scope::reading},
      {S::onboardingDone, "onboardingDone", Scope::nextRun},
      {S::saveCaptures, "saveCaptures", Scope::reading},
      {S::highlightAsItReads, "highlightAsItReads", Scope::reading},
      {S::highlightWords, "highlightWords", Scope::reading},
      {S::focusMode, "focusMode", Scope::reading},
      {S::showInTaskbar, "showInDock", Scope::taskbar},
      {S::appearance, "appearance", Scope::reading},
      {S::launchAtLogin, "launchAtLogin", Scope::reading},
      {S::rememberListening, "rememberListening", Scope::reading},
      {S::historyKeepDays, "historyKeepDays", Scope::reading},
      {S::studioVoice, "studioVoice", Scope::reading},
      {S::neverReadApps, "neverReadApps", Scope::privacy},
      {S::pronunciations, "pronunciations", Scope::reading},
  };
  // Matching kCount means a setting added to the table without a row here fails at this line.
  ASSERT_EQ(std::size(rows), settingsTable::kCount);
  for (const auto& [setting, key, scope] : rows) {
    EXPECT_EQ(Prefs::key(setting), key);
    EXPECT_EQ(Prefs::scope(setting), scope) << key;
  }
}

// What the workbench prints: every setting once, under its stored key, as loaded.
TEST_F(PrefsTest, TheJsonViewNamesEverySettingByItsStoredKey) {
  // Two values are stored and the rest are left unset, so the view is checked on stored values and
  // on defaults alike.
  d->set("speed", 1.5);
  d->set("showInDock", false);
  const json::Json j = Prefs(d).toJson();
  ASSERT_EQ(j.size(), settingsTable::kCount);
  for (std::size_t i = 0; i < settingsTable::kCount; ++i) {
    // The cast walks every Setting by index from 0 to kCount - 1.
    EXPECT_TRUE(j.contains(std::string(Prefs::key(static_cast<S>(i))))) << i;
  }
  EXPECT_EQ(j["speed"], 1.5);
  EXPECT_EQ(j["showInDock"], false);
  // The view gives the hotkey as the loaded X11 code, not in the file's numbering, even though it
  // sits under the stored key name.
  EXPECT_EQ(j["hotkeyCode"], platform::kRightShift);
  EXPECT_EQ(j["historyKeepDays"], 90);
}

// The settings window's switches go through the handle: each on-or-off setting reads and sets as
// its own setter does; any other setting reads off and is left alone.
TEST_F(PrefsTest, SwitchesSetOnOrOffSettingsByHandleAndNothingElse) {
  Prefs p(d);
  std::vector<S> published;
  // Both the observer list and onChange are recorded, to show that each setFlag reaches each of
  // them once with the handle that was set.
  p.addObserver([&](S s) { published.push_back(s); });
  std::vector<S> changes;
  p.onChange = [&](S s) { changes.push_back(s); };
  p.setFlag(S::highlightWords, false);
  EXPECT_FALSE(p.highlightWords());
  EXPECT_FALSE(p.flag(S::highlightWords));
  // A separate Defaults reading the file shows the flag reached disk.
  EXPECT_EQ(Defaults(file).boolean("highlightWords"), false);
  p.setFlag(S::focusMode, true);
  EXPECT_TRUE(p.flag(S::focusMode));
  EXPECT_EQ(published, (std::vector<S>{S::highlightWords, S::focusMode}));
  EXPECT_EQ(changes, (std::vector<S>{S::highlightWords, S::focusMode})) << "each change names its setting";

  // setFlag on settings that are not on-or-off is ignored. No observer hears of it, the values
  // stay at their defaults, and the store gains no "speed" key.
  p.setFlag(S::speed, true);
  p.setFlag(S::appearance, true);
  EXPECT_FALSE(p.flag(S::speed));
  EXPECT_EQ(p.speed(), 1.0f);
  EXPECT_EQ(p.appearance(), "light");
  EXPECT_EQ(published.size(), 2u) << "no other setting is touched";
  EXPECT_FALSE(d->contains("speed"));
}

// One setter under test: the Setting it changes, a call that sets it, the value the store should
// then hold, and whether onChange is expected.
struct SetterCase {
  S setting;
  std::function<void(Prefs&)> set;
  DefaultsValue stored;
  bool callsOnChange;
};

// onboardingDone and showInTaskbar are the two rows that do not call onChange. The pronunciations
// bytes list "spoken" before "written", so that is the key order the encoder writes. neverReadApps
// keeps its duplicate.
std::vector<SetterCase> setterCases() {
  return {
      {S::hotkeyCode, [](Prefs& p) { p.setHotkeyCode(platform::kLeftAlt); }, std::int64_t{58}, true},
      {S::vendor, [](Prefs& p) { p.setVendor(Vendor::cartesia); }, std::string("cartesia"), true},
      {S::inworldVoice, [](Prefs& p) { p.setInworldVoice("Dennis"); }, std::string("Dennis"), true},
      {S::cartesiaVoice, [](Prefs& p) { p.setCartesiaVoice("v-1"); }, std::string("v-1"), true},
      {S::onDeviceVoice, [](Prefs& p) { p.setOnDeviceVoice("en-us"); }, std::string("en-us"), true},
      {S::speed, [](Prefs& p) { p.setSpeed(1.75f); }, 1.75, true},
      {S::alwaysOnListening, [](Prefs& p) { p.setAlwaysOnListening(true); }, true, true},
      {S::sound, [](Prefs& p) { p.setSound(false); }, false, true},
      {S::onboardingDone, [](Prefs& p) { p.setOnboardingDone(true); }, true, false},
      {S::saveCaptures, [](Prefs& p) { p.setSaveCaptures(true); }, true, true},
      {S::highlightAsItReads, [](Prefs& p) { p.setHighlightAsItReads(false); }, false, true},
      {S::highlightWords, [](Prefs& p) { p.setHighlightWords(false); }, false, true},
      {S::focusMode, [](Prefs& p) { p.setFocusMode(true); }, true, true},
      {S::showInTaskbar, [](Prefs& p) { p.setShowInTaskbar(false); }, false, false},
      {S::appearance, [](Prefs& p) { p.setAppearance("system"); }, std::string("system"), true},
      {S::launchAtLogin, [](Prefs& p) { p.setLaunchAtLogin(false); }, false, true},
      {S::rememberListening, [](Prefs& p) { p.setRememberListening(false); }, false, true},
      {S::historyKeepDays, [](Prefs& p) { p.setHistoryKeepDays(7); }, std::int64_t{7}, true},
      {S::studioVoice, [](Prefs& p) { p.setStudioVoice(false); }, false, true},
      {S::neverReadApps, [](Prefs& p) { p.setNeverReadApps({"Mail", "Mail"}); }, TextList{"Mail", "Mail"}, true},
      {S::pronunciations, [](Prefs& p) { p.setPronunciations({{"a/b", "a or b"}}); },
       bytes(R"([{"spoken":"a or b","written":"a/b"}])"), true},
  };
}

// Every setter must keep the same order: observers run before the store holds the key, and
// onChange runs after.
TEST_F(PrefsTest, SettersPublishThenStoreThenCallOnChange) {
  const auto cases = setterCases();
  ASSERT_EQ(cases.size(), 21u) << "every setting has a row";
  for (const auto& c : cases) {
    // A new store for each row means the key is absent before the set, so checking the store at
    // publish time shows which came first.
    SetUp();
    const std::string key(Prefs::key(c.setting));
    SCOPED_TRACE(key);
    Prefs p(d);
    int published = 0;
    bool storedWhenPublished = true;
    p.addObserver([&](S s) {
      EXPECT_EQ(s, c.setting);
      ++published;
      // Records whether the key was already stored when observers were told. Since the store
      // started empty, false proves publishing came first.
      storedWhenPublished = d->contains(key);
    });
    int changes = 0;
    p.onChange = [&](S changed) {
      ++changes;
      EXPECT_EQ(changed, c.setting) << "the change names the setting that was set";
      EXPECT_EQ(d->object(key), c.stored) << "the store holds the new value before onChange";
    };
    c.set(p);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(storedWhenPublished) << "observers hear of the value before it is stored";
    EXPECT_EQ(changes, c.callsOnChange ? 1 : 0);
    EXPECT_EQ(d->object(key), c.stored);
    // A separate Defaults over the file proves the value was flushed without a reload.
    EXPECT_EQ(Defaults(file).object(key), c.stored) << "written to disk at once";
  }
}

TEST_F(PrefsTest, EverySettingReadsBackAfterARestart) {
  {
    Prefs p(d);
    // Every setter is applied once through one Prefs. The expectations below restate each row's
    // value as it reads back from a new store over the same file.
    for (const auto& c : setterCases()) c.set(p);
  }
  const Prefs back(std::make_shared<Defaults>(file));
  EXPECT_EQ(back.hotkeyCode(), platform::kLeftAlt);
  EXPECT_EQ(back.vendor(), Vendor::cartesia);
  EXPECT_EQ(back.inworldVoice(), "Dennis");
  EXPECT_EQ(back.cartesiaVoice(), "v-1");
  EXPECT_EQ(back.onDeviceVoice(), "en-us");
  EXPECT_EQ(back.speed(), 1.75f);
  EXPECT_TRUE(back.alwaysOnListening());
  EXPECT_FALSE(back.sound());
  EXPECT_TRUE(back.onboardingDone());
  EXPECT_TRUE(back.saveCaptures());
  EXPECT_FALSE(back.highlightAsItReads());
  EXPECT_FALSE(back.highlightWords());
  EXPECT_TRUE(back.focusMode());
  EXPECT_FALSE(back.showInTaskbar());
  EXPECT_EQ(back.appearance(), "system");
  EXPECT_FALSE(back.launchAtLogin());
  EXPECT_FALSE(back.rememberListening());
  EXPECT_EQ(back.historyKeepDays(), 7);
  EXPECT_FALSE(back.studioVoice());
  EXPECT_EQ(back.neverReadApps(), (TextList{"Mail", "Mail"}));
  EXPECT_EQ(back.pronunciations(), (std::vector<Pronunciation>{{"a/b", "a or b"}}));
}

// The list has a repeated written text, an empty pair, quotes and non-ASCII text. The round trip
// must keep all six in order, duplicates included.
TEST_F(PrefsTest, PronunciationsRoundTripInOrderWithAnyText) {
  const std::vector<Pronunciation> list{
      {"GIF", "jif"}, {"Dvořák", "Dvorzhak"}, {"\"quoted\"", "quote"}, {"", ""}, {"GIF", "gif again"},
      {"🎉", "party"}};
  Prefs(d).setPronunciations(list);
  EXPECT_EQ(Prefs(std::make_shared<Defaults>(file)).pronunciations(), list);
  // An empty list is stored as the bytes "[]", not by removing the key.
  Prefs(d).setPronunciations({});
  EXPECT_EQ(Defaults(file).data("pronunciations"), bytes("[]"));
}

// Prefs keeps the list as given, duplicates and all, while Privacy gets a set, so the two "Mail"
// entries become one.
TEST_F(PrefsTest, NeverReadAppsKeepsTheListButPrivacyGetsASet) {
  Prefs p(d);
  p.setNeverReadApps({"Mail", "Mail"});
  EXPECT_EQ(p.neverReadApps().size(), 2u);
  EXPECT_EQ(*Privacy::userNeverRead(), (Privacy::BundleSet{"Mail"}));
  EXPECT_TRUE(Privacy::neverRead("Mail", std::nullopt));
  // An empty list clears Privacy's set too, so "Mail" is no longer blocked.
  p.setNeverReadApps({});
  EXPECT_FALSE(Privacy::neverRead("Mail", std::nullopt));
}

TEST_F(PrefsTest, ShowInTaskbarSetsTheActivationPolicy) {
  std::vector<platform::activation::Policy> applied;
  // The handler is called once at once with the current policy, and then once for each set.
  platform::activation::setHandler([&](platform::activation::Policy p) { applied.push_back(p); });
  Prefs p(d);
  p.setShowInTaskbar(true);
  p.setShowInTaskbar(false);
  // The handler writes to `applied` by reference. Removing it before the vector goes out of scope
  // keeps later policy changes from reaching it.
  platform::activation::setHandler({});
  using platform::activation::Policy;
  ASSERT_EQ(applied.size(), 3u);  // the current policy when installed, then both sets
  EXPECT_EQ(applied[1], Policy::regular);
  EXPECT_EQ(applied[2], Policy::accessory);
  EXPECT_EQ(platform::activation::policy(), Policy::accessory);
}

// An observer may remove itself while it is being called. It hears only the first change, and the
// observer after it still hears both, so removing one during a notice skips no one.
TEST_F(PrefsTest, ObserversMayLeaveWhileBeingTold) {
  Prefs p(d);
  int first = 0;
  int second = 0;
  std::uint64_t firstToken = 0;
  // The lambda reads firstToken by reference when it runs, by which time the assignment has stored
  // the real token.
  firstToken = p.addObserver([&](S) {
    ++first;
    p.removeObserver(firstToken);
  });
  p.addObserver([&](S) { ++second; });
  p.setSound(false);
  p.setSound(true);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

// studioVoice picks between the two model names for the first engine. An empty voice string leaves
// the EngineConfig default in place, though the accessor itself reads the empty string (see the
// stored-values cases). Only non-empty voices replace the defaults.
TEST_F(PrefsTest, EngineConfigRows) {
  struct Row {
    bool studio;
    std::string inworldVoice, cartesiaVoice, onDeviceVoice;
    EngineConfig expected;
  };
  const EngineConfig base;
  auto with = [&](auto edit) {
    EngineConfig c = base;
    edit(c);
    return c;
  };
  const Row rows[] = {
      {true, "", "", "", with([](EngineConfig& c) { c.inworldModel = "inworld-tts-2"; })},
      {false, "", "", "", with([](EngineConfig& c) { c.inworldModel = "inworld-tts-2-flash"; })},
      {true, "Dennis", "9c1f-custom", "en-gb", with([](EngineConfig& c) {
         c.inworldModel = "inworld-tts-2";
         c.inworldVoice = "Dennis";
         c.cartesiaVoice = "9c1f-custom";
         c.onDeviceVoice = "en-gb";
       })},
  };
  for (const auto& r : rows) {
    // A new store for each row keeps the voices set by one row out of the next.
    SetUp();
    Prefs p(d);
    p.setStudioVoice(r.studio);
    p.setInworldVoice(r.inworldVoice);
    p.setCartesiaVoice(r.cartesiaVoice);
    p.setOnDeviceVoice(r.onDeviceVoice);
    const EngineConfig c = p.engineConfig();
    EXPECT_EQ(c, r.expected);
    // The second engine's model and version do not come from any setting, so every row gets the
    // same values.
    EXPECT_EQ(c.cartesiaModel, "sonic-3.6");
    EXPECT_EQ(c.cartesiaVersion, "2026-08-14");
  }
}

}  // namespace
