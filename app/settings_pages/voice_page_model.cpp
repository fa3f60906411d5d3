/*
 * Derives the Voice page's rows and controls from the chosen vendor, the developer switch, and key
 * and account checks passed in as callbacks or flags.
 */
#include "app/settings_pages/voice_page_model.h"

#include "app/menu/status_menu.h"
#include "app/prefs.h"

namespace orvak::VoicePageModel {

std::vector<VendorRow> vendorRows(bool developer, Vendor chosen,
                                  const std::function<bool(std::string_view keyName)>& hasKey) {
  std::vector<VendorRow> out;
  for (Vendor v : offeredVendors(developer)) {
    std::string title(displayName(v));
    if (developer) title += " · " + std::string(label(v));
    const auto key = keyName(v);
    std::string subtitle;
    // A vendor without a key name never needs a key and always shows its blurb.
    if (key && !hasKey(*key)) {
      subtitle = developer ? "Needs a key (Settings → Keys)" : "Not set up on this computer yet";
    } else {
      subtitle = std::string(blurb(v));
    }
    out.push_back({v, title, subtitle, v == chosen});
  }
  return out;
}

Vendor readingVendor(Vendor chosen, const std::function<bool(Vendor)>& canRead) {
  return canRead(chosen) ? chosen : Vendor::onDevice;
}

std::string standInCaption(Vendor chosen) {
  return std::string(displayName(chosen)) + " isn't set up on this computer yet, so reads use this voice.";
}

Chooser chooser(const ChooserInputs& in) {
  switch (in.vendor) {
    case Vendor::onDevice:
      return Chooser::onDeviceMenu;
    case Vendor::cartesia:
      return Chooser::voiceIdField;
    case Vendor::inworld:
      break;
  }
  // For example, inworld with an account token and developer off gives the picker. The same with
  // developer on falls to the engine's list, or to a text field when that list is empty.
  if ((in.accountToken || (in.debugControl && in.catalogHasList)) && !in.developer) return Chooser::picker;
  return in.engineListEmpty ? Chooser::naturalField : Chooser::naturalMenu;
}

std::vector<SpeedButton> speedStrip(float speed) {
  std::vector<SpeedButton> out;
  // Exact float comparison: a speed not in Prefs::speeds leaves no button selected.
  for (float v : Prefs::speeds) out.push_back({StatusMenu::speed(v), v, v == speed});
  return out;
}

}  // namespace orvak::VoicePageModel
