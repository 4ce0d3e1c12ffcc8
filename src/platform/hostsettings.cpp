#include "platform/hostsettings.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/machine.h"

namespace lw {

const char* hostsetting(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

long readhostfile(const char* path, long offset, void* buffer, long len) {
    // Opened without waiting for a writer, so that a pipe cannot hold the program.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    int e = 0;
    const long done = readall(fd, offset, buffer, len, e);
    ::close(fd);
    return e != 0 && done == 0 ? -1 : done;
}

long hostfilesize(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

long long hoststamp(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    const uint64_t ns = 1000000000;
    const uint64_t m = static_cast<uint64_t>(st.st_mtim.tv_sec) * ns + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    const uint64_t c = static_cast<uint64_t>(st.st_ctim.tv_sec) * ns + static_cast<uint64_t>(st.st_ctim.tv_nsec);
    return static_cast<long long>((m ^ c * 31) & 0x3FFFFFFFFFFFFFFFULL);  // never negative
}

void* hostlibrary(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* hostfunction(void* library, const char* name) { return library == nullptr ? nullptr : ::dlsym(library, name); }

}  // namespace lw
