/*
 * Resolves a host and port and takes the first resulting address that can be bound and listened
 * on, owning its descriptor until Release or destruction. Candidates that fail are closed, and if
 * none works the constructor throws. The address text is read back from the kernel once bound, so
 * port 0 shows as the port assigned.
 */
#include "serve/http/listen_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvane::serve {

namespace {

constexpr int kBacklog = 1024;

std::string AddressOf(int fd) {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  char host[INET6_ADDRSTRLEN] = {};
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return "?";
  if (bound.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&bound);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    // Brackets keep the port's colon apart from those of the address: ::1 with port 8080 gives
    // [::1]:8080.
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&bound);
  ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
}

}  // namespace

ListenSocket::ListenSocket(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
    throw std::runtime_error("cannot listen on " + host + ":" + port + ": " +
                             ::gai_strerror(error));
  }
  std::string why = "no address";
  for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
      fd_ = fd;
    } else {
      // Read before close, which may overwrite errno; a later candidate's failure replaces this
      // one, so the exception carries the last.
      why = std::strerror(errno);
      if (fd >= 0) ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) throw std::runtime_error("cannot listen on " + host + ":" + port + ": " + why);
  address_ = AddressOf(fd_);
}

ListenSocket::~ListenSocket() {
  // After Release fd_ is -1 and nothing is closed.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvane::serve
