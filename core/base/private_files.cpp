#include "core/base/private_files.h"

#include <vector>

namespace orvak::private_files {

namespace fs = std::filesystem;

void makeFolder(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  // The folders missing on the way are made first, each owner-only: a file deep in a folder of
  // ours made before that folder (a crash report in the logs folder) must not leave the folder
  // itself open to everyone under the session's umask.
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, ec) || ec) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  if (ec) return;
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    // Made meanwhile by another thread or process: left as that one made it.
    if (!fs::create_directory(*at, ec)) {
      if (ec) return;
      continue;
    }
    fs::permissions(*at, folderMode, fs::perm_options::replace, ec);
    if (ec) return;
  }
  // A file standing where the folder (or one above it) should be.
  if (!fs::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
}

namespace {

constexpr fs::perms kOthers = fs::perms::group_all | fs::perms::others_all;

void tightenOne(const fs::path& path, const fs::file_status& status) {
  if (fs::is_symlink(status) || (status.permissions() & kOthers) == fs::perms::none) return;
  std::error_code ec;
  fs::permissions(path, kOthers, fs::perm_options::remove, ec);
}

}  // namespace

void tighten(const fs::path& root) {
  std::error_code ec;
  const auto status = fs::symlink_status(root, ec);
  if (ec || !fs::exists(status)) return;
  tightenOne(root, status);
  if (!fs::is_directory(status)) return;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    const auto entry = it->symlink_status(statusError);
    if (!statusError) tightenOne(it->path(), entry);
  }
}

}  // namespace orvak::private_files
