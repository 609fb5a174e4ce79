// What a file holds, in a few bytes: equal for equal bytes on any machine, whatever the file's
// name, times or place, so that servers sharing copies of the files name their versions alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_stamp.hpp"

namespace orvane::files {

struct ContentDigest {
  std::array<std::uint8_t, 16> bytes{};  // the first half of their SHA-256

  static ContentDigest Of(std::string_view data);
  std::string_view View() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  std::string Hex() const;
  bool operator==(const ContentDigest&) const = default;
};

// One version of a file as it was read: the stamp tells cheaply whether the file may have changed
// since, the digest what it held.
struct FileVersion {
  FileStamp stamp;
  ContentDigest digest;
};

}  // namespace orvane::files
