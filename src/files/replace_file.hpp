// Replacing a file whole, so that no reader ever sees a part of the new one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::files {

// Why a file could not be replaced, in words for the keeper.
struct ReplaceRefusal {
  std::string reason;
};

// Replaces the file at `path` by `bytes` atomically: written to a new file beside it, flushed to
// disk, given the old file's owner and mode, renamed over it, and the folder flushed. Readers see
// either the old file or the new one, never a part. When `expected` is given, refused if the file
// no longer holds exactly those bytes (compared just before the rename, as far as one process can).
// A read-only folder or file is refused with a reason saying so.
std::optional<ReplaceRefusal> ReplaceFile(const std::string& path, std::string_view bytes,
                                          std::optional<std::string_view> expected = std::nullopt);

}  // namespace orvane::files
