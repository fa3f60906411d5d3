/*
 * Tells whether this copy counts as installed, from its path and the build's release entry. The
 * no-argument check() gathers the release entry, the /proc/self/exe link and the home folder, then
 * hands them to the three-argument check. isInstalled matches the path against fixed prefixes
 * component by component, then falls back to a desktop entry in a sibling share folder.
 */
#include "app/system/install_place.h"

#include <system_error>
#include <variant>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "platform/bundle.h"

namespace orvak::installPlace {

namespace fs = std::filesystem;

namespace {

// Component by component, so /usrlocal is not under /usr.
bool isUnder(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  // The path must go past the folder: for /usr/bin/orvak against /usr, p is left on bin, but /usr
  // itself is not under /usr.
  return p != path.end();
}

bool hasDesktopEntryBeside(const fs::path& exe) {
  const fs::path bin = exe.parent_path();
  if (bin.filename() != "bin") return false;
  std::error_code ec;
  return fs::is_regular_file(bin.parent_path() / "share" / "applications" / desktopEntryName(), ec);
}

}  // namespace

fs::path executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

std::string desktopEntryName() { return platform::bundle::identifier() + ".desktop"; }

bool isInstalled(const fs::path& executable, const fs::path& home) {
  const fs::path exe = executable.lexically_normal();
  // A relative path is never installed, nor the empty one executable() gives when the link cannot
  // be read.
  if (!exe.is_absolute()) return false;
  return isUnder(exe, "/usr") || isUnder(exe, "/opt") ||
         (!home.empty() && isUnder(exe, home.lexically_normal() / ".local")) || hasDesktopEntryBeside(exe);
}

Check check(std::optional<bool> release, const fs::path& executable, const fs::path& home) {
  // Both a missing entry and false fail this test, so a build without the entry counts as
  // development.
  if (release != true) return Check::development;
  if (isInstalled(executable, home)) return Check::installed;
  Log::write(kElsewhereLine);
  return Check::elsewhere;
}

Check check() {
  const auto entry = platform::bundle::info(platform::bundle::kRelease);
  const bool* release = std::get_if<bool>(&entry);
  return check(release ? std::optional(*release) : std::nullopt, executable(), OrvakPaths::home());
}

}  // namespace orvak::installPlace
