// A finished HTTP response: shared between the response cache and the connections sending it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "composition/create_uniform.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::serve {

struct Reply {
  int status = 200;
  std::string contentType;
  std::string etag;  // quoted, or empty for none
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `head`, then the rows of `rows` as the bitmap keeps them (a BMP file's pixel data),
  // so that a BMP picture is sent without copying it.
  std::vector<std::uint8_t> head;
  imaging::Bitmap rows;
  // What the command noticed while drawing a uniform, for the page to show beside the picture.
  composition::Notices notices;

  std::size_t BodySize() const { return head.size() + rows.DataSize(); }
};

inline Reply TextReply(int status, std::string contentType, std::string_view body) {
  Reply reply;
  reply.status = status;
  reply.contentType = std::move(contentType);
  reply.head.assign(body.begin(), body.end());
  return reply;
}

}  // namespace orvane::serve
