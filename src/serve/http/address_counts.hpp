// How many of something (connections, requests in flight) each client address has now, held
// under a limit per address; safe to use from any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::serve {

class AddressCounts {
 public:
  // 0: no limit.
  explicit AddressCounts(unsigned limit) : limit_(limit) {}

  // Counts one more for `address`: false, and nothing counted, when it already has the limit or
  // there is no memory to count it.
  bool TryAdd(const std::string& address);
  // Counts one less, for one that TryAdd counted.
  void Remove(const std::string& address);

 private:
  const unsigned limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, unsigned> counts_;
};

}  // namespace orvane::serve
