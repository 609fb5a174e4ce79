// A finished HTTP response: shared between the response cache and the connections sending it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/bitmap.hpp"
#include "serve/http/memory_budget.hpp"

namespace orvane::serve {

struct Reply {
  int status = 200;
  std::string contentType;
  std::string etag;  // quoted, or empty for none
  // With an ETag: whether caches may keep it for --max-age without asking again (what members'
  // pages embed), or keep it but ask each time (pages that must show a change at once).
  bool keptForMaxAge = false;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `head`, then the rows of `rows` as the bitmap keeps them (a BMP file's pixel data),
  // so that a BMP picture is sent without copying it. With an enlargement, each pixel of `rows`
  // goes out as a square of that many pixels, made row by row as the body is sent, so that the
  // enlarged picture never exists whole.
  std::vector<std::uint8_t> head;
  imaging::Bitmap rows;
  int enlargement = 1;
  // A reply kept without its body (one too large to keep): enough for 304 and HEAD, while its
  // body is made again for GET.
  bool withoutBody = false;
  std::size_t sizeWithoutBody = 0;
  // What the reply holds, counted in the server's memory budget while it lives.
  MemoryBudget::Grant memory;

  std::size_t RowsSize() const { return imaging::EnlargedDataSize(rows, enlargement); }
  std::size_t BodySize() const { return withoutBody ? sizeWithoutBody : head.size() + RowsSize(); }
  // The bytes it holds: its body, its headers, and itself.
  std::size_t HeldSize() const {
    std::size_t held = sizeof(Reply) + HeapSize(contentType) + HeapSize(etag) + head.capacity() +
                       rows.DataSize() + headers.capacity() * sizeof(headers.front());
    for (const auto& [name, value] : headers) held += HeapSize(name) + HeapSize(value);
    return held;
  }
};

inline Reply TextReply(int status, std::string contentType, std::string_view body) {
  Reply reply;
  reply.status = status;
  reply.contentType = std::move(contentType);
  reply.head.assign(body.begin(), body.end());
  return reply;
}

}  // namespace orvane::serve
