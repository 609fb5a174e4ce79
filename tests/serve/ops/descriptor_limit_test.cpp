// How many connections fit in a limit on open files.
#include "serve/ops/descriptor_limit.hpp"

#include <gtest/gtest.h>

namespace orvane::serve {
namespace {

TEST(DescriptorLimitTest, ConnectionsFitBesideWhatTheServerHoldsItself) {
  const std::size_t beside = DescriptorsBesideConnections(8);
  EXPECT_EQ(ConnectionsThatFit(2048, 8, 8192), 2048u);
  EXPECT_EQ(ConnectionsThatFit(2048, 8, 1024), 1024 - beside);
  EXPECT_EQ(ConnectionsThatFit(2048, 8, 2048 + beside), 2048u);
  EXPECT_EQ(ConnectionsThatFit(2048, 8, 2047 + beside), 2047u);
  EXPECT_EQ(ConnectionsThatFit(2048, 8, 10), 1u);
  EXPECT_LT(DescriptorsBesideConnections(1), DescriptorsBesideConnections(16));
}

// Too few connections for a working server stop it at start, with what to raise the limit to; a
// fit above the floor only warns.
TEST(DescriptorLimitTest, TooFewConnectionsAreAShortageThatSaysWhatToRaise) {
  const std::size_t beside = DescriptorsBesideConnections(4);
  const struct {
    unsigned wanted;
    std::size_t limit;
    bool enough;
  } cases[] = {
      {2048, 64, false},                               // no room at all
      {2048, beside + kFewestConnections - 1, false},  // one short of the floor
      {2048, beside + kFewestConnections, true},       // the floor
      {2048, 1024, true},                              // a partial fit
      {4, beside + 4, true},                           // as many as asked, below the floor
      {4, beside + 3, false},
      {2048, static_cast<std::size_t>(-1), true},  // unlimited
  };
  for (const auto& c : cases) {
    const std::string said = DescriptorShortage(c.wanted, 4, c.limit);
    EXPECT_EQ(said.empty(), c.enough) << c.wanted << " in " << c.limit << ": " << said;
  }
  EXPECT_EQ(DescriptorShortage(2048, 4, 64),
            "the limit on open files (64) leaves room for 0 connections; raise LimitNOFILE or "
            "ulimit -n to at least " +
                std::to_string(beside + 2048));
  EXPECT_EQ(DescriptorShortage(2048, 4, beside + 10),
            "the limit on open files (" + std::to_string(beside + 10) +
                ") leaves room for 10 connections; raise LimitNOFILE or ulimit -n to at least " +
                std::to_string(beside + 2048));
}

}  // namespace
}  // namespace orvane::serve
