#include "platform/hostsettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/machine.h"

namespace lw {

const char* hostsetting(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

long readhostfile(const char* path, long offset, void* buffer, long len) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int e = 0;
    const long done = readall(fd, offset, buffer, len, e);
    ::close(fd);
    return e != 0 && done == 0 ? -1 : done;
}

}  // namespace lw
