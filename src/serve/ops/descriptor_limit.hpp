// Connections are descriptors: the process's limit on open files bounds how many it can hold, and
// the usual soft limit (1,024) is far below the connections a server is asked to keep.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::serve {

// Raises the soft limit on open files to the hard one; the soft limit it has then.
std::size_t RaiseDescriptorLimit();

// Descriptors a server with `threads` network threads holds besides its connections: standard
// streams, the listening socket, each thread's poll and wake-up descriptors, and the files its
// workers read.
std::size_t DescriptorsBesideConnections(unsigned threads);

// The connections that fit in `limit` open files, at most `wanted`.
unsigned ConnectionsThatFit(unsigned wanted, unsigned threads, std::size_t limit);

// A server that holds fewer connections than this (or than `wanted`, when fewer are asked for) is
// one idle client away from keeping everyone out: it is not started.
inline constexpr unsigned kFewestConnections = 16;

// Why a server of `threads` that is asked for `wanted` connections cannot start in `limit` open
// files, with the limit to raise it to; empty when enough of them fit.
std::string DescriptorShortage(unsigned wanted, unsigned threads, std::size_t limit);

}  // namespace orvane::serve
