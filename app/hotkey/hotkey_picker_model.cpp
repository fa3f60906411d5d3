/*
 * Builds what the key chooser shows from the stored hotkey code and the hotkey test's state,
 * keeping nothing of its own. Menu items, card titles and captions come from a choice's name and
 * its known clash. Selection is found by matching the stored code against `Choice::all()`, and
 * `select` stores a code and then arms the test again.
 */
#include "app/hotkey/hotkey_picker_model.h"

#include "core/text/text.h"

namespace orvak {

std::string HotkeyPickerModel::menuText(const Choice& choice) {
  std::string text = choice.name + " double-tap";
  if (choice.knownClash) text += " \u2014 " + *choice.knownClash;
  return text;
}

std::string HotkeyPickerModel::cardTitle(const Choice& choice) { return choice.name + ", twice"; }

std::string HotkeyPickerModel::cardCaption(const Choice& choice) {
  if (!choice.knownClash) return "Free on most keyboards";
  const std::string& clash = *choice.knownClash;
  // The first grapheme is taken whole, so a first letter made of several bytes is upper-cased as
  // one, and the rest is appended from that byte length on.
  const std::string_view first = text::graphemePrefix(clash, 1);
  return text::uppercase(first) + clash.substr(first.size());
}

std::string HotkeyPickerModel::glyph(std::uint16_t keyCode) { return ModifierTap::glyph(keyCode); }

std::optional<std::size_t> HotkeyPickerModel::selectedIndex() const {
  const auto& all = Choice::all();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The first match wins; a code not in the list gives none.
    if (all[i].keyCode == prefs_.hotkeyCode()) return i;
  }
  return std::nullopt;
}

void HotkeyPickerModel::select(std::uint16_t keyCode) {
  prefs_.setHotkeyCode(keyCode);
  test();
}

HotkeyPickerModel::Row HotkeyPickerModel::row() const {
  using Kind = HotkeyTest::State::Kind;
  const auto& state = test_.state();
  // The row starts with the test's own kind, no glyph, empty text and no button.
  Row row{state.kind, std::nullopt, {}, std::nullopt};
  // Where no key can be heard, the row is idle whatever the test says, with the unwatched message
  // and no button.
  if (reach_ == platform::KeyReach::nowhere) {
    row.kind = Kind::idle;
    row.text = kUnwatchedRow;
    return row;
  }
  switch (state.kind) {
    case Kind::idle:
      row.button = "Test It";
      break;
    case Kind::waiting:
      row.glyph = glyph(current().keyCode);
      row.text = "Now double-tap " + current().name + "\u2026";
      break;
    case Kind::checking:
      row.text = "Checking whether another app reacted\u2026";
      break;
    case Kind::ok:
      row.text = "It works, and nothing else reacted.";
      row.button = "Again";
      break;
    case Kind::clash: {
      std::string names;
      // Names are joined with ", ": {"A", "B"} gives "A, B".
      for (const auto& n : state.names) names += (names.empty() ? "" : ", ") + n;
      row.text = "Orvak got it, but " + names + " reacted too. Pick another key or change that app's shortcut.";
      row.button = "Again";
      break;
    }
  }
  return row;
}

}  // namespace orvak
