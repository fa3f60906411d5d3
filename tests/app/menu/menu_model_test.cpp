// The status menu's rows for the states it is opened in, compared as indented text.
#include "app/menu/menu_model.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvak;

namespace {

// Granted, idle, signed keys for Inworld, library open and empty, voice commands running.
menu::Snapshot idle() {
  menu::Snapshot s;
  s.accessibility = true;
  s.mic = platform::MicAccess::granted;
  s.voiceStatus = "on";
  s.inworldKey = true;
  s.notesOpen = true;
  return s;
}

// Builds on idle() with a player and a published state at sentence 3 of 12, and derives the
// header's reading from the same state, so the title, app and counts in the expected header text
// all come from here.
menu::Snapshot reading(bool paused = false) {
  menu::Snapshot s = idle();
  s.player = true;
  PlayerState st;
  st.label = "Natural";
  st.sentence = 3;
  st.total = 12;
  st.paused = paused;
  s.state = st;
  // Both the state and the reading are set here, and a test clears both to model a read that has
  // not yet published a state.
  s.reading = menu::readingNow("Rivers of the North", "Firefox", st);
  return s;
}

// Renders the built rows as the expected strings show them: submenu children indented two spaces,
// "---" for separators, icons in braces, "(disabled)" for rows that cannot be picked and "✓ " for
// checked entries.
std::string rows(const menu::Snapshot& s) { return menu::describe(menu::build(s)); }

// The lines of `text` from the one starting with `first`, `n` of them.
std::string lines(const std::string& text, const std::string& first, int n) {
  // Takes the first match anywhere in the text, not only at a line start, so callers pass keys
  // like "Voice {" or "✓ Listen" that can match only the intended row; "Voice" alone would also
  // match "Voice commands…".
  auto at = text.find(first);
  // A missing line gives a marker string rather than a throw, so the EXPECT_EQ fails and prints
  // which line was looked for.
  if (at == std::string::npos) return "<no line " + first + ">";
  auto end = at;
  // Each pass finds the next newline after the current one; if the text runs out first, end
  // becomes npos and the rest of the text is returned.
  for (int i = 0; i < n && end != std::string::npos; ++i) end = text.find('\n', end + 1);
  // The +1 keeps the nth newline: for "A\nB\nC\n" with first "B" and n 1, at is 2, end is 3, and
  // the result is "B\n".
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

}  // namespace

// The idle menu is checked whole and in order; while reading, the header carries the title and
// read details, the transport rows follow it, and Read Front Window is gone.
TEST(MenuModelTest, IdleAndReadingMenusInOrder) {
  EXPECT_EQ(rows(idle()),
            "[header] Orvak | ⇧⇧ Double-tap Right Shift in any app to read it\n"
            "---\n"
            "Read Front Window {document-plain}\n"
            "---\n"
            "Voice {waveform}\n"
            "  ✓ Natural\n"
            "  On-device\n"
            "Speed  1× {speed}\n"
            "  0.8×\n  ✓ 1×\n  1.25×\n  1.5×\n  1.75×\n  2×\n"
            "Listen Without Holding the Key {ear}\n"
            "---\n"
            "Library… {highlighter}\n"
            "Ask Your Library… {ask}\n"
            "---\n"
            "Settings… {settings}\n"
            "Setup & Permissions… {setup-check}\n"
            "Send Feedback… {speech-bubble}\n"
            "---\n"
            "Quit Orvak\n");
  EXPECT_EQ(lines(rows(reading()), "[header]", 9),
            "[header] Rivers of the North | Firefox · Natural · sentence 3 of 12\n"
            "---\n"
            "Pause {pause}\n"
            "Skip Ahead {forward}\n"
            "Go Back {backward}\n"
            "Stop {stop}\n"
            "Highlight This Sentence {highlighter}\n"
            "Save a Note… {pencil}\n"
            "---\n");
  EXPECT_EQ(rows(reading()).find("Read Front Window"), std::string::npos);
}

// Without accessibility the grant row comes straight after the header, before the transport rows,
// and the idle header hint asks for accessibility instead of naming the key.
TEST(MenuModelTest, MissingAccessibilityComesFirstAndBadgesTheIcon) {
  menu::Snapshot s = reading();
  s.accessibility = false;
  EXPECT_EQ(lines(rows(s), "[header]", 5),
            "[header] Rivers of the North | Firefox · Natural · sentence 3 of 12\n"
            "---\n"
            "Grant Accessibility… {unlock}\n"
            "---\n"
            "Pause {pause}\n");
  menu::Snapshot idleNoAccess = idle();
  idleNoAccess.accessibility = false;
  EXPECT_EQ(lines(rows(idleNoAccess), "[header]", 1), "[header] Orvak | ⇧⇧ Grant Accessibility to start reading\n");
  // The iconLook cases show that false as the first argument gives needsSetup even with true as
  // the second; with true first, the second picks reading over idle, and only the idle tool tip
  // names the key, here Right Alt.
  EXPECT_EQ(menu::iconLook(false, true, platform::kRightShift),
            (menu::IconLook{menu::Icon::needsSetup, "Orvak needs desktop accessibility to read windows", "Orvak needs setup"}));
  EXPECT_EQ(menu::iconLook(true, true, platform::kRightShift), (menu::IconLook{menu::Icon::reading, "Orvak — reading", "Orvak"}));
  EXPECT_EQ(menu::iconLook(true, false, platform::kRightAlt),
            (menu::IconLook{menu::Icon::idle, "Orvak — Right Alt double-tap to read the front window", "Orvak"}));
}

// Paused swaps Pause for Resume; with no published state the menu still shows Pause, and the
// header falls back to the idle hint.
TEST(MenuModelTest, PauseOrResumeFollowsThePublishedState) {
  EXPECT_EQ(lines(rows(reading(true)), "Resume", 1), "Resume {play}\n");
  menu::Snapshot unpublished = reading();
  unpublished.state.reset();
  unpublished.reading.reset();
  const std::string text = rows(unpublished);
  EXPECT_EQ(lines(text, "Pause", 1), "Pause {pause}\n");
  EXPECT_EQ(lines(text, "[header]", 1), "[header] Orvak | ⇧⇧ Double-tap Right Shift in any app to read it\n")
      << "no read to show before its first state";
}

// With no Inworld key and the on-device vendor chosen, Natural is marked not set up and On-device
// is checked; the developer flag adds engine names and the Cartesia alternate as a third entry.
TEST(MenuModelTest, VoicesWithAndWithoutTheDeveloperFlagAndKeys) {
  menu::Snapshot s = idle();
  s.inworldKey = false;
  s.vendor = Vendor::onDevice;
  EXPECT_EQ(lines(rows(s), "Voice {", 3), "Voice {waveform}\n  Natural — not set up\n  ✓ On-device\n");
  s.developer = true;
  s.cartesiaKey = true;
  EXPECT_EQ(lines(rows(s), "Voice {", 4),
            "Voice {waveform}\n"
            "  Natural · Inworld TTS-2 Flash — no key\n"
            "  Natural (alternate) · Cartesia Sonic\n"
            "  ✓ On-device · espeak-ng (offline)\n");
  const auto built = menu::build(s);
  // The lookup is by bare title: the "{waveform}" suffix belongs only to the rendered text, not to
  // Row::title.
  const auto voice = std::find_if(built.begin(), built.end(), [](const menu::Row& r) { return r.title == "Voice"; });
  ASSERT_NE(voice, built.end());
  for (const menu::Row& r : voice->children) {
    // Even the Inworld entry marked "no key" must stay enabled and pick the vendor.
    EXPECT_TRUE(r.enabled) << r.title << ": a vendor without a key stays selectable";
    EXPECT_EQ(r.action, menu::Action::pickVendor);
  }
  // Indices 0 and 2 follow the developer listing above: Inworld first, on-device third.
  EXPECT_EQ(voice->children[0].value, "inworld");
  EXPECT_EQ(voice->children[2].value, std::string(rawValue(Vendor::onDevice)));
}

// The chosen rate shows in the Speed row's own title and checks its ladder entry; a rate off the
// ladder, like 1.3, checks nothing in those seven lines.
TEST(MenuModelTest, TheSpeedRowAndItsCheckedEntry) {
  menu::Snapshot s = idle();
  s.speed = 1.25f;
  EXPECT_EQ(lines(rows(s), "Speed", 7),
            "Speed  1.25× {speed}\n  0.8×\n  1×\n  ✓ 1.25×\n  1.5×\n  1.75×\n  2×\n");
  s.speed = 1.3f;  // off the ladder: nothing checked
  EXPECT_EQ(lines(rows(s), "Speed", 7).find("✓"), std::string::npos);
}

// Each case sets always-on listening, so the row reads "✓ Listen…", and the row after it says why
// voice commands are not running; when the mic is not asked or is denied the message ignores the
// status, and only a granted mic with status "on" is followed by the separator.
TEST(MenuModelTest, MicrophoneRows) {
  struct Case {
    platform::MicAccess mic;
    const char* status;
    const char* row;  // the row after "Listen Without Holding the Key", or "---" for none
  };
  const Case cases[] = {
      {platform::MicAccess::notAsked, "off", "Voice commands need the microphone (disabled)"},
      {platform::MicAccess::denied, "on", "Voice commands need the microphone (disabled)"},
      {platform::MicAccess::granted, "starting…", "Voice commands: starting… (disabled)"},
      {platform::MicAccess::granted, "no microphone found", "Voice commands: no microphone found (disabled)"},
      {platform::MicAccess::granted, "on", "---"},
  };
  for (const auto& c : cases) {
    menu::Snapshot s = idle();
    s.mic = c.mic;
    s.voiceStatus = c.status;
    s.alwaysOnListening = true;
    EXPECT_EQ(lines(rows(s), "✓ Listen", 2), "✓ Listen Without Holding the Key {ear}\n" + std::string(c.row) + "\n")
        << c.status;
  }
}

// With no recent entries there is no Recent row; with entries, the second one, with true and a
// note, shows that note with a pencil, while the others show their quote in curly quotes with a
// highlighter.
TEST(MenuModelTest, RecentItemsTheResearchFileAndTheLastError) {
  menu::Snapshot s = idle();
  EXPECT_EQ(rows(s).find("Recent"), std::string::npos) << "an empty library has no Recent";
  const std::string longQuote(69, 'a');  // 69 + the opening quote: the closing one is cut off
  s.recent = {{false, longQuote, std::nullopt, "https://example.org/a", "Example"},
              {true, "quoted", std::string("my note"), "https://example.org/b", "B"},
              {false, "short", std::nullopt, "k", ""}};
  // "short" keeps both quotes, while the 69-character quote keeps only its opening one.
  EXPECT_EQ(lines(rows(s), "Recent", 4),
            "Recent {clock}\n  “" + longQuote + " {highlighter}\n  my note {pencil}\n  “short” {highlighter}\n");
  const auto built = menu::build(s);
  const auto recent = std::find_if(built.begin(), built.end(), [](const menu::Row& r) { return r.title == "Recent"; });
  ASSERT_NE(recent, built.end());
  // A recent row carries the entry's fourth field as its value and its fifth as its tool tip, and
  // opens the notes on it.
  EXPECT_EQ(recent->children[0].value, "https://example.org/a");
  EXPECT_EQ(recent->children[0].toolTip, "Example");
  EXPECT_EQ(recent->children[0].action, menu::Action::openNotes);

  // With notesOpen false and a last error set, the file row and a disabled "Last:" row sit between
  // Ask Your Library and the next separator.
  s.notesOpen = false;
  s.lastError = "Couldn't reach the voice";
  EXPECT_EQ(lines(rows(s), "Ask Your Library", 4),
            "Ask Your Library… {ask}\n"
            "Open Highlights & Notes File {document}\n"
            "Last: Couldn't reach the voice (disabled)\n"
            "---\n");
  // The developer flag adds Open Logs Folder directly after Send Feedback.
  s.developer = true;
  EXPECT_EQ(lines(rows(s), "Send Feedback", 2), "Send Feedback… {speech-bubble}\nOpen Logs Folder {folder}\n");
}

// Left and right Alt, and left and right Control, share a glyph but not a name; an unknown code
// such as 99 gets Right Shift's name and glyph together.
TEST(MenuModelTest, TheKeysNameAndGlyphNameTheSameKey) {
  struct Case {
    std::uint16_t code;
    const char* name;
    const char* glyph;
  };
  const Case cases[] = {
      {platform::kRightShift, "Right Shift", "⇧"},       {platform::kRightAlt, "Right Alt", "Alt"},
      {platform::kLeftAlt, "Left Alt", "Alt"},           {platform::kRightSuper, "Right Super", "❖"},
      {platform::kRightControl, "Right Control", "Ctrl"}, {platform::kLeftControl, "Left Control", "Ctrl"},
      {99, "Right Shift", "⇧"},  // unknown: the default key, name and glyph alike
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu::keyName(c.code), c.name) << c.code;
    EXPECT_EQ(menu::keyGlyph(c.code), c.glyph) << c.code;
  }
}

