// Who may ask the keeper's routes: the keeper's own browser, on the server's own address. A page
// of another site the keeper has open can reach 127.0.0.1 too, or rebind its own name to it; so
// every keeper answer checks the Host named (a rebound name is not among the server's), refuses a
// cross-site fetch, and a write also needs the token of this start and the page's own Origin.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/http/answer.hpp"
#include "serve/site/listen_hosts.hpp"

namespace orvane::serve {

class KeeperGate {
 public:
  // For a server listening on `address`, at the Hosts of ListenHosts::For. `token` empty: no
  // writes.
  static KeeperGate ForListen(std::string_view address, std::string token);
  KeeperGate(ListenHosts hosts, std::string token);
  KeeperGate(std::vector<std::string> hosts, std::string token)
      : KeeperGate(ListenHosts(std::move(hosts)), std::move(token)) {}

  // The refusal of a request to read the keeper's sheet; nullptr when it may.
  std::shared_ptr<const Reply> RefusedRead(const Request& request) const;
  // The same for a write, which also needs the token and the page's own Origin.
  std::shared_ptr<const Reply> RefusedWrite(const Request& request) const;

  bool Writes() const { return !token_.empty(); }
  // Held by the page, sent back in kTokenHeader.
  const std::string& Token() const { return token_; }
  static constexpr std::string_view kTokenHeader = "X-Keeper-Token";

 private:
  ListenHosts hosts_;
  std::string token_;
};

// 32 random hex digits from the system's random source, new for each start.
std::string NewKeeperToken();

}  // namespace orvane::serve
