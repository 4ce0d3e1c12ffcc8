#include "platform/hostsettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/machine.h"

namespace lw {

const char* hostsetting(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

long readhostfile(const char* path, long offset, void* buffer, long len) {
    // Without waiting (a FIFO's open waits for a writer), and only a regular
    // file of a bounded size: a device or a pipe has no end, and a file
    // larger than the bound is read by no caller in good time.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    const auto refused = [&](const char* why) {
        ::close(fd);
        char text[512];
        std::snprintf(text, sizeof text, "linewise: %s %s: not read", path, why);
        reporterror(text);
        return -1L;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refused("is not a regular file");
    if (st.st_size > HOSTFILEMAX) {
        char why[40];
        std::snprintf(why, sizeof why, "is larger than %ld MiB", HOSTFILEMAX >> 20);
        return refused(why);
    }
    if (offset >= HOSTFILEMAX) len = 0;
    else if (len > HOSTFILEMAX - offset) len = HOSTFILEMAX - offset;
    int e = 0;
    const long done = readall(fd, offset, buffer, len, e);
    ::close(fd);
    return e != 0 && done == 0 ? -1 : done;
}

}  // namespace lw
