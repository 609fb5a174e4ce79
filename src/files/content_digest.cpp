/*
 * Hashes bytes with nettle's SHA-256 in one pass and spells the kept half as lowercase hex.
 */
#include "files/content_digest.hpp"

#include <nettle/sha2.h>

namespace orvane::files {

ContentDigest ContentDigest::Of(std::string_view data) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  ContentDigest digest;
  sha256_digest(&context, digest.bytes.size(), digest.bytes.data());  // truncated, as allowed
  return digest;
}

std::string ContentDigest::Hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // High four bits first: byte 0x3a gives "3a", so 16 bytes give 32 characters.
  for (const std::uint8_t b : bytes) hex += {kHex[b >> 4], kHex[b & 15]};
  return hex;
}

}  // namespace orvane::files
