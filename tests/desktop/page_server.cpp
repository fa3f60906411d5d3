/*
 * Serves files from a folder over HTTP on a loopback port the kernel picks, from one background
 * thread started by the constructor. The thread polls a wake pipe, the listening socket and every
 * connection still sending its request. Once a request's headers end, it answers with the file or
 * an empty 404; for kNeverFinishes it sends headers that promise a long body and keeps the
 * connection open. The destructor writes to the pipe so the thread stops, joins it, then closes
 * the descriptors.
 */
#include "tests/desktop/page_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace orvak::test {

namespace {

// Loops because send may take only part of the buffer; MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE, and an error or zero return leaves the rest unsent.
void sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string contentType(const std::filesystem::path& file) {
  return file.extension() == ".html" ? "text/html; charset=utf-8" : "application/octet-stream";
}

}  // namespace

PageServer::PageServer(std::filesystem::path folder) : folder_(std::move(folder)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On any failure here or below, port_ stays 0, so listening() is false and no thread starts.
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

PageServer::~PageServer() {
  if (thread_.joinable()) {
    // Any byte makes the pipe readable, which ends the serving loop so the join returns.
    [[maybe_unused]] const auto n = ::write(wake_[1], "x", 1);
    thread_.join();
  }
  for (const int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string PageServer::url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void PageServer::serve() {
  // Requests still arriving, by connection; a browser opens connections ahead that may never ask.
  std::map<int, std::string> pending;
  std::vector<int> held;  // connections answering the address that never finishes
  while (true) {
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [fd, request] : pending) watched.push_back({fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    // The wake pipe wins: once it fires, the loop exits without serving anything else ready.
    if (watched[0].revents != 0) break;
    if (watched[1].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // An empty entry is enough to have the next poll watch this connection.
      if (client >= 0) pending[client];
    }
    for (std::size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      char buffer[2048];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ::close(fd);
        pending.erase(fd);
        continue;
      }
      std::string& request = pending[fd];
      request.append(buffer, static_cast<std::size_t>(n));
      // Bytes accumulate until the blank line that ends the headers; any body is never read.
      if (request.find("\r\n\r\n") == std::string::npos) continue;
      std::istringstream line(request);
      std::string method, path;
      line >> method >> path;
      pending.erase(fd);
      if (path == kNeverFinishes) {
        // The headers promise 1000000 bytes, but only the PNG signature follows, so the client
        // keeps waiting.
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n\x89PNG");
        held.push_back(fd);
        continue;
      }
      // Dropping leading slashes makes the path join under folder_ instead of replacing it.
      path.erase(0, path.find_first_not_of('/'));
      // A query tells a page's loads apart; the file is the same.
      path = path.substr(0, path.find('?'));
      const std::filesystem::path file = folder_ / path;
      std::ifstream in(file, std::ios::binary);
      if (path.find("..") != std::string::npos || !in || !std::filesystem::is_regular_file(file)) {
        sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      } else {
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + contentType(file) +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      }
      ::close(fd);
    }
  }
  for (const auto& [fd, request] : pending) ::close(fd);
  for (const int fd : held) ::close(fd);
}

}  // namespace orvak::test
