// A request's Host: exactly one for HTTP/1.1, at most one for HTTP/1.0, and a value that is a
// host with an optional port.
#include "serve/http/host_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::serve {
namespace {

// Each row gives SoundHost a version and a header list, and the verdict depends first on how many
// Host fields there are, then on the form of the value. HTTP/1.9 stands beside 1.1 to show that a
// later minor version needs the header as well.
TEST(HostHeaderTest, OneHostOfSoundValue) {
  struct Case {
    const char* version;
    std::vector<HeaderField> headers;
    bool sound;
  };
  // A repeated Host is refused even when both values are equal, with another header between them
  // or under HTTP/1.0. An empty value is not the same as no header: under HTTP/1.1 the first
  // passes and the second fails.
  const Case cases[] = {
      {"HTTP/1.1", {{"Host", "127.0.0.1:8080"}}, true},
      {"HTTP/1.1", {{"host", "orvane.example"}}, true},
      {"HTTP/1.1", {{"HOST", "[::1]:8080"}}, true},
      {"HTTP/1.1", {{"Host", "[2001:db8::1]"}}, true},
      {"HTTP/1.1", {{"Host", ""}}, true},  // a target without an authority
      {"HTTP/1.1", {{"Host", "xn--rvane-hua.example:80"}}, true},
      {"HTTP/1.9", {{"Host", "orvane.example"}}, true},
      {"HTTP/1.0", {}, true},
      {"HTTP/1.0", {{"Host", "orvane.example"}}, true},
      {"HTTP/1.1", {}, false},
      {"HTTP/1.9", {}, false},
      {"HTTP/1.1", {{"Host", "a.example"}, {"Host", "b.example"}}, false},
      {"HTTP/1.1", {{"Host", "a.example"}, {"Accept", "*/*"}, {"host", "a.example"}}, false},
      {"HTTP/1.0", {{"Host", "a.example"}, {"Host", "a.example"}}, false},
      {"HTTP/1.1", {{"Host", "a.example b.example"}}, false},
      {"HTTP/1.1", {{"Host", "a.example:80x"}}, false},
      {"HTTP/1.1", {{"Host", "a.example:80:81"}}, false},
      {"HTTP/1.1", {{"Host", "user@a.example"}}, false},
      {"HTTP/1.1", {{"Host", "a.example/x"}}, false},
      {"HTTP/1.1", {{"Host", "[::1"}}, false},
      {"HTTP/1.1", {{"Host", "[::1]x"}}, false},
      {"HTTP/1.1", {{"Host", "[]"}}, false},
      {"HTTP/1.1", {{"Host", "[fe80::1%eth0]"}}, false},
  };
  for (const Case& c : cases) {
    // The failure message joins the version and the values, as in "HTTP/1.1 | a.example |
    // b.example", because several rows share a version.
    std::string said = c.version;
    for (const HeaderField& h : c.headers) said += " | " + std::string(h.value);
    EXPECT_EQ(SoundHost(c.version, c.headers), c.sound) << said;
  }
}

}  // namespace
}  // namespace orvane::serve
