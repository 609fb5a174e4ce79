// Who the keeper's routes answer: the Hosts of the address the server listens on, no page of
// another site, and for a write the page's own Origin and the token of this start.
#include "serve/site/keeper_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvane::serve {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The status of the refusal, or 0 when it may.
int Refusal(const KeeperGate& gate, const Headers& headers, bool write) {
  Request request;
  request.method = write ? "POST" : "GET";
  request.version = "HTTP/1.1";
  request.path = write ? "/keeper/apply" : "/keeper";
  for (const auto& [name, value] : headers) request.headers.push_back({name, value});
  // Reads and writes are asked of separate calls, and either gives nothing when the request may
  // pass, which becomes 0 here. A write is held to its Host as well: the evil.example row below
  // expects 421 from RefusedWrite.
  const auto refused = write ? gate.RefusedWrite(request) : gate.RefusedRead(request);
  return refused ? refused->status : 0;
}

TEST(KeeperGateTest, OnlyTheHostsOfTheListenAddressAreAnswered) {
  struct Case {
    std::string listen, host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1:8080", 0},
      {"127.0.0.1:8080", "localhost:8080", 0},
      {"127.0.0.1:8080", "LOCALHOST:8080", 0},
      {"127.0.0.1:8080", "[::1]:8080", 0},
      {"[::1]:8080", "127.0.0.1:8080", 0},
      {"127.0.0.2:8080", "127.0.0.2:8080", 0},
      {"127.0.0.2:8080", "localhost:8080", 0},
      {"127.0.0.1:8080", "127.0.0.1", 421},
      {"127.0.0.1:8080", "127.0.0.1:8081", 421},
      {"127.0.0.1:8080", "evil.example:8080", 421},
      {"127.0.0.1:8080", "localhost.evil.example:8080", 421},
      {"127.0.0.1:8080", "", 421},
      {"10.0.0.11:8080", "10.0.0.11:8080", 0},
      {"10.0.0.11:8080", "127.0.0.1:8080", 421},
      {"10.0.0.11:8080", "orvane.example:8080", 421},
  };
  for (const Case& c : cases) {
    const KeeperGate gate = KeeperGate::ForListen(c.listen, "");
    // An empty host in a row stands for a request with no Host header at all, not for a header
    // with an empty value.
    const Headers headers = c.host.empty() ? Headers{} : Headers{{"Host", c.host}};
    EXPECT_EQ(Refusal(gate, headers, false), c.status) << c.listen << " " << c.host;
  }
}

TEST(KeeperGateTest, AWriteNeedsThePagesOriginAndTheToken) {
  const std::string token(32, 'a');
  const KeeperGate gate = KeeperGate::ForListen("127.0.0.1:8080", token);
  // An empty token turns writing off: the same sound request then gets 404, as if the route did
  // not exist, rather than 403.
  const KeeperGate readOnly = KeeperGate::ForListen("127.0.0.1:8080", "");
  const Headers sound = {
      {"Host", "localhost:8080"}, {"Origin", "http://localhost:8080"}, {"X-Keeper-Token", token}};
  EXPECT_EQ(Refusal(gate, sound, true), 0);
  EXPECT_EQ(Refusal(readOnly, sound, true), 404);
  struct Case {
    std::string name, value;  // a header replaced, or left out when the value is empty
    int status;
  };
  const Case cases[] = {
      {"Origin", "", 403},
      {"Origin", "http://127.0.0.1:8080", 403},
      {"Origin", "https://localhost:8080", 403},
      {"Origin", "null", 403},
      {"X-Keeper-Token", "", 403},
      {"X-Keeper-Token", std::string(32, 'b'), 403},
      {"X-Keeper-Token", token + "a", 403},
      {"Host", "evil.example", 421},
      {"Sec-Fetch-Site", "cross-site", 403},
      {"Sec-Fetch-Site", "same-site", 403},
      {"Sec-Fetch-Site", "same-origin", 0},
      {"Sec-Fetch-Site", "none", 0},
  };
  // One header differs from the sound set per row, so a refusal can be put down to it.
  // Sec-Fetch-Site is not in the sound set, so its rows add a header instead of replacing one.
  for (const Case& c : cases) {
    Headers headers;
    for (const auto& header : sound) {
      if (header.first != c.name) headers.push_back(header);
    }
    if (!c.value.empty()) headers.emplace_back(c.name, c.value);
    EXPECT_EQ(Refusal(gate, headers, true), c.status) << c.name << ": " << c.value;
  }
}

TEST(KeeperGateTest, TheTokenIsNewForEachStart) {
  const std::string first = NewKeeperToken(), second = NewKeeperToken();
  EXPECT_EQ(first.size(), 32u);
  // The token is 32 lower-case hexadecimal digits; find_first_not_of gives npos when no other
  // character occurs.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(KeeperGateTest, LoopbackHostsAreTold) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "localhost", "LocalHost"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (const char* host : {"0.0.0.0", "::", "10.0.0.1", "localhost.example", "", "1127.0.0.1"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace orvane::serve
