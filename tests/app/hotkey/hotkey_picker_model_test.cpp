// The key chooser's logic over real settings (a temporary defaults file) and a test that records
// what it was asked.
#include "app/hotkey/hotkey_picker_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/hotkey/hotkey_tester.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_workspace.h"
#include "tests/support/temp_home.h"

namespace {

using namespace orvak;
using Choice = ModifierTap::Choice;
using Kind = HotkeyTest::State::Kind;
using PickerRow = HotkeyPickerModel::Row;

// Records each arming with the key stored at that moment.
class FakeTest : public HotkeyTest {
 public:
  // The fake holds the Prefs by reference so arm() can read the key stored at the very moment of
  // arming; the Prefs must outlive it.
  explicit FakeTest(Prefs& prefs) : prefs_(prefs) {}
  const State& state() const override { return state_; }
  // Each arming appends the stored key, moves to waiting and notifies. A test can then tell
  // whether the model stored the key before arming, and observers of the state see the change.
  void arm() override {
    armedWithKey.push_back(prefs_.hotkeyCode());
    state_ = {Kind::waiting, {}};
    notifyObservers();
  }
  // Disarming is only counted; the state is left as it was.
  void disarm() override { ++disarms; }
  // Pushes any state to observers, as a real tester would on reaching a result.
  void show(State s) {
    state_ = std::move(s);
    notifyObservers();
  }
  // Gives back whatever the test put in `chord`, which stays nullopt until a test sets it.
  std::optional<std::string> chordNote() const override { return chord; }
  std::optional<std::string> chord;
  std::vector<std::uint16_t> armedWithKey;
  int disarms = 0;

 private:
  Prefs& prefs_;
  State state_;
};

// Members are built top-down, and each one takes a reference to those before it: defaults, prefs,
// the fake test, then the model. Reordering them would hand out references to objects not yet
// built.
struct PickerModelFixture {
  std::shared_ptr<platform::Defaults> defaults =
      std::make_shared<platform::Defaults>(test::freshDir("picker") / "defaults.json");
  Prefs prefs{defaults};
  FakeTest test{prefs};
  HotkeyPickerModel model{prefs, test};
  std::vector<std::uint16_t> stores;  // the key each hotkey store wrote to the defaults file
  int changes = 0;

