// The program's cache on the host: files it can always make again from
// others (the positions of a folder of studies), under
// $XDG_CACHE_HOME/linewise/, without that variable ~/.cache/linewise/.
// Nothing here asks the error handler: a cache that cannot be read or
// written is only made again.
#pragma once

#include <cstdint>

namespace lw {

// The host path of a file of the cache folder, the folder made when missing;
// false when there is no such folder (no home, or it cannot be made).
bool hostcachefile(const char* leaf, char* out, int capacity);
// What tells a host folder from every other while it exists: its device
// and inode. False when it is no folder.
bool hostfolderidentity(const char* folder, uint64_t& device, uint64_t& inode);
// A host file written whole under a temporary name beside it, then given its
// name, so that a reader finds the older file or this one, never a part.
// Not synced: a cache lost with the machine is made again. False when the
// older file (or none) stays.
bool writehostwhole(const char* path, const void* bytes, long len);

}  // namespace lw
