// Journal files.
//
// A journal is held open and locked (flock) by the program that writes it;
// the lock goes with the process, however it ends, so a journal nobody can
// lock belongs to a program still running, and one that can be locked was
// left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/journalfile.h"

#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {

constexpr int MAXJOURNALS = 4;
// The program starts its journal afresh long before it is this large, so a
// larger file under a journal's name is none of its journals: it is not
// read, however long that would take.
constexpr long LEFTOVERMAX = 64L << 20;

struct Journal {
    int fd = -1;
    char path[JOURNALNAMESIZE] = {};
};
Journal journals[MAXJOURNALS + 1];  // numbers 1..MAXJOURNALS

// Journals live in the current directory; a study name's folder separators
// become part of the file name.
void journalpath(const char* name, char* out, size_t cap) {
    size_t n = 0;
    for (const char* p = name; *p != 0 && n + 1 < cap; ++p) out[n++] = (*p == '\\' || *p == '/') ? '-' : *p;
    out[n] = 0;
}

Journal* journalof(int j) {
    if (j >= 1 && j <= MAXJOURNALS && journals[j].fd >= 0) return &journals[j];
    return nullptr;
}

int freejournal() {
    for (int i = 1; i <= MAXJOURNALS; ++i)
        if (journals[i].fd < 0) return i;
    return 0;
}

// A step on a journal's file, through the platform's fault seam: false when
// a failure is injected there (tests), as when the system refuses the step.
bool allowed(Device device, const char* name) {
    if (platform().fault(device, name) == 0) return true;
    errno = EIO;
    return false;
}

bool writeall(int fd, const char* name, const void* data, long len) {
    if (!allowed(Device::write, name)) return false;
    const char* in = static_cast<const char*>(data);
    long put = 0;
    while (put < len) {
        const ssize_t n = ::write(fd, in + put, static_cast<size_t>(len - put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        put += n;
    }
    return true;
}

bool syncfd(int fd, const char* name) { return allowed(Device::sync, name) && ::fdatasync(fd) == 0; }

void synccurrentfolder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A lock on an open file, without waiting: false when another program holds it.
bool trylock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool lockfd(int fd, const char* name) { return allowed(Device::lock, name) && trylock(fd); }

bool regular(int fd, struct stat& st) { return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode); }

// A file under a journal's name, opened without waiting (an open of a FIFO
// for reading would wait for a writer) and kept only when it is a regular file.
int openregular(const char* path, int flags) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (fd < 0 || regular(fd, st)) return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}

// The temporary of a new journal, made and locked. The start of a program
// removes the journals' temporaries it can lock (clearjournaltemps), and may
// do so between this open and this lock: the lock waits for it (it holds one
// for no longer than its unlink), and a file it removed is made again.
int opentemporary(const char* temp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!allowed(Device::open, temp)) return -1;
        const int fd = ::open(temp, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return -1;
        if (!allowed(Device::lock, temp)) {
            ::close(fd);
            return -1;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat st{};
        const bool held = locked == 0 && ::fstat(fd, &st) == 0;
        if (held && S_ISREG(st.st_mode) && st.st_nlink > 0 && ::ftruncate(fd, 0) == 0) return fd;
        ::close(fd);
        if (!held || st.st_nlink > 0) return -1;
    }
    return -1;
}

bool endswith(const char* s, const char* suffix) {
    const size_t a = std::strlen(s), b = std::strlen(suffix);
    return a > b && std::strcmp(s + a - b, suffix) == 0;
}

}  // namespace

int startjournal(const char* name, const void* data, long len) {
    const int slot = freejournal();
    if (slot == 0) return 0;
    Journal& j = journals[slot];
    journalpath(name, j.path, sizeof j.path);
    char temp[JOURNALNAMESIZE + 32];
    std::snprintf(temp, sizeof temp, "%s.%ld.tmp", j.path, static_cast<long>(::getpid()));
    // Locked before it has its name, so no start finds it unlocked.
    const int fd = opentemporary(temp);
    if (fd < 0) return 0;
    if (!writeall(fd, temp, data, len) || !syncfd(fd, temp) || !allowed(Device::rename, j.path) ||
        ::rename(temp, j.path) != 0) {
        ::unlink(temp);
        ::close(fd);
        return 0;
    }
    synccurrentfolder();
    j.fd = fd;
    return slot;
}

bool appendjournal(int journal, const void* data, long len) {
    Journal* j = journalof(journal);
    return j != nullptr && writeall(j->fd, j->path, data, len);
}

bool syncjournal(int journal) {
    Journal* j = journalof(journal);
    return j != nullptr && syncfd(j->fd, j->path);
}

