/*
 * Counts bytes against a limit in one atomic counter, which grants raise when taken and lower when
 * shrunk or released.
 */
#include "serve/http/memory_budget.hpp"

namespace orvane::serve {

void MemoryBudget::Grant::Release() {
  if (budget_) budget_->used_ -= bytes_;
  budget_ = nullptr;
  bytes_ = 0;
}

void MemoryBudget::Grant::ShrinkTo(std::size_t bytes) {
  if (!budget_ || bytes >= bytes_) return;
  budget_->used_ -= bytes_ - bytes;
  bytes_ = bytes;
}

std::optional<MemoryBudget::Grant> MemoryBudget::TryTake(std::size_t bytes) {
  std::size_t used = used_.load();
  do {
    // Comparing with limit_ - bytes keeps used + bytes from overflowing: with limit 100 and used
    // 95, 10 more is refused since 95 > 90.
    if (bytes > limit_ || used > limit_ - bytes) {
      ++refusals_;
      return std::nullopt;
    }
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return Grant(this, bytes);
}

MemoryBudget::Grant MemoryBudget::Take(std::size_t bytes) {
  used_ += bytes;
  return Grant(this, bytes);
}

}  // namespace orvane::serve
