#include "core/base/private_files.h"

namespace orvak::private_files {

namespace fs = std::filesystem;

void makeFolder(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return;
  // A folder that was there already is left as it is: it may be the user's own.
  if (fs::create_directory(folder, ec)) fs::permissions(folder, folderMode, fs::perm_options::replace, ec);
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
