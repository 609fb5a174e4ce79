/*
 * Adds up the memory one finished reply holds, the object itself included, counting its vectors by
 * capacity rather than by elements in use.
 */
#include "serve/reply.hpp"

#include "serve/held_size.hpp"

namespace orvane::serve {

std::size_t Reply::HeldSize() const {
  // sizeof does not evaluate its operand, so front() is not called even when there are no headers.
  std::size_t held = sizeof(Reply) + HeapSize(contentType) + HeapSize(etag) + head.capacity() +
                     rows.DataSize() + headers.capacity() * sizeof(headers.front());
  for (const auto& [name, value] : headers) held += HeapSize(name) + HeapSize(value);
  held += notices.fallbackCodes.capacity() * sizeof(std::string);
  for (const std::string& code : notices.fallbackCodes) held += HeapSize(code);
  held += notices.countsIgnored.capacity() * sizeof(composition::MedalEntry);
  for (const composition::MedalEntry& entry : notices.countsIgnored) held += HeapSize(entry.code);
  return held;
}

}  // namespace orvane::serve
