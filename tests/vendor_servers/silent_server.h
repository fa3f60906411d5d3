// A server on 127.0.0.1 that takes connections, reads their requests and never answers. Plain
// sockets, no Qt and no thread: it keeps working at any point of a process's end, after the
// application object is gone, so a test can see whether a client aborted its requests itself.
#pragma once

#include <string>
#include <vector>

namespace orvak::test {

class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool listening() const { return listener_ >= 0; }
  std::string base() const;  // "http://127.0.0.1:PORT"
  // Accepts and reads until `count` request heads have arrived, at most `seconds`; their first
  // lines ("GET /path HTTP/1.1"), in arrival order.
  std::vector<std::string> waitForRequests(std::size_t count, double seconds);
  // True once every accepted connection was closed by its client, within `seconds`.
  bool waitForCloses(double seconds);

 private:
  struct Client {
    int fd = -1;
    std::string in;
    bool headSeen = false;
    bool closed = false;
  };
  // Waits at most `ms` for news, then accepts and reads what is there.
  void pump(int ms);

  int listener_ = -1;
  int port_ = 0;
  std::vector<Client> clients_;
  std::vector<std::string> heads_;
};

}  // namespace orvak::test