  // The observer records only hotkeyCode stores, with the value read back after the store.
  // onChange counts every setting change.
  PickerModelFixture() {
    prefs.addObserver([this](Prefs::Setting s) {
      if (s == Prefs::Setting::hotkeyCode) stores.push_back(prefs.hotkeyCode());
    });
    prefs.onChange = [this](Prefs::Setting) { ++changes; };
  }
  // A second Defaults on the same file reads what was written there, not what the shared instance
  // holds in memory.
  std::optional<std::int64_t> onDisk() const { return platform::Defaults(defaults->file()).integer("hotkeyCode"); }
};

TEST(HotkeyPickerModel, SelectingStoresTheKeyThenArmsEveryTimeAndTheTestButtonsOnlyArm) {
  PickerModelFixture f;
  // The fake's arm() reads prefs when called, so armedWithKey holding kRightAlt shows the store
  // came first.
  f.model.select(platform::kRightAlt);
  EXPECT_EQ(f.stores, (std::vector<std::uint16_t>{platform::kRightAlt}));
  EXPECT_EQ(f.onDisk(), 61) << "the file keeps the numbering earlier versions read";
  EXPECT_EQ(f.changes, 1) << "the controller hears of the new key";
  EXPECT_EQ(f.test.armedWithKey, (std::vector<std::uint16_t>{platform::kRightAlt})) << "armed after the key was stored";
  // Index 1, because kRightAlt is the second entry of Choice::all().
  EXPECT_EQ(f.model.selectedIndex(), 1u);

  // Choosing the key that is already chosen, after a finished test, still stores it, counts a
  // change, re-arms and returns the state to waiting.
  f.test.show({Kind::ok, {}});
  f.model.select(platform::kRightAlt);  // the key already chosen
  EXPECT_EQ(f.stores, (std::vector<std::uint16_t>{platform::kRightAlt, platform::kRightAlt})) << "stored again with the same value";
  EXPECT_EQ(f.changes, 2);
  EXPECT_EQ(f.test.armedWithKey, (std::vector<std::uint16_t>{platform::kRightAlt, platform::kRightAlt}));
  EXPECT_EQ(f.test.state().kind, Kind::waiting);

  f.test.show({Kind::clash, {"Alpha"}});
  // test() after a clash arms once more (3 armings) but stores nothing and never disarms.
  f.model.test();  // "Again"
  EXPECT_EQ(f.stores.size(), 2u) << "the test buttons leave the key alone";
  EXPECT_EQ(f.changes, 2);
  EXPECT_EQ(f.test.armedWithKey.size(), 3u);
  EXPECT_EQ(f.test.disarms, 0);
}

TEST(HotkeyPickerModel, SelectingArmsTheRealTesterAfresh) {
  dispatch::VirtualTime vt;
  auto desktop = sim::SimDesktop::fromJson(
      json::parse(
          R"({"applications": [{"ref": "a", "pid": 10, "name": "Alpha", "windows": [{"frame": [0, 0, 400, 300]}]}]})"),
      "picker");
  auto tester = HotkeyTester::make(std::make_shared<sim::SimWorkspace>(desktop));
  Prefs prefs(std::make_shared<platform::Defaults>(test::freshDir("picker") / "defaults.json"));
  HotkeyPickerModel model(prefs, *tester);

  // The real tester is left with a recorded first press at 12.5 and then disarmed. select() must
  // arm it again and forget that press.
  tester->arm();
  tester->firstPress(12.5);
  ASSERT_EQ(tester->firstPressAt(), 12.5);
  tester->disarm();
  ASSERT_FALSE(tester->detector().isArmed());

  model.select(platform::kRightSuper);
  EXPECT_EQ(prefs.hotkeyCode(), platform::kRightSuper);
  EXPECT_TRUE(tester->detector().isArmed());
  EXPECT_EQ(tester->firstPressAt(), std::nullopt);
  EXPECT_EQ(tester->state().kind, Kind::waiting);
  // Disarmed at the end so nothing stays armed past the test.
  tester->disarm();
}

TEST(HotkeyPickerModel, TextsOfEveryChoice) {
  struct Case {
    std::uint16_t code;
    const char* menu;
    const char* title;
    const char* caption;
  };
  const std::vector<Case> cases{
      {platform::kRightShift, "Right Shift double-tap", "Right Shift, twice", "Free on most keyboards"},
      {platform::kRightAlt, "Right Alt double-tap \u2014 AltGr on many layouts", "Right Alt, twice", "AltGr on many layouts"},
      {platform::kRightSuper, "Right Super double-tap \u2014 Can open the overview", "Right Super, twice", "Can open the overview"},
      {platform::kRightControl, "Right Control double-tap \u2014 Not on every laptop", "Right Control, twice", "Not on every laptop"},
      {platform::kLeftControl, "Left Control double-tap \u2014 Can locate the pointer", "Left Control, twice", "Can locate the pointer"},
      {platform::kLeftAlt, "Left Alt double-tap \u2014 Can open app menus", "Left Alt, twice", "Can open app menus"},
  };
  // Guards the index loop below, which walks the cases and Choice::all() side by side.
  ASSERT_EQ(Choice::all().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const Choice& choice = Choice::all()[i];
    SCOPED_TRACE(choice.name);
    EXPECT_EQ(choice.keyCode, c.code) << "the order both modes show";
    // Every menu text except Right Shift's joins the name with " double-tap", a dash and the
    // caption. Right Shift's menu text has no caption, although its card does.
    EXPECT_EQ(HotkeyPickerModel::menuText(choice), c.menu);
    EXPECT_EQ(HotkeyPickerModel::cardTitle(choice), c.title);
    EXPECT_EQ(HotkeyPickerModel::cardCaption(choice), c.caption);
  }
}

// The first character is taken whole. A base letter with its combining accent stays together, ß
// becomes two letters, the digraph maps to the expected upper-case code point, and an empty
// caption stays empty.
TEST(HotkeyPickerModel, CaptionUpperCasesItsFirstCharacterWhole) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"some apps use it", "Some apps use it"},
      {"e\u0301clair keys", "E\u0301clair keys"},  // a decomposed é stays one character
      {"\u00dfharp", "SSharp"},                    // ß upper-cases to two letters
      {"\u01c6 digraph", "\u01c4 digraph"},
      {"", ""},
  };
  for (const auto& [clash, caption] : cases) {
    // The choice is built from a key code, a name and the text cardCaption capitalises; only that
    // text matters here.
    EXPECT_EQ(HotkeyPickerModel::cardCaption({platform::kRightControl, "Key", clash}), caption) << clash;
  }
}

// Super and Shift give one glyph each for both sides, and Alt gives "Alt". Every other code,
// including Caps Lock, a letter and 0, falls back to "Ctrl".
TEST(HotkeyPickerModel, GlyphOfEveryKeyCode) {
  const std::vector<std::pair<std::uint16_t, const char*>> cases{
      {platform::kRightSuper, "\u2756"}, {platform::kLeftSuper, "\u2756"}, {platform::kLeftShift, "\u21E7"}, {platform::kCapsLock, "Ctrl"}, {platform::kLeftAlt, "Alt"}, {platform::kLeftControl, "Ctrl"},
      {platform::kRightShift, "\u21E7"}, {platform::kRightAlt, "Alt"},    {platform::kRightControl, "Ctrl"},   {platform::kH, "Ctrl"}, {0, "Ctrl"},
  };
  for (const auto& [code, glyph] : cases) EXPECT_EQ(HotkeyPickerModel::glyph(code), glyph) << code;
}

