// The host's settings and files, named the host's way.
#pragma once

#include <cstdint>

namespace lw {

// A setting from the environment (LINEWISE_ENGINE...), null when not set or empty.
const char* hostsetting(const char* name);
// Part of a file named by a path of the host ("/" between folders): bytes
// read from offset, 0 past its end, -1 when it cannot be read. Only a regular
// file is read: a pipe, a device or a folder under the name cannot be.
long readhostfile(const char* path, long offset, void* buffer, long len);
// The length of a regular file of the host; -1 for anything else or nothing.
long hostfilesize(const char* path);
// When a file or folder of the host last changed (its modification and
// status-change times together, in nanoseconds); -1 when there is none.
long long hoststamp(const char* path);
// A shared library of the host loaded by its name, null when it cannot be;
// a function of it by name, null when it has none.
void* hostlibrary(const char* name);
void* hostfunction(void* library, const char* name);

}  // namespace lw
