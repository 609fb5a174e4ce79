// What libmicrohttpd tells of a connection's request: the client's address, its headers, its
// query's arguments, and the status libmicrohttpd queued itself for a request it refused.
#pragma once

#include <microhttpd.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace orvane::serve {

// The client's address as text; "-" when it is not known.
std::string ClientOf(MHD_Connection* connection);

// A header's value; empty when the request has none.
std::string_view HeaderOf(MHD_Connection* connection, const char* name);

// The status libmicrohttpd queued itself, for a request it refused (431, 400, ...); 0 for none.
int StatusQueuedBy(MHD_Connection* connection);

namespace detail {

// A request's headers or its query's arguments (decoded), read into a vector of pairs of views.
template <typename Fields>
struct Reading {
  Fields& fields;
  bool lost = false;  // for want of memory
};

template <typename Fields>
MHD_Result Collect(void* into, MHD_ValueKind, const char* key, std::size_t keySize,
                   const char* value, std::size_t valueSize) {
  auto& reading = *static_cast<Reading<Fields>*>(into);
  try {
    reading.fields.push_back({std::string_view(key, keySize),
                              std::string_view(value ? value : "", value ? valueSize : 0)});
  } catch (const std::bad_alloc&) {
    reading.lost = true;
    return MHD_NO;
  }
  return MHD_YES;
}

}  // namespace detail

// Reads a request's headers or its query's arguments (decoded) into `fields`, a vector of pairs of
// views. False when memory ran out before all of them were read. Room for exactly as many is made
// first: a head may hold a thousand short lines.
template <typename Fields>
bool ReadAll(MHD_Connection* connection, MHD_ValueKind kind, Fields& fields) {
  try {
    fields.reserve(static_cast<std::size_t>(
        std::max(0, MHD_get_connection_values_n(connection, kind, nullptr, nullptr))));
  } catch (const std::bad_alloc&) {
    return false;
  }
  detail::Reading<Fields> reading{fields};
  MHD_get_connection_values_n(connection, kind, &detail::Collect<Fields>, &reading);
  return !reading.lost;
}

}  // namespace orvane::serve
