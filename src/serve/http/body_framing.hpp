// Whether a request's head says plainly where its body ends (RFC 9112 6.3). With two readings
// possible, a proxy in front and this server could split the bytes into different requests; so
// such a request is refused and its connection closed, as nginx does.
#pragma once

#include <span>
#include <string_view>

namespace orvane::serve {

struct HeaderField {
  std::string_view name, value;
};

// Sound: at most one Content-Length, of digits only, and not beside a Transfer-Encoding; for GET
// and HEAD, which are answered without reading a body, no body at all. A header continued on a
// folded line is no plain framing: libmicrohttpd joins such a line to the header's name.
bool SoundFraming(std::string_view method, std::span<const HeaderField> headers);

}  // namespace orvane::serve
