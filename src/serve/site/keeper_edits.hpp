// The keeper's sheet writing what was placed on it into the data file: a preview of the lines,
// the write once the keeper confirms, and the undo of the last write. Each is refused, in words
// for the keeper, when the data file changed since the sheet was drawn, when it cannot be written,
// or when the new file would read worse than the one there.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "serve/http/answer.hpp"

namespace orvane::serve {

class KeeperSheet;
struct ClubFiles;

class KeeperEdits {
 public:
  // Writes the data file of `files`, whose sheet `sheet` is; both must outlive it.
  KeeperEdits(ClubFiles& files, KeeperSheet& sheet);

  // Each takes the request's body (see keeper_request.hpp); the answer is JSON.
  Answer Preview(std::string_view body);
  Answer Apply(std::string_view body);
  Answer Undo();

 private:
  ClubFiles& files_;
  KeeperSheet& sheet_;
  std::mutex writing_;  // one write or undo at a time
  // Of the last apply, until the next: the file before it and after it.
  std::optional<std::string> before_, after_;
  std::string applied_;  // its lines, for the log
};

}  // namespace orvane::serve
