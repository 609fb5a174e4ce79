// What a handler sees of a request, whatever carries it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::serve {

class Request {
 public:
  virtual ~Request() = default;
  virtual std::string_view Method() const = 0;
  virtual std::string_view Version() const = 0;  // "HTTP/1.1"
  // The path as sent: "/x", or "http://host/x" for an absolute-form target.
  virtual std::string_view Path() const = 0;
  // The length of the request target as sent, query included.
  virtual std::size_t TargetSize() const = 0;
  // A query argument, decoded; nothing when it is not there.
  virtual std::optional<std::string> Argument(const char* name) const = 0;
  // A header's value; nothing when it is not there.
  virtual std::optional<std::string_view> Header(const char* name) const = 0;
};

}  // namespace orvane::serve
