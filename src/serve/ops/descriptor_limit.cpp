/*
 * Raises the process's soft limit on open files, then subtracts a fixed reserve and a share per
 * thread from a limit to tell how many connections fit, or why too few do.
 */
#include "serve/ops/descriptor_limit.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace orvane::serve {

std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Refused where the limit is kept from the process (a system call filter): it stays.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(-1) : limit.rlim_cur;
}

std::size_t DescriptorsBesideConnections(unsigned threads) {
  return 32 + std::size_t{threads} * 8;
}

namespace {

// Stops at 0 instead of wrapping round in unsigned arithmetic: 4 threads keep 64 descriptors, so a
// limit of 1,024 leaves 960 and one of 50 leaves 0.
std::size_t Room(unsigned threads, std::size_t limit) {
  const std::size_t beside = DescriptorsBesideConnections(threads);
  return limit > beside ? limit - beside : 0;
}

}  // namespace

unsigned ConnectionsThatFit(unsigned wanted, unsigned threads, std::size_t limit) {
  // `wanted` must be at least 1, since std::clamp needs its low bound not above its high one.
  return static_cast<unsigned>(std::clamp<std::size_t>(Room(threads, limit), 1, wanted));
}

std::string DescriptorShortage(unsigned wanted, unsigned threads, std::size_t limit) {
  const std::size_t room = Room(threads, limit);
  if (room >= std::min(wanted, kFewestConnections)) return "";
  return "the limit on open files (" + std::to_string(limit) + ") leaves room for " +
         std::to_string(room) + " connections; raise LimitNOFILE or ulimit -n to at least " +
         std::to_string(DescriptorsBesideConnections(threads) + wanted);
}

}  // namespace orvane::serve
