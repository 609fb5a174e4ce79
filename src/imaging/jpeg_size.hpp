// The size of a JPEG picture from its frame header, read without decoding anything, so that a
// server can refuse or plan work on a picture before it decodes it.
#pragma once

#include <optional>
#include <string>

namespace orvane::imaging {

struct PictureSize {
  int width = 0, height = 0;
};

// Nothing when the file is no regular one, cannot be read or its header is not found in its first
// 256 KiB; the decoder then says what is wrong with it.
std::optional<PictureSize> JpegSize(const std::string& path);

}  // namespace orvane::imaging
