// One bound on the memory a server holds for what its clients ask: compositions in flight,
// replies being sent and its caches. Whoever holds memory holds a grant for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::serve {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes) : limit_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes taken from a budget, given back when it is destroyed. The budget must outlive it.
  class Grant {
   public:
    Grant() = default;
    Grant(Grant&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
      other.bytes_ = 0;
    }
    Grant& operator=(Grant&& other) noexcept {
      if (this != &other) {
        Release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
        other.bytes_ = 0;
      }
      return *this;
    }
    ~Grant() { Release(); }

    std::size_t Bytes() const { return bytes_; }
    // Gives back what is held beyond `bytes`.
    void ShrinkTo(std::size_t bytes);

   private:
    friend class MemoryBudget;
    Grant(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    void Release();
    MemoryBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // `bytes` of the budget, or nothing when they are not there.
  std::optional<Grant> TryTake(std::size_t bytes);
  // `bytes` whether or not they are there: for memory that is held already.
  Grant Take(std::size_t bytes);

  std::size_t Limit() const { return limit_; }
  std::size_t Used() const { return used_.load(); }
  // How many times TryTake found too little.
  std::uint64_t Refusals() const { return refusals_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::uint64_t> refusals_{0};
};

// What a string holds on the heap beyond itself, for the budget's counts: nothing for a short
// string kept inside the object itself.
inline std::size_t HeapSize(const std::string& text) {
  const char* inside = reinterpret_cast<const char*>(&text);
  const bool inline_ = text.data() >= inside && text.data() < inside + sizeof(std::string);
  return inline_ ? 0 : text.capacity() + 1;
}

}  // namespace orvane::serve