TEST(HotkeyPickerModel, TestRowByState) {
  PickerModelFixture f;
  // With Left Alt stored, the waiting row names "Left Alt" and shows the "Alt" glyph.
  f.prefs.setHotkeyCode(platform::kLeftAlt);
  struct Case {
    HotkeyTest::State state;
    PickerRow row;
  };
  // Each row is made of the kind, a glyph (only while waiting), the text and a button title. The
  // button reads "Test It" when idle and "Again" after a result, with none while waiting or
  // checking. Clashing apps are joined with ", ".
  const std::vector<Case> cases{
      {{Kind::idle, {}}, {Kind::idle, std::nullopt, "", "Test It"}},
      {{Kind::waiting, {}}, {Kind::waiting, "Alt", "Now double-tap Left Alt\u2026", std::nullopt}},
      {{Kind::checking, {}},
       {Kind::checking, std::nullopt, "Checking whether another app reacted\u2026", std::nullopt}},
      {{Kind::ok, {}}, {Kind::ok, std::nullopt, "It works, and nothing else reacted.", "Again"}},
      {{Kind::clash, {"Alpha", "Beta"}},
       {Kind::clash, std::nullopt,
        "Orvak got it, but Alpha, Beta reacted too. Pick another key or change that app's shortcut.", "Again"}},
      {{Kind::clash, {"Zed"}},
       {Kind::clash, std::nullopt, "Orvak got it, but Zed reacted too. Pick another key or change that app's shortcut.",
        "Again"}},
  };
  for (const auto& c : cases) {
    f.test.show(c.state);
    EXPECT_EQ(f.model.row(), c.row) << c.row.text;
  }
}

TEST(HotkeyPickerModel, WhereTheKeyCannotBeWatchedAChoiceIsStoredAndNothingWaitsForIt) {
  PickerModelFixture f;
  // With KeyReach::nowhere the key cannot be watched: select() only stores, and test() does
  // nothing.
  HotkeyPickerModel unwatched{f.prefs, f.test, platform::KeyReach::nowhere};
  unwatched.select(platform::kRightAlt);
  unwatched.test();
  EXPECT_EQ(f.stores, (std::vector<std::uint16_t>{platform::kRightAlt}));
  EXPECT_TRUE(f.test.armedWithKey.empty()) << "a test here would wait for a tap that never comes";
  // Even a waiting state pushed from outside shows the fixed unwatched row as idle.
  for (const auto& state : {HotkeyTest::State{Kind::idle, {}}, HotkeyTest::State{Kind::waiting, {}}}) {
    f.test.show(state);
    EXPECT_EQ(unwatched.row(), (PickerRow{Kind::idle, std::nullopt, HotkeyPickerModel::kUnwatchedRow, std::nullopt}));
  }
}

TEST(HotkeyPickerModel, OnWaylandTheTestRunsAndANoteSaysWhichWindowsPassTheKeyOn) {
  PickerModelFixture f;
  // With someWindows the test still arms, and note() explains which windows pass the key on.
  HotkeyPickerModel wayland{f.prefs, f.test, platform::KeyReach::someWindows};
  wayland.select(platform::kRightAlt);
  EXPECT_EQ(f.test.armedWithKey.size(), 1u) << "Orvak's own window is an X11 one: the test tap is heard";
  ASSERT_TRUE(wayland.note());
  EXPECT_NE(wayland.note()->find("orvak --read"), std::string::npos);
  // What the desktop answered about the chord follows, once it answered.
  f.test.chord = "It was declined in the desktop's dialog.";
  ASSERT_TRUE(wayland.note());
  // Once chordNote() answers, its text follows the note's closing quote after ". ".
  EXPECT_NE(wayland.note()->find("orvak --read\u201D. It was declined in the desktop's dialog."), std::string::npos)
      << *wayland.note();
  // The fixture's default model, which has no reach argument, gives no note, and neither does
  // nowhere, whose row carries the message.
  EXPECT_FALSE(f.model.note()) << "an X11 session hears every window";
  EXPECT_FALSE((HotkeyPickerModel{f.prefs, f.test, platform::KeyReach::nowhere}.note())) << "the row says it there";
}

TEST(HotkeyPickerModel, AnUnknownStoredKeySelectsNothingAndIsNamedAsRightShift) {
  PickerModelFixture f;
  // Left Shift is not among the choices, so nothing is selected and current() falls back to the
  // first choice, Right Shift, whose name and glyph the row uses.
  f.prefs.setHotkeyCode(platform::kLeftShift);
  EXPECT_EQ(f.model.selectedIndex(), std::nullopt);
  EXPECT_EQ(f.model.current().keyCode, platform::kRightShift);
  f.test.show({Kind::waiting, {}});
  const PickerRow row = f.model.row();
  EXPECT_EQ(row.glyph, "\u21E7");
  EXPECT_EQ(row.text, "Now double-tap Right Shift\u2026");
}

}  // namespace
