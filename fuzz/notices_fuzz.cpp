// The Orvane-Notices header from any codes and counts: it stays one header line of printable
// ASCII, within what proxies keep for an answer's headers.
#include <cstdint>
#include <string>

#include "compose/outcome.hpp"
#include "serve/site/notices_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  orvane::compose::Notices notices;
  notices.medalsOutside = data[0];
  notices.medalsCut = static_cast<std::int64_t>(data[1]) << 40;
  // The codes are the input's NUL-separated pieces, each a fallback code or a count ignored.
  std::string piece;
  for (std::size_t i = 2; i <= size; ++i) {
    if (i < size && data[i] != 0) {
      piece.push_back(static_cast<char>(data[i]));
      continue;
    }
    if (piece.size() % 2) {
      notices.fallbackCodes.push_back(piece);
    } else {
      notices.countsIgnored.push_back({piece, static_cast<std::int32_t>(piece.size()) - 7});
    }
    piece.clear();
  }
  const std::string header = orvane::serve::NoticesHeader(notices);
  if (header.size() > 3072) __builtin_trap();
  for (const char c : header) {
    if (c <= 0x20 || c >= 0x7f) __builtin_trap();
  }
  return 0;
}
