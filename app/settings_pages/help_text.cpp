/*
 * Builds the help page's variable texts: the introduction around the hotkey's name, and the
 * version label from the bundle.
 */
#include "app/settings_pages/help_text.h"

#include "platform/bundle.h"

namespace orvak::HelpText {

std::string introduction(const std::string& key) {
  return "Click into any article, email or PDF and double-tap " + key +
         ". Hold the same key and just say what you want: while Orvak reads, or before it starts (“what's this "
         "about?”, “read me the conclusion”).";
}

std::string versionLabel(const platform::DefaultsValue& shortVersion) {
  // get_if yields null for any non-text value, such as a number, which gives "Orvak dev".
  const auto* text = std::get_if<std::string>(&shortVersion);
  return "Orvak " + (text ? *text : std::string("dev"));
}

std::string versionLabel() { return versionLabel(platform::bundle::info(platform::bundle::kShortVersion)); }

}  // namespace orvak::HelpText
