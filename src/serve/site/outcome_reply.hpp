// The answer to a Create Uniform run that did not end with a picture: 422 with JSON that holds the
// window's own text, {"kind": "error" | "message" | "failure", "message": "...", "field": "..."};
// a failure adds "failureKind" ("conversion", "notJpeg", "picture", "file", ...) and, when a
// picture was being read, "picture" (as the data file names it), for the page to say more.
#pragma once

#include <memory>
#include <string>

#include "compose/outcome.hpp"
#include "serve/http/reply.hpp"

namespace orvane::serve {

// For any ending but a picture; a failure's text as the failure box words it.
std::shared_ptr<const Reply> OutcomeReply(const compose::Outcome& outcome);
// A failure of a picture on its own, its text as the failure box words it.
std::shared_ptr<const Reply> FailureReply(const std::string& message);

// Not the request's fault, and no use asking again soon, so without Retry-After and kept by no
// cache: 503 while no data file is taken (`reason` says why), and 500 for a picture larger than
// the memory budget could ever hold. The same JSON, failureKind "dataFile" or "tooLarge".
std::shared_ptr<const Reply> NoDataFileReply(const std::string& reason);
std::shared_ptr<const Reply> BeyondMemoryReply();

}  // namespace orvane::serve
