/*
 * Reads files and standard input through small stream numbers. openstream takes the lowest free
 * number and tells the outcome in result; the other calls use that number until closestream frees
 * it. They share a table of descriptors, and a count of bytes read that lets seekstream go forward
 * in a pipe too.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace lw {

namespace {

constexpr int MAXSTREAMS = 4;
// Entry 0 is never used, so openstream can return 0 for failure; a negative descriptor marks a
// free number.
int streamfd[MAXSTREAMS + 1] = {-1, -1, -1, -1, -1};  // by stream number, 1..MAXSTREAMS
char streamname[MAXSTREAMS + 1][256];                    // for injected faults
long streamread[MAXSTREAMS + 1];                         // bytes read from the start

StreamOpen whyfor(int e) {
    switch (e) {
    case ENOENT: return StreamOpen::notfound;
    case ENOTDIR: case ELOOP: return StreamOpen::nofolder;
    case EACCES: case EPERM: return StreamOpen::denied;
    case EISDIR: return StreamOpen::folder;
    default: return StreamOpen::failed;
    }
}

}  // namespace

int openstream(const char* path, StreamOpen& result) {
    int number = 1;
    while (number <= MAXSTREAMS && streamfd[number] >= 0) ++number;
    if (number > MAXSTREAMS) {
        result = StreamOpen::failed;
        return 0;
    }
    const bool input = std::strcmp(path, "-") == 0;
    if (platform().fault(Device::open, path) != 0) {
        result = StreamOpen::failed;
        return 0;
    }
    // Standard input is duplicated, so that closestream leaves descriptor 0 itself open.
    const int fd = input ? ::dup(0) : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result = whyfor(errno);
        return 0;
    }
    struct stat st;
    // A folder can be opened read-only without an error, so it is caught here and not by whyfor.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        result = StreamOpen::folder;
        return 0;
    }
    streamfd[number] = fd;
    streamread[number] = 0;
    // The last byte is never written and stays zero, so a longer path is cut to 255 bytes but
    // still ends.
    std::strncpy(streamname[number], path, sizeof streamname[number] - 1);
    result = StreamOpen::opened;
    return number;
}

long readstream(int stream, void* buffer, long len) {
    if (stream < 1 || stream > MAXSTREAMS || streamfd[stream] < 0) return -1;
    if (platform().fault(Device::read, streamname[stream]) != 0) return -1;
    for (;;) {
        const ssize_t n = ::read(streamfd[stream], buffer, static_cast<size_t>(len));
        if (n >= 0) {
            streamread[stream] += static_cast<long>(n);
            return static_cast<long>(n);
        }
        if (errno != EINTR) return -1;
    }
}

long streamsize(int stream) {
    struct stat st;
    if (stream < 1 || stream > MAXSTREAMS || streamfd[stream] < 0) return 0;
    return ::fstat(streamfd[stream], &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : 0;
}

bool seekstream(int stream, long offset) {
    if (stream < 1 || stream > MAXSTREAMS || streamfd[stream] < 0 || offset < 0) return false;
    struct stat st;
    if (::fstat(streamfd[stream], &st) == 0 && S_ISREG(st.st_mode)) {
        if (offset > st.st_size || ::lseek(streamfd[stream], offset, SEEK_SET) < 0) return false;
        streamread[stream] = offset;
        return true;
    }
    // A pipe cannot be repositioned, so bytes are read and dropped: from 30000 to 100000 it asks
    // for 65536, then, if all came, 4464. An offset already passed skips the loop and gives false.
    char skipped[65536];
    while (streamread[stream] < offset) {
        const long want = offset - streamread[stream];
        const long n = readstream(stream, skipped, want < static_cast<long>(sizeof skipped) ? want : static_cast<long>(sizeof skipped));
        if (n <= 0) return false;
    }
    return streamread[stream] == offset;
}

void closestream(int stream) {
    if (stream < 1 || stream > MAXSTREAMS || streamfd[stream] < 0) return;
    ::close(streamfd[stream]);
    streamfd[stream] = -1;
}

}  // namespace lw
