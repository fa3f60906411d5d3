/*
 * Writes text to a uniquely named file in the system temporary folder and deletes the file when
 * its owner goes; a move passes ownership on, and path_ stays empty whenever there is no file to
 * own.
 */
#include "platform/linux/temporary_file.h"

#include <unistd.h>

#include <system_error>
#include <utility>

namespace orvak::platform {

TemporaryFile::TemporaryFile(std::string_view suffix, std::string_view text) {
  std::string name = (std::filesystem::temp_directory_path() / "orvak-XXXXXX").string() + std::string(suffix);
  // mkstemps replaces the six X's just before the suffix, so it is told the suffix's length
  // (".arpa" gives 5).
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // An error or a zero-byte write ends the loop early, and the partly written file is then
    // removed below.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  std::error_code ignored;
  if (done == text.size()) {
    path_ = name;
  } else {
    std::filesystem::remove(name, ignored);
  }
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

}  // namespace orvak::platform
