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

}  // namespace
}  // namespace orvane::serve
