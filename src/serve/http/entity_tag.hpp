// The validators of the server's answers.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "files/content_digest.hpp"

namespace orvane::serve {

// The ETag of an answer: its inputs and, of every file it was made from, the name in the data
// file and what it held. Neither where the files are nor their times go in, so that servers on
// copies of the files agree however the copies were made; the times only tell when a file must be
// read again.
std::string EntityTag(std::string_view key, const files::FileVersion& data,
                      const std::map<std::string, files::FileVersion>& pictures);

// Whether an If-None-Match header names `etag` (weak or strong, or "*").
bool NamesTag(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace orvane::serve
