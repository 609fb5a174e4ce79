// The decoder's two sources of JPEG data for libjpeg: a file descriptor read in blocks, and bytes
// held in memory. Where the data runs out, both end the picture as libjpeg's own sources do.
#pragma once

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

namespace orvane::imaging {

inline constexpr std::size_t kInputBufferSize = 64 * 1024;

// A source manager over a file descriptor, after the library's own stdio source.
struct FdSource {
  jpeg_source_mgr pub;
  int fd;
  bool atStart;
  JOCTET buffer[kInputBufferSize];
};

// A source manager over bytes in memory: everything is in the buffer from the start.
struct MemorySource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  std::size_t size;
};

// Each sets up the callbacks of its source once; fd, data and size are set before each picture.
void SetUpFdSource(FdSource& source);
void SetUpMemorySource(MemorySource& source);

}  // namespace orvane::imaging