void closejournal(int journal, bool remove) {
    Journal* j = journalof(journal);
    if (j == nullptr) return;
    if (remove) {
        ::unlink(j->path);
        synccurrentfolder();
    }
    ::close(j->fd);
    j->fd = -1;
}

bool journaltaken(const char* name) {
    char path[JOURNALNAMESIZE];
    journalpath(name, path, sizeof path);
    for (int i = 1; i <= MAXJOURNALS; ++i)
        if (journals[i].fd >= 0 && std::strcmp(journals[i].path, path) == 0) return true;
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    const int fd = openregular(path, O_RDONLY);
    if (fd < 0) return true;
    const bool free = trylock(fd);
    ::close(fd);
    return !free;
}

int leftoverjournals(const char* suffix, char names[][JOURNALNAMESIZE], int max) {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return 0;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (n >= max) break;
        if (!endswith(e->d_name, suffix) || std::strlen(e->d_name) >= JOURNALNAMESIZE) continue;
        struct stat st;
        if (::lstat(e->d_name, &st) != 0) continue;
        char text[JOURNALNAMESIZE + 80];
        if (!S_ISREG(st.st_mode)) {
            std::snprintf(text, sizeof text, "linewise: %s is not a regular file: passed over", e->d_name);
            reporterror(text);
            continue;
        }
        if (st.st_size > LEFTOVERMAX) {
            std::snprintf(text, sizeof text, "linewise: %s is larger than any journal (%ld MiB): not read", e->d_name,
                          LEFTOVERMAX >> 20);
            reporterror(text);
            continue;
        }
        if (journaltaken(e->d_name)) continue;
        std::snprintf(names[n++], JOURNALNAMESIZE, "%s", e->d_name);
    }
    ::closedir(dir);
    // The same order on every start: by name.
    for (int i = 1; i < n; ++i)
        for (int k = i; k > 0 && std::strcmp(names[k - 1], names[k]) > 0; --k) {
            char t[JOURNALNAMESIZE];
            std::memcpy(t, names[k], sizeof t);
            std::memcpy(names[k], names[k - 1], sizeof t);
            std::memcpy(names[k - 1], t, sizeof t);
        }
    return n;
}

namespace {

// NAME + suffix + ".PID.tmp": a journal's temporary.
bool journaltemp(const char* name, const char* suffix) {
    const char* at = std::strstr(name, suffix);
    if (at == nullptr || at == name) return false;
    const char* p = at + std::strlen(suffix);
    if (*p++ != '.' || *p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return std::strcmp(p, ".tmp") == 0;
}

}  // namespace

int clearjournaltemps(const char* suffix) {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return 0;
    int cleared = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (!journaltemp(e->d_name, suffix)) continue;
        // A program still making its journal holds the lock.
        const int fd = openregular(e->d_name, O_RDONLY);
        if (fd < 0) continue;
        struct stat held, named;
        if (trylock(fd) && ::fstat(fd, &held) == 0 && ::lstat(e->d_name, &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && ::unlink(e->d_name) == 0)
            ++cleared;
        ::close(fd);
    }
    ::closedir(dir);
    if (cleared > 0) synccurrentfolder();
    return cleared;
}

int openleftover(const char* name) {
    const int slot = freejournal();
    if (slot == 0) return 0;
    Journal& j = journals[slot];
    journalpath(name, j.path, sizeof j.path);
    if (!allowed(Device::open, j.path)) return 0;
    const int fd = openregular(j.path, O_RDWR);
    if (fd < 0) return 0;
    if (!lockfd(fd, j.path)) {
        ::close(fd);
        return 0;
    }
    j.fd = fd;
    return slot;
}

long readjournal(int journal, long offset, void* buffer, long len) {
    Journal* j = journalof(journal);
    if (j == nullptr) return -1;
    int e = 0;
    const long got = readall(j->fd, offset, buffer, len, e);
    return e == 0 ? got : -1;
}

long journalsize(int journal) {
    Journal* j = journalof(journal);
    struct stat st;
    if (j == nullptr || ::fstat(j->fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

bool setjournalaside(int journal, char* newname, int capacity) {
    Journal* j = journalof(journal);
    if (j == nullptr) return false;
    for (int k = 1; k < 100; ++k) {
        char aside[JOURNALNAMESIZE + 16];
        if (k == 1)
            std::snprintf(aside, sizeof aside, "%s.aside", j->path);
        else
            std::snprintf(aside, sizeof aside, "%s.aside%d", j->path, k);
        // link fails on a name that is there: nothing already set aside is replaced.
        if (!allowed(Device::rename, j->path)) return false;
        if (::link(j->path, aside) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::unlink(j->path);
        synccurrentfolder();
        std::snprintf(newname, static_cast<size_t>(capacity), "%s", aside);
        ::close(j->fd);
        j->fd = -1;
        return true;
    }
    return false;
}

}  // namespace lw
