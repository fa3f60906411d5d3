/*
 * Builds the status menu as plain data from a `Snapshot` taken when the menu opens, with no UI
 * calls. Small helpers make individual rows, and the vendor, speed and recent helpers build
 * submenu contents. `build` assembles the header and the sections in a fixed order, separated by
 * separators, and includes a row only when its snapshot condition holds. `describe` renders rows
 * as indented text, and `iconLook` picks the tray icon with its tool tip from three inputs.
 */
#include "app/menu/menu_model.h"

#include "app/hotkey/modifier_tap.h"
#include "app/menu/status_menu.h"
#include "app/prefs.h"
#include "core/text/text.h"

namespace orvak::menu {

namespace {

// Recent titles are cut by `text::graphemePrefix` to at most this many, so long quotes keep the
// menu narrow.
constexpr int kRecentTitleLength = 70;

Row ofKind(Row::Kind kind) {
  Row r;
  r.kind = kind;
  return r;
}

Row separator() { return ofKind(Row::Kind::separator); }

Row item(std::string title, std::string symbol, Action action, std::string value = {}) {
  Row r;
  r.title = std::move(title);
  r.symbol = std::move(symbol);
  r.action = action;
  r.value = std::move(value);
  return r;
}

Row disabled(std::string title) {
  Row r;
  r.title = std::move(title);
  r.enabled = false;
  return r;
}

Row submenu(std::string title, std::string symbol, std::vector<Row> children) {
  Row r;
  r.kind = Row::Kind::submenu;
  r.title = std::move(title);
  r.symbol = std::move(symbol);
  r.children = std::move(children);
  return r;
}

// On-device voices need no key. The `return false` after the switch covers a value outside the
// listed enumerators.
bool hasKey(const Snapshot& s, Vendor v) {
  switch (v) {
    case Vendor::inworld:
      return s.inworldKey;
    case Vendor::cartesia:
      return s.cartesiaKey;
    case Vendor::onDevice:
      return true;
  }
  return false;
}

// Title example: for a developer with no key it reads "Name · label — no key", and for anyone else
// "Name — not set up". The row value is the vendor's raw name, which `perform` turns back with
// `vendorFromRaw`.
std::vector<Row> voices(const Snapshot& s) {
  std::vector<Row> rows;
  for (const Vendor v : offeredVendors(s.developer)) {
    std::string title(displayName(v));
    if (s.developer) title += " · " + std::string(label(v));
    if (!hasKey(s, v)) title += s.developer ? " — no key" : " — not set up";
    Row r = item(std::move(title), {}, Action::pickVendor, std::string(rawValue(v)));
    r.checked = v == s.vendor;
    rows.push_back(std::move(r));
  }
  return rows;
}

// The value is `std::to_string(v)`, for example "1.250000", which `perform` parses with `strtof`.
// The check uses exact float equality, so a saved speed that is not in `Prefs::speeds` checks no
// row.
std::vector<Row> speeds(const Snapshot& s) {
  std::vector<Row> rows;
  for (const float v : Prefs::speeds) {
    Row r = item(StatusMenu::speed(v), {}, Action::pickSpeed, std::to_string(v));
    r.checked = v == s.speed;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<Row> recent(const Snapshot& s) {
  std::vector<Row> rows;
  for (const auto& it : s.recent) {
    // A note shows its note text, empty when it has none. A highlight shows its quote between
    // curly quotes. The row carries `docKey` for `openNotes`.
    const std::string text = it.isNote ? it.note.value_or("") : "“" + it.quote + "”";
    Row r = item(std::string(text::graphemePrefix(text, kRecentTitleLength)), it.isNote ? "pencil" : "highlighter",
                 Action::openNotes, it.docKey);
    r.toolTip = it.toolTip;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

// Joins `appName` and `state.label` with " · ", skipping any part that is empty or equal to the
// title. For example, title "Doc", app "Reader" and label "Calm" give "Reader · Calm". If the app
// name equals the title, only the label is kept.
ReadingNow readingNow(const std::string& title, const std::string& appName, const PlayerState& state) {
  ReadingNow r;
  r.title = title;
  for (const std::string* part : {&appName, &state.label}) {
    if (part->empty() || *part == title) continue;
    if (!r.source.empty()) r.source += " · ";
    r.source += *part;
  }
  r.sentence = state.sentence;
  r.total = state.total;
  r.paused = state.paused;
  return r;
}

// Example: source "Reader" at sentence 3 of 12 gives "Reader · sentence 3 of 12". With an empty
// source it gives just "sentence 3 of 12", and with no reading an empty string.
std::string Header::detail() const {
  if (!reading) return "";
  std::string line = reading->source;
  const std::string where =
      reading->paused ? "paused"
                      : "sentence " + std::to_string(reading->sentence) + " of " + std::to_string(reading->total);
  if (!line.empty()) line += " · ";
  return line + where;
}

double Header::progress() const {
  // A total of 0 or below would divide by zero or flip the sign, so it counts as no progress.
  if (!reading || reading->total < 1) return 0;
  const double share = double(reading->sentence) / double(reading->total);
  // Clamped to [0, 1]: sentence 15 of 12 gives 1, and a negative sentence gives 0.
  return share < 0 ? 0 : share > 1 ? 1 : share;
}

std::string Header::hint() const {
  return needsAccess ? "Grant Accessibility to start reading" : "Double-tap " + keyName + " in any app to read it";
}

std::string keyName(std::uint16_t code) { return ModifierTap::Choice::with(code).name; }

std::string keyGlyph(std::uint16_t code) { return ModifierTap::glyph(ModifierTap::Choice::with(code).keyCode); }

Header header(const Snapshot& s) {
  Header h;
  // The reading is copied only while a player exists, so a stale reading never reaches the header
  // once a read has ended.
  if (s.player) h.reading = s.reading;
  h.keyName = keyName(s.hotkeyCode);
  h.keyGlyph = keyGlyph(s.hotkeyCode);
  h.needsAccess = !s.accessibility;
  return h;
}

// Section order: header, optional access prompt, playback controls or "Read Front Window", voice
// settings, library, app items, then Quit.
std::vector<Row> build(const Snapshot& s) {
  std::vector<Row> rows;
  Row head = ofKind(Row::Kind::header);
  head.header = header(s);
  rows.push_back(std::move(head));
  rows.push_back(separator());
  if (!s.accessibility) {
    rows.push_back(item("Grant Accessibility…", "unlock", Action::onboarding));
    rows.push_back(separator());
  }
  if (s.player) {
    // With no published state yet, the row offers Pause.
    const bool paused = s.state && s.state->paused;
    rows.push_back(item(paused ? "Resume" : "Pause", paused ? "play" : "pause", Action::control, "toggle"));
    rows.push_back(item("Skip Ahead", "forward", Action::control, "skip"));
    rows.push_back(item("Go Back", "backward", Action::control, "back"));
    rows.push_back(item("Stop", "stop", Action::control, "stop"));
    // Kept without a word said: a user with no microphone, or in a quiet office, keeps what they
    // hear all the same. The spoken way is told where the action is.
    Row highlight = item("Highlight This Sentence", "highlighter", Action::control, "highlight");
    highlight.toolTip = "Or hold " + keyName(s.hotkeyCode) + " and say “highlight that”";
    rows.push_back(std::move(highlight));
    Row note = item("Save a Note…", "pencil", Action::control, "note");
    note.toolTip = "Or hold " + keyName(s.hotkeyCode) + " and say “save a note: …”";
    rows.push_back(std::move(note));
  } else {
    rows.push_back(item("Read Front Window", "document-plain", Action::readNow));
  }
  rows.push_back(separator());
  rows.push_back(submenu("Voice", "waveform", voices(s)));
  rows.push_back(submenu("Speed  " + StatusMenu::speed(s.speed), "speed", speeds(s)));
  Row always = item("Listen Without Holding the Key", "ear", Action::toggleAlwaysOn);
  always.checked = s.alwaysOnListening;
  rows.push_back(std::move(always));
  // Missing microphone access takes precedence. Only with access granted does a status other than
  // "on" show as a disabled line.
  if (s.mic != platform::MicAccess::granted) {
    rows.push_back(disabled("Voice commands need the microphone"));
  } else if (s.voiceStatus != "on") {
    rows.push_back(disabled("Voice commands: " + s.voiceStatus));
  }
  rows.push_back(separator());
  // No row carries a shortcut: the keys of a tray's menu reach nothing while it is closed.
  rows.push_back(item("Library…", "highlighter", Action::openNotes));
  rows.push_back(item("Ask Your Library…", "ask", Action::askLibrary));
  // Recent needs the notes open and the list non-empty. The file item appears only when the notes
  // are not open, so at most one of the two rows is shown.
  if (s.notesOpen && !s.recent.empty()) rows.push_back(submenu("Recent", "clock", recent(s)));
  if (!s.notesOpen) rows.push_back(item("Open Highlights & Notes File", "document", Action::openResearch));
  if (s.lastError) rows.push_back(disabled("Last: " + *s.lastError));
  rows.push_back(separator());
  rows.push_back(item("Settings…", "settings", Action::settings));
  rows.push_back(item("Setup & Permissions…", "setup-check", Action::onboarding));
  rows.push_back(item("Send Feedback…", "speech-bubble", Action::feedback));
  if (s.developer) rows.push_back(item("Open Logs Folder", "folder", Action::openLogs));
  rows.push_back(separator());
  rows.push_back(item("Quit Orvak", {}, Action::quit));
  return rows;
}

namespace {
// Indents two spaces per depth level and recurses into submenu children. A header row must carry
// `header`, because it is dereferenced without a check; `build` always sets it. The glyph is
// written twice to stand for the double tap.
void describeInto(std::string& out, const std::vector<Row>& rows, int depth) {
  for (const Row& r : rows) {
    out += std::string(2 * depth, ' ');
    switch (r.kind) {
      case Row::Kind::separator:
        out += "---";
        break;
      case Row::Kind::header: {
        const Header& h = *r.header;
        out += "[header] ";
        out +=
            h.reading ? h.reading->title + " | " + h.detail() : "Orvak | " + h.keyGlyph + h.keyGlyph + " " + h.hint();
        break;
      }
      case Row::Kind::item:
      case Row::Kind::submenu:
        if (r.checked) out += "✓ ";
        out += r.title;
        if (!r.symbol.empty()) out += " {" + r.symbol + "}";
        if (!r.enabled) out += " (disabled)";
        break;
    }
    out += "\n";
    if (r.kind == Row::Kind::submenu) describeInto(out, r.children, depth + 1);
  }
}
}  // namespace

std::string describe(const std::vector<Row>& rows) {
  std::string out;
  describeInto(out, rows, 0);
  return out;
}

IconLook iconLook(bool accessibility, bool player, std::uint16_t hotkeyCode) {
  // Checked in order: missing accessibility wins over a read in progress, which wins over idle.
  if (!accessibility) return {Icon::needsSetup, "Orvak needs desktop accessibility to read windows", "Orvak needs setup"};
  if (player) return {Icon::reading, "Orvak — reading", "Orvak"};
  return {Icon::idle, "Orvak — " + keyName(hotkeyCode) + " double-tap to read the front window", "Orvak"};
}

}  // namespace orvak::menu
