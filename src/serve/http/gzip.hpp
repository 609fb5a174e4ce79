// Bodies sent compressed to browsers that accept it: gzip through zlib.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::serve {

// The gzip file of `bytes`, compressed as well as zlib can: it is made once and sent often.
// Throws std::runtime_error when zlib fails, std::bad_alloc when memory runs out.
std::vector<std::uint8_t> Gzip(std::string_view bytes);

// Whether an Accept-Encoding header takes gzip: named (or "*") without "q=0".
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace orvane::serve
