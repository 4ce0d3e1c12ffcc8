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

#include "platform/machine.h"

namespace lw {

namespace {

constexpr int MAXJOURNALS = 4;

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

bool writeall(int fd, const void* data, long len) {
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

void synccurrentfolder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A lock on an open file, without waiting: false when another program holds it.
bool lockfd(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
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
    const int fd = ::open(temp, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    // Locked before it has its name, so no start finds it unlocked.
    if (!lockfd(fd) || !writeall(fd, data, len) || ::fdatasync(fd) != 0 || ::rename(temp, j.path) != 0) {
        ::close(fd);
        ::unlink(temp);
        return 0;
    }
    synccurrentfolder();
    j.fd = fd;
    return slot;
}

bool appendjournal(int journal, const void* data, long len, bool sync) {
    Journal* j = journalof(journal);
    if (j == nullptr) return false;
    if (!writeall(j->fd, data, len)) return false;
    return !sync || ::fdatasync(j->fd) == 0;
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
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = lockfd(fd);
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
        if (::stat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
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

int openleftover(const char* name) {
    const int slot = freejournal();
    if (slot == 0) return 0;
    Journal& j = journals[slot];
    journalpath(name, j.path, sizeof j.path);
    const int fd = ::open(j.path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    if (!lockfd(fd)) {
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
