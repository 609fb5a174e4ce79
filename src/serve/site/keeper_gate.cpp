/*
 * Answers each check with a null pointer when the request may go on, or with the finished refusal
 * to send. The write check starts with the read check and adds the page's Origin and the token, so
 * its later steps can rely on a Host already known to be the server's. The checks change nothing
 * in the gate.
 */
#include "serve/site/keeper_gate.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "text/text.hpp"

namespace orvane::serve {

namespace {

std::shared_ptr<const Reply> Refused(int status, std::string_view why) {
  auto reply = std::make_shared<Reply>(TextReply(status, "text/plain; charset=utf-8", why));
  reply->headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// Compared in constant time: the token is the one secret of a write.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the whole length instead of returning at the first, so the time
  // taken does not tell how many leading characters were right. Only a different length ends it
  // early.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

KeeperGate KeeperGate::ForListen(std::string_view address, std::string token) {
  return KeeperGate(ListenHosts::For(address), std::move(token));
}

KeeperGate::KeeperGate(ListenHosts hosts, std::string token)
    : hosts_(std::move(hosts)), token_(std::move(token)) {}

// A request without a Host is looked up under the empty name.
std::shared_ptr<const Reply> KeeperGate::RefusedRead(const Request& request) const {
  if (!hosts_.Holds(request.Header("Host").value_or(""))) {
    return Refused(421, "The keeper's sheet answers only at the address it listens on (" +
                            hosts_.Address() + "), not at the Host this request names\n");
  }
  // Only the sheet's own fetches, or the keeper typing its address: a page of another port of
  // this machine is "same-site", and no more the sheet's than one of another site.
  const std::string_view fetchedFrom = request.Header("Sec-Fetch-Site").value_or("none");
  if (!text::SameText(fetchedFrom, "same-origin") && !text::SameText(fetchedFrom, "none")) {
    return Refused(403, "The keeper's sheet answers no page of another site\n");
  }
  return nullptr;
}

std::shared_ptr<const Reply> KeeperGate::RefusedWrite(const Request& request) const {
  if (auto refused = RefusedRead(request)) return refused;
  // Without a token the write routes answer as if they did not exist.
  if (!Writes()) return Refused(404, "Not found\n");
  const std::string_view origin = request.Header("Origin").value_or("");
  // Comparing with the request's own Host is enough only because RefusedRead has already held that
  // Host against the server's list. The port is part of both, so a page on another port does not
  // match.
  if (origin.empty() || origin != "http://" + std::string(request.Header("Host").value_or(""))) {
    return Refused(403,
                   "A change of the data file comes only from the keeper's sheet itself "
                   "(its Origin is missing or another)\n");
  }
  // A missing header is compared as an empty string. The Writes() check above rules out an empty
  // token_, which that string would otherwise equal.
  if (!SameSecret(request.Header(kTokenHeader).value_or(""), token_)) {
    return Refused(403,
                   "A change of the data file needs the token of the sheet this server "
                   "served since it started: reload the sheet\n");
  }
  return nullptr;
}

std::string NewKeeperToken() {
  std::array<std::uint8_t, 16> random{};
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked, or be interrupted by a signal, so it is asked again
  // for the rest. Any other failure throws, rather than leaving zero bytes in the token.
  while (got < random.size()) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot read the system's random source");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const std::uint8_t byte : random) {
    // The high half comes first: 0x3F becomes "3f", and 16 bytes make 32 digits.
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

}  // namespace orvane::serve
