// The client of a request through trusted proxies: the right-most address of X-Forwarded-For that
// is not a trusted proxy's, and the peer itself whenever the header cannot be believed.
#include "serve/http/forwarded_client.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::serve {
namespace {

TrustedProxies Proxies(std::initializer_list<const char*> ranges) {
  TrustedProxies trusted;
  for (const char* range : ranges) EXPECT_TRUE(trusted.Add(range)) << range;
  return trusted;
}

TEST(ForwardedClientTest, TheRightMostAddressNoTrustedProxyWrote) {
  const TrustedProxies trusted = Proxies({"10.0.0.0/8", "192.168.1.7", "fd00::/8", "::1"});
  struct Case {
    const char *peer, *forwardedFor, *client;
  };
  const std::string tooLong(5000, '1');  // outlives the table, which keeps only its characters
  const Case cases[] = {
      {"10.1.2.3", "203.0.113.9", "203.0.113.9"},
      {"10.1.2.3", "198.51.100.1, 203.0.113.9", "203.0.113.9"},
      {"10.1.2.3", "203.0.113.9, 10.9.9.9,192.168.1.7", "203.0.113.9"},
      {"::1", "2001:db8::1", "2001:db8::1"},
      {"::1", "[2001:DB8:0:0::1]", "2001:db8::1"},
      {"fd12::5", " 203.0.113.9\t", "203.0.113.9"},
      // A socket for both families sees IPv4 peers in their IPv6 writing.
      {"::ffff:10.0.0.1", "203.0.113.9", "203.0.113.9"},
      // What the client itself wrote, left of its own address, is not looked at.
      {"10.1.2.3", "no address, 203.0.113.9", "203.0.113.9"},
      {"10.1.2.3", ",,,203.0.113.9", "203.0.113.9"},
      // Only proxies: the first of them.
      {"10.1.2.3", "10.0.0.4, 10.0.0.5", "10.0.0.4"},
      // A peer not trusted is the client, whatever it says.
      {"203.0.113.5", "198.51.100.1", "203.0.113.5"},
      {"192.168.1.8", "198.51.100.1", "192.168.1.8"},
      {"-", "198.51.100.1", "-"},
      // Nothing to believe: the peer.
      {"10.1.2.3", "", "10.1.2.3"},
      {"10.1.2.3", "  ", "10.1.2.3"},
      {"10.1.2.3", "unknown", "10.1.2.3"},
      {"10.1.2.3", "203.0.113.9, ", "10.1.2.3"},
      {"10.1.2.3", "203.0.113.9:4711", "10.1.2.3"},
      {"10.1.2.3", "203.0.113.9, 10.0.0.4 , bogus", "10.1.2.3"},
      {"10.1.2.3", "[203.0.113.9", "10.1.2.3"},
      {"10.1.2.3", "[]", "10.1.2.3"},
      {"10.1.2.3", "203.0.113.009", "10.1.2.3"},
      {"10.1.2.3", "2001:db8::1%eth0", "10.1.2.3"},
      {"10.1.2.3", tooLong.c_str(), "10.1.2.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForwardedClient(c.peer, c.forwardedFor, trusted), c.client)
        << c.peer << " | " << c.forwardedFor;
  }
  EXPECT_EQ(ForwardedClient("10.1.2.3", "203.0.113.9", TrustedProxies{}), "10.1.2.3");
}

TEST(ForwardedClientTest, RangesOfEitherFamily) {
  struct Case {
    const char* range;
    bool sound;
    const char* inside;
    const char* outside;
  };
  const Case cases[] = {
      {"10.0.0.0/8", true, "10.255.0.1", "11.0.0.1"},
      {"10.0.0.7/8", true, "10.1.1.1", "9.255.255.255"},  // host bits are ignored
      {"192.0.2.128/25", true, "192.0.2.200", "192.0.2.127"},
      {"192.0.2.1", true, "192.0.2.1", "192.0.2.2"},
      {"192.0.2.1/32", true, "::ffff:192.0.2.1", "192.0.2.0"},
      {"0.0.0.0/0", true, "203.0.113.1", "2001:db8::1"},
      {"2001:db8::/32", true, "2001:db8:ffff::1", "2001:db9::1"},
      {"[2001:db8::1]", true, "2001:db8::1", "2001:db8::2"},
      {"::/0", true, "2001:db8::1", nullptr},
      {"2001:db8::/129", false, nullptr, nullptr},
      {"10.0.0.0/33", false, nullptr, nullptr},
      {"10.0.0.0/", false, nullptr, nullptr},
      {"10.0.0.0/-1", false, nullptr, nullptr},
      {"10.0.0.0/8/8", false, nullptr, nullptr},
      {"10.0.0", false, nullptr, nullptr},
      {"proxy.example", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    TrustedProxies trusted;
    ASSERT_EQ(trusted.Add(c.range), c.sound);
    EXPECT_EQ(trusted.Empty(), !c.sound);
    if (c.inside) {
      EXPECT_TRUE(trusted.Trusts(*IpAddress::Parse(c.inside)));
    }
    if (c.outside) {
      EXPECT_FALSE(trusted.Trusts(*IpAddress::Parse(c.outside)));
    }
  }
}

}  // namespace
}  // namespace orvane::serve
