/*
 * Finds a place for cache files, tells one host folder from another and replaces a file in one
 * step. A caller gets a path from hostcachefile, which makes the folders on the way, and can hand
 * it to writehostwhole. Failures come back as false, and no state is kept between calls.
 */
#include "platform/cachefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lw {

namespace {

// mkdir makes only the last part of the path, so a missing parent fails. EEXIST is also given for
// a plain file, which the stat then rules out.
bool folderready(const char* path) {
    struct stat st;
    if (::mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool hostcachefile(const char* leaf, char* out, int capacity) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    char base[4096];
    // A relative XDG_CACHE_HOME is not to be used; then the home's .cache.
    if (xdg != nullptr && xdg[0] == '/') {
        if (std::snprintf(base, sizeof base, "%s", xdg) >= int(sizeof base)) return false;
    } else if (home != nullptr && home[0] == '/') {
        if (std::snprintf(base, sizeof base, "%s/.cache", home) >= int(sizeof base)) return false;
    } else {
        return false;
    }
    if (!folderready(base)) return false;
    const size_t len = std::strlen(base);
    // Added in place after base, which must exist first because folderready makes one level at a
    // time.
    if (std::snprintf(base + len, sizeof base - len, "/linewise") >= int(sizeof base - len) || !folderready(base))
        return false;
    return std::snprintf(out, static_cast<size_t>(capacity), "%s/%s", base, leaf) < capacity;
}

bool hostfolderidentity(const char* folder, uint64_t& device, uint64_t& inode) {
    struct stat st;
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool writehostwhole(const char* path, const void* bytes, long len) {
    char temporary[4200];
    if (std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= int(sizeof temporary)) return false;
    const int fd = ::mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return false;
    const char* at = static_cast<const char*>(bytes);
    long left = len;
    while (left > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        left -= n;
    }
    // close stands first so that the descriptor is released even when bytes are left over.
    const bool written = ::close(fd) == 0 && left == 0;
    if (written && ::rename(temporary, path) == 0) return true;
    ::unlink(temporary);
    return false;
}

}  // namespace lw
