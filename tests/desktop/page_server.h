// A web server on the loopback interface that serves a folder of pages to a browser started by a
// test. One address never finishes: its headers promise a body that never all arrives, so a page
// that loads it stays loading for as long as the server runs.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace orvak::test {

class PageServer {
 public:
  // The address whose answer never ends.
  static constexpr const char* kNeverFinishes = "/never-finishes.png";

  explicit PageServer(std::filesystem::path folder);
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  ~PageServer();

  bool listening() const { return port_ != 0; }
  // "http://127.0.0.1:PORT/name".
  std::string url(const std::string& name) const;

 private:
  void serve();

  std::filesystem::path folder_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace orvak::test
