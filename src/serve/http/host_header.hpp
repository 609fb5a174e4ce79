// Whether a request names its Host as HTTP/1.1 asks (RFC 9112 3.2): once, with a value that is a
// host and an optional port. Two Hosts could be read one way here and another by a proxy in front;
// so such a request is refused with 400, as nginx does.
#pragma once

#include <span>
#include <string_view>

#include "serve/http/body_framing.hpp"

namespace orvane::serve {

// Sound: one Host of HTTP/1.1 and later minor versions, at most one of HTTP/1.0; its value empty,
// or a name or IPv4 address or bracketed IPv6 address, and a port of digits after a colon.
bool SoundHost(std::string_view version, std::span<const HeaderField> headers);

}  // namespace orvane::serve
