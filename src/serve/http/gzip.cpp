/*
 * Compresses a whole buffer into a gzip file in one zlib call, and decides from an Accept-Encoding
 * header whether a client takes that coding. The two functions share no state. The header is read
 * item by item from the left, up to the first item that settles the answer.
 */
#include "serve/http/gzip.hpp"

#include <zlib.h>

#include <new>
#include <stdexcept>

#include "text/text.hpp"

namespace orvane::serve {

std::vector<std::uint8_t> Gzip(std::string_view bytes) {
  z_stream stream{};
  // 16 more window bits: a gzip header and trailer instead of zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  // Declared only once deflateInit2 has succeeded, so zlib's state is freed on every way out, also
  // when allocating the output or deflate fails.
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  // With room for deflateBound's worst case, a single Z_FINISH call can complete the stream; the
  // vector is then cut to what was written.
  std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip failed");
  out.resize(stream.total_out);
  return out;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    // Moved past this item before it is judged, so that each `continue` below goes on to the next.
    acceptEncoding = comma == std::string_view::npos ? "" : acceptEncoding.substr(comma + 1);
    const std::size_t semicolon = item.find(';');
    std::string_view coding = item.substr(0, semicolon);
    std::string_view params =
        semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    const auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      return s;
    };
    coding = trim(coding);
    params = trim(params);
    if (!text::SameText(coding, "gzip") && !text::SameText(coding, "x-gzip") && coding != "*") {
      continue;
    }
    // "q=0", "q=0.0", "q=0.000": refused; any other weight takes it.
    if (params.size() >= 3 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
      const std::string_view weight = params.substr(2);
      if (weight.find_first_not_of("0.") == std::string_view::npos) {
        // A refused "*" speaks only for codings not named, so "*;q=0, gzip" still ends in true,
        // while "gzip;q=0" refuses at once.
        if (coding == "*") continue;
        return false;
      }
    }
    return true;
  }
  return false;
}

}  // namespace orvane::serve
