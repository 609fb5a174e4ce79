// Values kept by key within a budget of bytes: past it, the least recently used go first. Not
// locked: its owner locks around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace orvane::compose {

// How a cache has done: the lookups it answered, those it did not, and the bytes it holds.
struct CacheTally {
  std::uint64_t hits = 0, misses = 0;
  std::size_t bytes = 0;
};

// `SizeOf` gives the bytes an entry holds: std::size_t operator()(const Key&, const Value&).
template <class Key, class Value, class SizeOf>
class LruCache {
 public:
  explicit LruCache(std::size_t budgetBytes, SizeOf sizeOf = {})
      : budget_(budgetBytes), sizeOf_(sizeOf) {}

  // The value kept for `key`, now the most recently used; null when there is none. Valid until the
  // next Keep.
  const Value* Find(const Key& key) {
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->second;
  }

  // Keeps `value` for `key` in place of any value before it. A value larger than the whole budget
  // is not kept (it is used once); others push out the least recently used beyond the budget.
  void Keep(const Key& key, Value value) {
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) {
      bytes_ -= sizeOf_(found->second->first, found->second->second);
      order_.erase(found->second);
      byKey_.erase(found);
    }
    const std::size_t size = sizeOf_(key, value);
    if (size > budget_) return;
    order_.emplace_front(key, std::move(value));
    byKey_.emplace(key, order_.begin());
    bytes_ += size;
    while (bytes_ > budget_) {
      const auto& [oldKey, oldest] = order_.back();
      bytes_ -= sizeOf_(oldKey, oldest);
      byKey_.erase(oldKey);
      order_.pop_back();
    }
  }

  std::size_t Bytes() const { return bytes_; }
  std::size_t Budget() const { return budget_; }

 private:
  using Order = std::list<std::pair<Key, Value>>;  // most recently used first

  const std::size_t budget_;
  SizeOf sizeOf_;
  Order order_;
  std::unordered_map<Key, typename Order::iterator> byKey_;
  std::size_t bytes_ = 0;
};

}  // namespace orvane::compose
