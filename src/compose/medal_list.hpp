// The medal list: bracketed medal codes, each optionally followed by a separator character and a
// count, as in "[dsm]x2[mom]".
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/text.hpp"

namespace orvane::compose {

struct MedalEntry {
  std::string code;  // as typed, possibly empty
  std::int32_t count = 1;
  bool operator==(const MedalEntry&) const = default;
};

// A count that does not convert in an entry other than the last one.
class CheckIdLineError : public std::runtime_error {
 public:
  CheckIdLineError() : std::runtime_error("Error: Check ID Line") {}
};

// The count of the last entry does not convert: the standard conversion failure, about the medal
// list.
class MedalCountError : public text::ConversionError {
 public:
  using text::ConversionError::ConversionError;
};

// Hands the entries of a medal list to `consumer` one at a time, each after the consumer has
// finished with the one before. An empty list has no entries; any other has at least one.
// Throws CheckIdLineError, or MedalCountError for the count of the last entry, which is not
// trimmed.
void ForEachMedalEntry(std::string_view medalList,
                       const std::function<void(const MedalEntry&)>& consumer);

}  // namespace orvane::compose
