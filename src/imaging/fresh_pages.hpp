// Large blocks of pixels get their fresh pages in one call instead of one page fault per 4 KiB,
// which costs far more in a virtual machine: converting a 4000 x 3000 picture went from 180 to
// 138 ms (bench/README.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::imaging {

// Faults in the pages of `size` bytes at `data` that are about to be written, when they are many
// (256 KiB and more) and not there yet. Older kernels refuse the call, and the pages then come one
// by one as before.
void PrepareToWrite(std::uint8_t* data, std::size_t size);

}  // namespace orvane::imaging
