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

unsigned ConnectionsThatFit(unsigned wanted, unsigned threads, std::size_t limit) {
  const std::size_t beside = DescriptorsBesideConnections(threads);
  if (limit <= beside) return 1;
  return static_cast<unsigned>(std::min<std::size_t>(wanted, limit - beside));
}

}  // namespace orvane::serve
