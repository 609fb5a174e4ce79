// What a string holds on the heap beyond itself, for the memory budget's counts.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::serve {

// Nothing for a short string kept inside the object itself.
inline std::size_t HeapSize(const std::string& text) {
  const char* inside = reinterpret_cast<const char*>(&text);
  const bool inline_ = text.data() >= inside && text.data() < inside + sizeof(std::string);
  return inline_ ? 0 : text.capacity() + 1;
}

}  // namespace orvane::serve
