#include "tests/wayland/orvak_process.h"

#include <fstream>
#include <iterator>
#include <tuple>

#include "tests/support/temp_home.h"

namespace orvak::test {

OrvakProcess::OrvakProcess()
    : home(freshDir("orvak-wayland")),
      env{"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "ORVAK_AUDIO=null",
          "QT_QPA_PLATFORM="} {
  for (const auto& [key, type, value] :
       {std::tuple{"onboardingDone", "-bool", "true"}, std::tuple{"vendor", "-string", "apple"}}) {
    ChildProcess write({ORVAK_DEV_BIN, "defaults", "write", key, type, value}, env);
    while (write.readLine(30)) {
    }
  }
  process = std::make_unique<ChildProcess>(std::vector<std::string>{ORVAK_BIN}, env, true);
}

std::string OrvakProcess::log() const {
  std::ifstream in(home / ".local/state/Orvak/orvak.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void OrvakProcess::read() {
  ChildProcess handOver({ORVAK_BIN, "--read"}, env);
  while (handOver.readLine(30)) {
  }
}

}  // namespace orvak::test
