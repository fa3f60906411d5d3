/*
 * Runs a loopback HTTP listener that accepts connections and reads their bytes but never writes a
 * reply. The constructor binds a nonblocking socket to a port the kernel picks; if any step fails
 * the listener stays at -1, listening() is false and both waits return at once. pump is the only
 * place that polls, reads and accepts, filling clients_ and heads_. waitForRequests and
 * waitForCloses just call pump until their condition holds or the deadline passes.
 */
#include "tests/vendor_servers/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvak::test {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because poll treats a negative timeout as waiting forever; a passed deadline
  // gives 0, a non-blocking check.
  return static_cast<int>(std::max<long long>(left, 0));
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

SilentServer::SilentServer() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still zero from the value-initialised struct, so bind takes any free port and
  // getsockname reads back which one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() {
  for (auto& c : clients_) ::close(c.fd);
  if (listener_ >= 0) ::close(listener_);
}

std::string SilentServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void SilentServer::pump(int ms) {
  std::vector<pollfd> fds{{listener_, POLLIN, 0}};
  // A client already seen closing asks for no events; poll may still report its hang-up, which
  // only sets closed again.
  for (const auto& c : clients_) fds.push_back({c.fd, static_cast<short>(c.closed ? 0 : POLLIN), 0});
  if (::poll(fds.data(), fds.size(), ms) <= 0) return;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    // A hang-up or error is read too, so that the read returning 0 or -1 is what marks the client
    // closed.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    Client& c = clients_[i - 1];
    char buf[4096];
    const ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n <= 0) {
      c.closed = true;  // an end of stream or a reset: the client let go
      continue;
    }
    c.in.append(buf, static_cast<std::size_t>(n));
    // headSeen keeps it to one head per connection: a second request on the same connection is
    // never recorded.
    if (!c.headSeen && c.in.find("\r\n\r\n") != std::string::npos) {
      c.headSeen = true;
      heads_.push_back(c.in.substr(0, c.in.find("\r\n")));
    }
  }
  if ((fds[0].revents & POLLIN) != 0) {
    while (true) {
      // Loops until accept4 fails, which on a nonblocking listener happens once no connection is
      // pending; new clients are polled from the next pump on.
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      Client client;
      client.fd = fd;
      clients_.push_back(std::move(client));
    }
  }
}

// Returns every head seen so far, which can be fewer than count after a timeout.
std::vector<std::string> SilentServer::waitForRequests(std::size_t count, double seconds) {
  const auto deadline = after(seconds);
  while (listening() && heads_.size() < count && msLeft(deadline) > 0) pump(msLeft(deadline));
  return heads_;
}

bool SilentServer::waitForCloses(double seconds) {
  const auto deadline = after(seconds);
  const auto allClosed = [&] {
    // With no accepted clients all_of is true, so this reports success when nothing ever
    // connected.
    return std::all_of(clients_.begin(), clients_.end(), [](const Client& c) { return c.closed; });
  };
  while (listening() && !allClosed() && msLeft(deadline) > 0) pump(msLeft(deadline));
  return allClosed();
}

}  // namespace orvak::test
