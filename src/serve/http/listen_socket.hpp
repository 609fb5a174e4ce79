// The socket a server listens on, bound before the server starts so that its address is known
// (port 0 picks a free one).
#pragma once

#include <string>

namespace orvane::serve {

class ListenSocket {
 public:
  // Binds and listens on `host`:`port`. Throws std::runtime_error saying why it cannot.
  ListenSocket(const std::string& host, const std::string& port);
  ~ListenSocket();
  ListenSocket(const ListenSocket&) = delete;
  ListenSocket& operator=(const ListenSocket&) = delete;

  int Descriptor() const { return fd_; }
  // Hands the socket over to whoever closes it from now on.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // "127.0.0.1:8080", "[::1]:8080": as bound, with the port it got.
  const std::string& Address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
};

}  // namespace orvane::serve
