// A file of text in the temporary folder for as long as the object lives: pocketsphinx reads
// models, dictionaries and phrase lists only from files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvak::platform {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  // `text` in a new file whose name ends in `suffix` (".arpa"); the path is empty when the file
  // could not be written.
  TemporaryFile(std::string_view suffix, std::string_view text);
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvak::platform
