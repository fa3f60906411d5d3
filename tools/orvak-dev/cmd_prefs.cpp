// Prints the settings as the application would load them from the user defaults: every stored
// value that is absent, of the wrong kind or out of range shows as its default.
#include <cstdio>

#include "app/prefs.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "tools/orvak-dev/commands.h"

namespace orvak::dev {

int runPrefs(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: orvak-dev prefs\n");
    return 2;
  }
  const Prefs p(platform::Defaults::openStandard());
  json::Json out = p.toJson();
  out[Prefs::kDeveloperFlag] = p.d->flag(Prefs::kDeveloperFlag);
  out[Prefs::kDebugControlFlag] = p.d->flag(Prefs::kDebugControlFlag);
  const EngineConfig c = p.engineConfig();
  out["engineConfig"] = {{"inworldModel", c.inworldModel},   {"inworldVoice", c.inworldVoice},
                         {"cartesiaModel", c.cartesiaModel}, {"cartesiaVoice", c.cartesiaVoice},
                         {"cartesiaVersion", c.cartesiaVersion}, {"appleVoice", c.onDeviceVoice}};
  std::printf("%s\n", json::dumpPretty(out).c_str());
  Log::flush();  // loading may have logged a damaged settings file
  return 0;
}

}  // namespace orvak::dev
