#include "imaging/fresh_pages.hpp"

#include <sys/mman.h>

namespace orvane::imaging {

void PrepareToWrite(std::uint8_t* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kFrom = 256u << 10;
  constexpr std::uintptr_t kPage = 4096;
  if (size < kFrom) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (end <= begin) return;
  // A block the heap hands out again has its pages already, and walking them all again cost a
  // server 4 % of a picture: its last page tells.
  unsigned char resident = 0;
  if (::mincore(reinterpret_cast<void*>(end - kPage), kPage, &resident) == 0 && (resident & 1)) {
    return;
  }
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace orvane::imaging
