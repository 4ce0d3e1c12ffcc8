// The host's settings and files, named the host's way.
#pragma once

#include <cstdint>



namespace lw {

// A setting from the environment (LINEWISE_ENGINE...), null when not set or empty.
const char* hostsetting(const char* name);
// Part of a file named by a path of the host ("/" between folders): bytes
// read from offset, 0 past its end, -1 when it cannot be read. Only a regular
// file of at most HOSTFILEMAX bytes is read (16 times Debian's opening table);
// anything else is refused, and named on standard error.
constexpr long HOSTFILEMAX = 4L << 20;
long readhostfile(const char* path, long offset, void* buffer, long len);

}  // namespace lw
