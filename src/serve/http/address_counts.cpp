#include "serve/http/address_counts.hpp"

#include <new>

namespace orvane::serve {

bool AddressCounts::TryAdd(const std::string& address) {
  const std::lock_guard lock(mutex_);
  try {
    unsigned& count = counts_[address];
    if (limit_ != 0 && count >= limit_) return false;
    ++count;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void AddressCounts::Remove(const std::string& address) {
  const std::lock_guard lock(mutex_);
  const auto found = counts_.find(address);
  if (found == counts_.end()) return;
  // Addresses gone are forgotten, so that the map holds only clients with something open.
  if (--found->second == 0) counts_.erase(found);
}

}  // namespace orvane::serve