TEST(MenuModelTest, TheReadInTheHeader) {
  PlayerState st;
  st.label = "Natural";
  st.sentence = 2;
  st.total = 8;
  struct Case {
    const char* app;
    const char* label;
    bool paused;
    int total;
    const char* detail;
    double progress;
  };
  const Case cases[] = {
      {"Firefox", "Natural", false, 8, "Firefox · Natural · sentence 2 of 8", 0.25},
      {"Rivers", "Natural", false, 8, "Natural · sentence 2 of 8", 0.25},  // the app is the title
      {"Rivers", "", false, 8, "sentence 2 of 8", 0.25},
      {"Firefox", "On-device", true, 8, "Firefox · On-device · paused", 0.25},
      {"Firefox", "Natural", false, 0, "Firefox · Natural · sentence 2 of 0", 0},
  };
  for (const auto& c : cases) {
    st.label = c.label;
    st.paused = c.paused;
    st.total = c.total;
    // Only reading is set on a default Header, so detail() and progress() come from the readingNow
    // result alone.
    menu::Header h;
    h.reading = menu::readingNow("Rivers", c.app, st);
    EXPECT_EQ(h.detail(), c.detail);
    EXPECT_DOUBLE_EQ(h.progress(), c.progress) << c.detail;
  }
}
