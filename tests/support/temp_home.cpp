/*
 * Makes the test process's temporary home on first use and points HOME and the XDG variables into
 * it; freshDir goes through tempHome, so its first call sets up the home too.
 */
#include "tests/support/temp_home.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace orvak::test {

const std::filesystem::path& tempHome() {
  static const std::filesystem::path home = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvak-test-XXXXXX").string();
    // mkdtemp fills in XXXXXX in place and creates the folder; failure throws.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary home");
    std::filesystem::path h(tmpl);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (h / ".local/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h / ".cache").c_str(), 1);
    return h;
  }();
  return home;
}

std::filesystem::path freshDir(const std::string& hint) {
  // The shared atomic counter gives each call its own name, such as t-0 then t-1, even across
  // threads.
  static std::atomic<int> counter{0};
  auto dir = tempHome() / "fresh" / (hint + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::string> homeEnvironment(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_CACHE_HOME=" + (home / ".cache").string()};
}

}  // namespace orvak::test
