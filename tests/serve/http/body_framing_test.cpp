// A request's framing, sound or open to two readings.
#include "serve/http/body_framing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::serve {
namespace {

// Each row gives SoundFraming a method and a header list and states the expected verdict. In these
// rows a GET passes without framing headers or with a length of zeros, and a POST passes with one
// plain decimal length or with chunked alone.
TEST(BodyFramingTest, OnlyOnePlainReadingIsSound) {
  struct Case {
    const char* method;
    std::vector<HeaderField> headers;
    bool sound;
  };
  // Two lengths are refused even when they agree, as 3 and 3 do, and names match in any case, so
  // CONTENT-LENGTH 30 beside Content-Length 0 counts as a second one.
  const Case cases[] = {
      {"GET", {}, true},
      {"GET", {{"Host", "a"}, {"content-length", "0"}}, true},
      {"GET", {{"Content-Length", "00"}}, true},
      {"GET", {{"Content-Length", "3"}}, false},
      {"HEAD", {{"Content-Length", "3"}}, false},
      {"GET", {{"Transfer-Encoding", "chunked"}}, false},
      {"POST", {{"Content-Length", "3"}}, true},
      {"POST", {{"Transfer-Encoding", "chunked"}}, true},
      {"POST", {{"Content-Length", "3"}, {"Content-Length", "3"}}, false},
      {"POST", {{"Content-Length", "0"}, {"CONTENT-LENGTH", "30"}}, false},
      {"POST", {{"Content-Length", "1, 1"}}, false},
      {"POST", {{"Content-Length", ""}}, false},
      {"POST", {{"Content-Length", "+3"}}, false},
      {"POST", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}}, false},
      {"GET", {{"Content-Length35", "0"}}, false},  // "Content-Length: 0" folded onto " 35"
      {"GET", {{"Transfer-Encoding chunked", ""}}, false},
      {"GET", {{"Content-Type", "text/plain"}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundFraming(c.method, c.headers), c.sound)
        << c.method << " " << (c.headers.empty() ? "" : c.headers.back().name);
  }
}

}  // namespace
}  // namespace orvane::serve
