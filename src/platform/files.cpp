// Record files, text files and directories on the host file system.
//
// The program names files with "\" between directories, and study files
// written by older versions carry upper-case names. A name part that does
// not exist as typed is matched with one that differs only in letter case.
// Files that are only read are looked for in the current directory first,
// then in the program's data folder. Failures become the error numbers of
// the handler.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files.h"

#include "platform/errors.h"
#include "platform/hostsettings.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {

constexpr int MAXFILES = 16;
constexpr int TEXTBUFFER = 4096;
// A text file is read sequentially up to this many bytes and reads as ended
// there: the help shows at most 1,000 rows of 80 characters, so a file longer
// than this holds nothing more to show, and an endless line cannot keep the
// program reading.
constexpr long TEXTREADMAX = 1L << 20;

struct OpenFile {
    int fd = -1;
    int reclen = 0;
    bool text = false;
    char buffer[TEXTBUFFER];  // sequential reading
    int bufpos = 0, buflen = 0;
    long textread = 0;        // bytes read sequentially so far
    bool ended = false;
    // A replacement: written as `temp`, later renamed to `target`. It keeps
    // its number after it is closed, until it is installed or dropped.
    bool replacement = false;
    char name[256] = {};      // as the program gave it (for injected faults)
    char temp[PATH_MAX] = {};
    char target[PATH_MAX] = {};
};

OpenFile files[MAXFILES + 1];  // numbers 1..MAXFILES

int errorfor(int e, bool missingdir) {
    switch (e) {
    case ENOENT: return missingdir ? 76 : 53;
    case ENOTDIR: return 76;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EEXIST: return 75;
    case ENAMETOOLONG: case EINVAL: case EILSEQ: return 64;
    case ENOSPC: case EDQUOT: case EFBIG: return 61;
    case ENOMEM: return 7;
    case ENXIO: case ENODEV: return 68;
    case EAGAIN: case EBUSY: case ETIMEDOUT: return 24;
    case ENOMEDIUM: return 71;
    case EMEDIUMTYPE: return 72;
    case EIO: return 57;
    case ELOOP: return 76;  // the path cannot be followed
    // Anything else will not pass by trying again: the step is given up.
    default: return 75;
    }
}

// A failure injected by the platform (tests): an error number or, given as a
// negative number, what the system would have said (an errno).
int injected(Device device, const char* name, bool missingdir = false) {
    const int err = platform().fault(device, name);
    return err < 0 ? errorfor(-err, missingdir) : err;
}

// Characters a study or data file name may not hold (wildcards, quotes,
// redirections and control characters).
bool validname(const char* name) {
    if (name[0] == 0) return false;
    for (const char* p = name; *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || std::strchr("*?\"<>|", c) != nullptr) return false;
    }
    return std::strlen(name) < 240;
}

bool exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// The host path of name under base as it is spelt, each '\\' a '/'; false
// when it does not fit or ends in a separator.
bool literalpath(const char* base, const char* name, char* out, size_t cap) {
    size_t at = base[0] != 0 ? static_cast<size_t>(std::snprintf(out, cap, "%s/", base)) : 0;
    if (at >= cap) return false;
    const char* p = name;
    if (*p == '\\' || *p == '/') at = 0;
    for (; *p != 0 && at + 1 < cap; ++p) {
        const char c = *p == '\\' ? '/' : *p;
        if (c != '/' || at == 0 || out[at - 1] != '/') out[at++] = c;
    }
    out[at] = 0;
    return *p == 0 && at > 0 && out[at - 1] != '/';
}

// Build the host path of name under base ("" for the current directory),
// matching each part case-insensitively where the exact part is missing
// (the last part only when searchlast: a file about to be made is not looked for).
// Returns true when the path was found as it is spelt; false says nothing.
bool hostpath(const char* base, const char* name, char* out, size_t cap, bool searchlast = true) {
    // A path that is there as it is spelt is found with one look, not one per part.
    if (searchlast && literalpath(base, name, out, cap) && exists(out)) return true;
    size_t len = 0;
    out[0] = 0;
    if (base[0] != 0) len = static_cast<size_t>(std::snprintf(out, cap, "%s/", base));
    if (name[0] == '\\' || name[0] == '/') {
        len = 0;
        out[len++] = '/';
        out[len] = 0;
    }
    const char* p = name;
    while (*p == '\\' || *p == '/') ++p;
    while (*p != 0 && len + 2 < cap) {
        char part[256];
        size_t n = 0;
        while (*p != 0 && *p != '\\' && *p != '/' && n < sizeof part - 1) part[n++] = *p++;
        part[n] = 0;
        while (*p == '\\' || *p == '/') ++p;
        const size_t start = len;
        len += static_cast<size_t>(std::snprintf(out + len, cap - len, "%s", part));
        if (len >= cap) len = cap - 1;
        if ((searchlast || *p != 0) && !exists(out) && std::strcmp(part, ".") != 0 && std::strcmp(part, "..") != 0) {
            out[start] = 0;
            DIR* dir = ::opendir(start == 0 ? "." : out);
            if (dir != nullptr) {
                while (const dirent* e = ::readdir(dir))
                    if (strcasecmp(e->d_name, part) == 0) {
                        std::snprintf(part, sizeof part, "%s", e->d_name);
                        break;
                    }
                ::closedir(dir);
            }
            len = start + static_cast<size_t>(std::snprintf(out + start, cap - start, "%s", part));
            if (len >= cap) len = cap - 1;
        }
        if (*p != 0 && len + 1 < cap) out[len++] = '/', out[len] = 0;
    }
    return false;
}

bool parentmissing(const char* path) {
    char parent[PATH_MAX];
    std::snprintf(parent, sizeof parent, "%s", path);
    char* slash = std::strrchr(parent, '/');
    if (slash == nullptr) return false;
    if (slash == parent) return false;
    *slash = 0;
    struct stat st;
    return ::stat(parent, &st) != 0 || !S_ISDIR(st.st_mode);
}

// The folder that holds a path, brought to the disk (its entries: a file or
// folder just made there).
void syncparent(const char* path) {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr)
        std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Where a file to be read is: the current directory, else the first data
// folder that holds it. When none does, standard error names every folder
// that was searched, so that a user can see where the program looked.
void findforreading(const char* name, char* out, size_t cap) {
    if (hostpath("", name, out, cap) || exists(out)) return;
    if (name[0] == '\\' || name[0] == '/') return;
    const char* folders[MAXDATAFOLDERS];
    const int n = platform().datafolders(folders, MAXDATAFOLDERS);
    char other[PATH_MAX];
    for (int i = 0; i < n; ++i) {
        hostpath(folders[i], name, other, sizeof other);
        if (exists(other)) {
            std::snprintf(out, cap, "%s", other);
            return;
        }
    }
    if (n == 0) return;  // a machine without data folders: the caller says what is missing
    static char report[(MAXDATAFOLDERS + 3) * PATH_MAX];
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) std::snprintf(here, sizeof here, ".");
    size_t len = static_cast<size_t>(std::snprintf(report, sizeof report, "linewise: %s is in none of: %s", name, here));
    for (int i = 0; i < n && len < sizeof report; ++i)
        len += static_cast<size_t>(std::snprintf(report + len, sizeof report - len, ", %s", folders[i]));
    reporterror(report);
}

// A file opened to be read or written in place is a regular file; anything
// else is named on standard error.
bool regularfile(int fd, const char* name) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    char text[320];
    std::snprintf(text, sizeof text, "linewise: %s is not a regular file: not opened", name);
    reporterror(text);
    return false;
}

int freeslot() {
    for (int i = 1; i <= MAXFILES; ++i)
        if (files[i].fd < 0 && !files[i].replacement) return i;
    return 0;
}

OpenFile* lookup(int file) {
    if (file >= 1 && file <= MAXFILES && files[file].fd >= 0) return &files[file];
    return nullptr;
}

// Open a file, trying again or giving up as the handler decides.
int openfile(const char* name, int flags, bool forreading, int reclen, bool text, bool searchlast = true) {
    for (;;) {
        int err = injected(Device::open, name);
        int fd = -1;
        if (err == 0 && !validname(name)) err = 64;
        if (err == 0) {
            char path[PATH_MAX];
            // A file that is there as it is spelt opens at the first try (one
            // about to be made is not looked for).
            // Opened without waiting: an open of a FIFO for reading waits for
            // a writer, and some devices wait for their line.
            if (searchlast && literalpath("", name, path, sizeof path))
                fd = ::open(path, (flags & ~O_CREAT) | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0 && forreading)
                findforreading(name, path, sizeof path);
            else if (fd < 0)
                hostpath("", name, path, sizeof path, searchlast);
            if (fd < 0) fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
            // A file that may only be read is still opened, for reading.
            if (fd < 0 && (errno == EACCES || errno == EROFS) && (flags & O_ACCMODE) == O_RDWR && !(flags & O_CREAT))
                fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) err = errorfor(errno, parentmissing(path));
            // Only a regular file has an end: a FIFO, a device or a folder is
            // refused (an access error, which the commands report with the name).
            if (fd >= 0 && !regularfile(fd, name)) {
                ::close(fd);
                fd = -1;
                err = 75;
            }
        }
        if (err == 0) {
            const int slot = freeslot();
            if (slot == 0) {
                ::close(fd);
                err = 67;  // too many files
            } else {
                OpenFile& f = files[slot];
                f.fd = fd;
                std::snprintf(f.name, sizeof f.name, "%s", name);
                f.reclen = reclen;
                f.text = text;
                f.bufpos = f.buflen = 0;
                f.textread = 0;
                f.ended = false;
                return slot;
            }
        }
        if (givesup(err)) return 0;
    }
}

bool fillbuffer(OpenFile& f) {
    for (;;) {
        const int err0 = platform().fault(Device::read, f.name);
        if (err0 == 0) {
            const long room = TEXTREADMAX - f.textread;
            const ssize_t n = room <= 0 ? 0 : ::read(f.fd, f.buffer, static_cast<size_t>(room < TEXTBUFFER ? room : TEXTBUFFER));
            if (n >= 0) {
                f.bufpos = 0;
                f.buflen = static_cast<int>(n);
                f.textread += n;
                if (n == 0) f.ended = true;
                return n > 0;
            }
            if (givesup(errorfor(errno, false))) return false;
        } else if (givesup(err0)) {
            return false;
        }
    }
}

int peekbyte(OpenFile& f) {
    if (f.bufpos >= f.buflen && !fillbuffer(f)) return -1;
    return static_cast<unsigned char>(f.buffer[f.bufpos]);
}

}  // namespace

void filesreset() { closeallfiles(); }

int openrecords(const char* name, int reclen, bool create) {
    char path[PATH_MAX];
    bool fresh = false;
    if (create && validname(name)) {
        hostpath("", name, path, sizeof path);
        fresh = !exists(path);
    }
    const int file = openfile(name, create ? (O_RDWR | O_CREAT) : O_RDWR, !create, reclen < 1 ? 1 : reclen, false);
    // A file made here is named in its folder on the disk too, not only its records.
    if (file != 0 && fresh) syncparent(path);
    return file;
}

int opentext(const char* name) { return openfile(name, O_RDONLY, true, 1, true); }

namespace {
// One try at writing a record: 0 or the error number.
int writerecord(int file, long recno, const void* buffer) {
    OpenFile* f = lookup(file);
    int err = f == nullptr ? 52 : (recno < 1 ? 63 : injected(Device::write, f->name));
    if (err != 0) return err;
    const off_t at = static_cast<off_t>(recno - 1) * f->reclen;
    const char* in = static_cast<const char*>(buffer);
    size_t put = 0;
    const size_t want = static_cast<size_t>(f->reclen);
    while (put < want) {
        const ssize_t n = ::pwrite(f->fd, in + put, want - put, at + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EBADF ? 75 : errorfor(errno, false);
        }
        put += static_cast<size_t>(n);
    }
    return 0;
}

// One try at bringing what was written to the disk: 0 or the error number.
int synconce(int file) {
    OpenFile* f = lookup(file);
    const int err = f == nullptr ? 52 : injected(Device::write, "");
    if (err != 0) return err;
    if (::fdatasync(f->fd) == 0) return 0;
    if (errno == EINVAL || errno == EROFS) return 0;  // a file kind that cannot be synced: written is written
    return errorfor(errno, false);
}
}  // namespace

int createrecords(const char* name, int reclen) {
    return openfile(name, O_RDWR | O_CREAT, false, reclen < 1 ? 1 : reclen, false, false);
}

void putrecord(int file, long recno, const void* buffer) {
    for (;;) {
        const int err = writerecord(file, recno, buffer);
        if (err == 0 || givesup(err)) return;
    }
}

int trywriterecord(int file, long recno, const void* buffer) {
    const int err = writerecord(file, recno, buffer);
    return err != 0 ? err : synconce(file);
}

long filelength(int file) {
    for (;;) {
        OpenFile* f = lookup(file);
        int err = f == nullptr ? 52 : 0;
        if (err == 0) {
            struct stat st;
            if (::fstat(f->fd, &st) == 0) return static_cast<long>(st.st_size);
            err = errorfor(errno, false);
        }
        if (givesup(err)) return 0;
    }
}

long readall(int fd, long offset, void* buffer, long len, int& error) {
    error = 0;
    long got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < len) {
        const ssize_t n = ::pread(fd, out + got, static_cast<size_t>(len - got), offset + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

long readblock(int file, long offset, void* buffer, long len) {
    for (;;) {
        OpenFile* f = lookup(file);
        int err = f == nullptr ? 52 : platform().fault(Device::read, f->name);
        if (err == 0) {
            int e = 0;
            const long got = readall(f->fd, offset, buffer, len, e);
            if (e == 0) return got;
            err = errorfor(e, false);
        }
        if (givesup(err)) return 0;
    }
}

bool getrecord(int file, long recno, void* buffer) {
    OpenFile* f = lookup(file);
    if (f == nullptr || recno < 1) {
        raiseerror(f == nullptr ? 52 : 63);
        return false;
    }
    const long want = f->reclen;
    const long got = readblock(file, (recno - 1) * want, buffer, want);
    std::memset(static_cast<char*>(buffer) + got, 0, static_cast<size_t>(want - got));
    f->ended = got < want;
    return got == want;
}

void cutfile(int file, long bytes) {
    for (;;) {
        OpenFile* f = lookup(file);
        int err = f == nullptr ? 52 : injected(Device::write, f->name);
        if (err == 0) {
            if (::ftruncate(f->fd, bytes) == 0) return;
            err = errno == EINVAL || errno == EBADF ? 75 : errorfor(errno, false);
        }
        if (givesup(err)) return;
    }
}

bool readitem(int file, char* buffer, int capacity) {
    int len = 0;
    buffer[0] = 0;
    OpenFile* f = lookup(file);
    if (f == nullptr) {
        raiseerror(52);
        return false;
    }
    const bool atend = peekbyte(*f) < 0;
    int c = peekbyte(*f);
    while (c == ' ' || c == '\t') ++f->bufpos, c = peekbyte(*f);
    if (atend) {
        raiseerror(62);  // input past end
        return false;
    }
    bool quoted = false;
    if (c == '"') quoted = true, ++f->bufpos, c = peekbyte(*f);
    while (c >= 0) {
        if (quoted ? c == '"' : (c == ',' || c == '\n' || c == '\r')) break;
        if (len < capacity - 1) buffer[len++] = static_cast<char>(c);
        ++f->bufpos;
        c = peekbyte(*f);
    }
    if (quoted && c == '"') {
        ++f->bufpos;
        c = peekbyte(*f);
        while (c >= 0 && c != ',' && c != '\n' && c != '\r') ++f->bufpos, c = peekbyte(*f);
    }
    if (!quoted)
        while (len > 0 && buffer[len - 1] == ' ') --len;
    buffer[len] = 0;
    // The separator ends the item: a comma, or a line end (CR, LF or CR LF).
    if (c == ',') {
        ++f->bufpos;
    } else if (c == '\r') {
        ++f->bufpos;
        if (peekbyte(*f) == '\n') ++f->bufpos;
    } else if (c == '\n') {
        ++f->bufpos;
    }
    return true;
}

bool endoffile(int file) {
    OpenFile* f = lookup(file);
    if (f == nullptr) {
        raiseerror(52);
        return true;
    }
    if (f->text) return peekbyte(*f) < 0;
    return f->ended;  // the last record read went past the end
}

void closefile(int file) {
    if (file < 1 || file > MAXFILES) return;
    OpenFile& f = files[file];
    if (f.replacement) {
        dropreplacement(file);
        return;
    }
    if (f.fd < 0) return;
    ::close(f.fd);
    f.fd = -1;
}

void closeallfiles() {
    for (int i = 1; i <= MAXFILES; ++i) closefile(i);
}

void makedirectory(const char* name) {
    for (;;) {
        int err = injected(Device::mkdir, name, true);
        if (err == 0 && !validname(name)) err = 64;
        if (err == 0) {
            char path[PATH_MAX];
            hostpath("", name, path, sizeof path);
            if (::mkdir(path, 0777) == 0) {
                syncparent(path);  // the new folder survives a power cut with what goes into it
                return;
            }
            err = errorfor(errno, true);
        }
        if (givesup(err)) return;
    }
}

// ---------------------------------------------------------------- files written whole

namespace {

OpenFile* replacementof(int file) {
    if (file >= 1 && file <= MAXFILES && files[file].replacement) return &files[file];
    return nullptr;
}

// The folder part of a host path ("." for none), for syncing the folder itself.
void folderof(const char* path, char* out, size_t cap) {
    std::snprintf(out, cap, "%s", path);
    char* slash = std::strrchr(out, '/');
    if (slash == nullptr)
        std::snprintf(out, cap, ".");
    else if (slash == out)
        out[1] = 0;
    else
        *slash = 0;
}

void syncfolder(const char* path) {
    char folder[PATH_MAX];
    folderof(path, folder, sizeof folder);
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // a folder that cannot be synced still holds the renamed files
    ::close(fd);
}

int opentemporary(OpenFile& f) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        const int n = std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), ++counter);
        const size_t len = std::strlen(f.target);
        if (len + static_cast<size_t>(n) >= sizeof f.temp) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(f.temp, f.target, len);
        std::memcpy(f.temp + len, suffix, static_cast<size_t>(n) + 1);
        const int fd = ::open(f.temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

int openreplacement(const char* name) {
    for (;;) {
        int err = platform().fault(Device::open, name);
        if (err == 0 && !validname(name)) err = 64;
        const int slot = err == 0 ? freeslot() : 0;
        if (err == 0 && slot == 0) err = 67;  // too many files
        if (err == 0) {
            OpenFile& f = files[slot];
            hostpath("", name, f.target, sizeof f.target);
            std::snprintf(f.name, sizeof f.name, "%s", name);
            // A name that is a link is replaced where the link leads, so the
            // link stays; a link that leads nowhere usable fails here.
            struct stat st;
            char real[PATH_MAX];
            if (::lstat(f.target, &st) == 0 && S_ISLNK(st.st_mode)) {
                if (::realpath(f.target, real) == nullptr) {
                    err = errorfor(errno, errno == ENOENT);
                } else {
                    std::memcpy(f.target, real, sizeof real);
                }
            }
            // Only a regular file is replaced: a device, a pipe, a socket or a
            // folder under the name (or where a link leads) is left alone.
            if (err == 0 && ::stat(f.target, &st) == 0 && !S_ISREG(st.st_mode)) err = 75;
            // A file the user may not change is not replaced either.
            if (err == 0 && exists(f.target) && ::access(f.target, W_OK) != 0) err = errorfor(errno, false);
            if (err == 0) {
                const int fd = opentemporary(f);
                if (fd < 0) {
                    err = errorfor(errno, parentmissing(f.target));
                } else {
                    f.fd = fd;
                    f.reclen = 1;
                    f.text = false;
                    f.bufpos = f.buflen = 0;
                    f.ended = false;
                    f.replacement = true;
                    return slot;
                }
            }
        }
        if (givesup(err)) return 0;
    }
}

bool writeblock(int file, long offset, const void* buffer, long len) {
    for (;;) {
        OpenFile* f = lookup(file);
        int err = f == nullptr ? 52 : injected(Device::write, f->name);
        if (err == 0) {
            const char* in = static_cast<const char*>(buffer);
            long put = 0;
            while (put < len) {
                const ssize_t n = ::pwrite(f->fd, in + put, static_cast<size_t>(len - put), offset + put);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    err = errorfor(errno, false);
                    break;
                }
                put += n;
            }
            if (err == 0) return true;
        }
        if (givesup(err)) return false;
    }
}

bool finishreplacement(int file) {
    for (;;) {
        OpenFile* f = replacementof(file);
        if (f == nullptr) {
            raiseerror(52);
            return false;
        }
        // Closed after a failed close: opened again to bring it to the disk once more.
        if (f->fd < 0) f->fd = ::open(f->temp, O_RDWR | O_CLOEXEC);
        int err = f->fd < 0 ? errorfor(errno, false) : platform().fault(Device::sync, f->name);
        if (err == 0 && ::fsync(f->fd) != 0) err = errorfor(errno, false);
        if (err == 0) {
            err = platform().fault(Device::close, f->name);
            const int closed = ::close(f->fd);
            f->fd = -1;
            if (err == 0 && closed != 0) err = errorfor(errno, false);
            if (err == 0) return true;
        }
        if (givesup(err)) return false;
    }
}

namespace {

// A set of replacements taking their names: what has been done so far is
// undone unless the whole set has its names, also when the handler ends the
// program half-way.
struct Install {
    OpenFile* set[MAXFILES];
    char keep[MAXFILES][PATH_MAX + 8];  // second names of the older files
    bool kept[MAXFILES], existed[MAXFILES];
    int count = 0, done = 0;
    bool complete = false;

    void settle() {
        for (int i = 0; i + 1 < count; ++i) {
            if (!complete && i < done) {
                if (kept[i])
                    ::rename(keep[i], set[i]->target);
                else if (!existed[i])
                    ::unlink(set[i]->target);
            }
            if (kept[i]) ::unlink(keep[i]);
        }
        if (!complete) {
            for (int i = done; i < count; ++i) {
                OpenFile& f = *set[i];
                if (f.temp[0] != 0) ::unlink(f.temp);
                f.temp[0] = 0;
                f.replacement = false;
            }
            if (done > 0) syncfolder(set[0]->target);
        }
        count = 0;
    }
};
Install install;

}  // namespace

namespace {
int failedinstall = -1;
}

int failedreplacement() { return failedinstall; }

bool installreplacements(const int* list, int count) {
    failedinstall = -1;
    if (count < 0 || count > MAXFILES) return false;
    for (int i = 0; i < count; ++i) {
        install.set[i] = replacementof(list[i]);
        if (install.set[i] == nullptr || install.set[i]->fd >= 0) {
            raiseerror(52);  // not a finished replacement
            return false;
        }
        install.kept[i] = install.existed[i] = false;
    }
    install.count = count;
    install.done = 0;
    install.complete = false;
    struct Settle {
        ~Settle() { install.settle(); }
    } settle;
    // Until the last one has its name, every older file stays reachable under
    // a second name, so that it can be put back.
    for (int i = 0; i + 1 < count; ++i) {
        OpenFile& f = *install.set[i];
        install.existed[i] = exists(f.target);
        std::snprintf(install.keep[i], sizeof install.keep[i], "%s.old", f.temp);
        install.kept[i] = install.existed[i] && ::link(f.target, install.keep[i]) == 0;
    }
    while (install.done < count) {
        OpenFile& f = *install.set[install.done];
        int err = platform().fault(Device::rename, f.name);
        if (err == 0 && ::rename(f.temp, f.target) != 0) err = errorfor(errno, false);
        if (err == 0) {
            syncfolder(f.target);
            f.replacement = false;
            f.temp[0] = 0;
            ++install.done;
        } else if (givesup(err)) {
            failedinstall = install.done;
            return false;
        }
    }
    install.complete = true;
    return true;
}

void dropreplacement(int file) {
    OpenFile* f = replacementof(file);
    if (f == nullptr) return;
    if (f->fd >= 0) ::close(f->fd);
    f->fd = -1;
    if (f->temp[0] != 0) ::unlink(f->temp);
    f->temp[0] = 0;
    f->replacement = false;
}

int lockfolder(const char* name) {
    char path[PATH_MAX], folder[PATH_MAX];
    hostpath("", name, path, sizeof path);
    folderof(path, folder, sizeof folder);
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Another program's save holds it for as long as its renames take.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            ::close(fd);
            return 0;
        }
    return fd + 1;
}

void unlockfolder(int lock) {
    if (lock > 0) ::close(lock - 1);  // closing lets the lock go
}

namespace {

// A temporary of a replacement: TARGET.PID-N.tmp, or TARGET.PID-N.tmp.old (the
// older file's second name while the set takes its names).
struct Leftover {
    char name[256];
    char target[256];
    long pid;
    bool old;
    bool done;
};

bool parseleftover(const char* name, Leftover& l) {
    const size_t len = std::strlen(name);
    if (len >= sizeof l.name) return false;
    std::snprintf(l.name, sizeof l.name, "%s", name);
    l.old = len > 8 && std::strcmp(name + len - 8, ".tmp.old") == 0;
    const size_t end = l.old ? len - 4 : len;
    if (end < 4 || std::strncmp(name + end - 4, ".tmp", 4) != 0) return false;
    // Back over N, "-", PID and the dot before them.
    size_t i = end - 4;
    size_t digits = 0;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i, ++digits;
    if (digits == 0 || i == 0 || name[i - 1] != '-') return false;
    --i;
    digits = 0;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i, ++digits;
    if (digits == 0 || i < 2 || name[i - 1] != '.') return false;
    l.pid = std::strtol(name + i, nullptr, 10);
    std::snprintf(l.target, sizeof l.target, "%.*s", static_cast<int>(i - 1), name);
    l.done = false;
    return true;
}

bool hasextension(const char* target, const char* ext) {
    const char* dot = std::strrchr(target, '.');
    return dot != nullptr && strcasecmp(dot + 1, ext) == 0;
}

// Same study: the targets without their extensions are equal.
bool samepair(const Leftover& a, const Leftover& b) {
    const char* da = std::strrchr(a.target, '.');
    const char* db = std::strrchr(b.target, '.');
    if (da == nullptr || db == nullptr || da - a.target != db - b.target) return false;
    return a.pid == b.pid && std::strncmp(a.target, b.target, static_cast<size_t>(da - a.target)) == 0;
}

}  // namespace

int settleleftovers() {
    static Leftover found[64];
    // Every save of a pair in this folder holds its lock from its first
    // temporary to its last rename: with the lock held here, what temporaries
    // there are belong to saves that ended half-way, whatever program has their
    // number now (after a power cut, another one may).
    const int lock = lockfolder("x");
    if (lock == 0) return 0;
    int n = 0;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* e = ::readdir(dir))
            if (n < 64 && parseleftover(e->d_name, found[n])) ++n;
        ::closedir(dir);
    }
    int settled = 0;
    for (int i = 0; i < n; ++i) {
        if (found[i].done) continue;
        // The pair of one save: its game file's temporary, its line file's temporary.
        const Leftover* gametemp = nullptr;
        const Leftover* linetemp = nullptr;
        for (int k = i; k < n; ++k) {
            if (found[k].done || !samepair(found[i], found[k])) continue;
            if (hasextension(found[k].target, "GAM") && !found[k].old) gametemp = &found[k];
            if (hasextension(found[k].target, "HBD") && !found[k].old) linetemp = &found[k];
        }
        // The game file took its new name and the line file had not yet (the
        // line file's temporary is there, the game file's is not): the save
        // is finished, as both temporaries were on the disk before the first
        // rename. Otherwise the older pair is whole and the temporaries go.
        const bool finish = gametemp == nullptr && linetemp != nullptr;
        if (finish) ::rename(linetemp->name, linetemp->target);
        for (int k = i; k < n; ++k) {
            if (found[k].done || !samepair(found[i], found[k])) continue;
            if (!(finish && &found[k] == linetemp)) ::unlink(found[k].name);
            found[k].done = true;
        }
        ++settled;
    }
    if (settled > 0) syncfolder("./x");
    unlockfolder(lock);
    return settled;
}

namespace {
// The kind of file a name has (S_IFDIR, S_IFREG...), 0 when there is none.
mode_t filekind(const char* name) {
    if (!validname(name)) return 0;
    char path[PATH_MAX];
    hostpath("", name, path, sizeof path);
    struct stat st;
    return ::stat(path, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}
}  // namespace

bool isdirectory(const char* name) { return filekind(name) == S_IFDIR; }

bool isfile(const char* name) { return filekind(name) == S_IFREG; }

bool folderfiles(const char* folder, void (*visit)(const char* name, void* context), void* context) {
    if (!isdirectory(folder)) return false;
    char path[PATH_MAX];
    hostpath("", folder, path, sizeof path);
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return false;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') visit(e->d_name, context);
    ::closedir(dir);
    return true;
}

namespace {
void stampof(const struct stat& st, int64_t recently, FileStamp& stamp) {
    stamp.size = st.st_size;
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = st.st_ino;
    stamp.recent = stamp.modified >= recently || stamp.changed >= recently;
}

int64_t twosecondsago() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - 2) * 1000000000 + now.tv_nsec;
}
}  // namespace

bool hostfolderfiles(const char* folder, void (*visit)(const char* name, const FileStamp& stamp, void* context),
                     void* context) {
    const int dirfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (dirfd < 0) return false;
    DIR* dir = ::fdopendir(dirfd);
    if (dir == nullptr) {
        ::close(dirfd);
        return false;
    }
    const int64_t recently = twosecondsago();
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (::fstatat(dirfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        FileStamp stamp;
        stampof(st, recently, stamp);
        visit(e->d_name, stamp, context);
    }
    ::closedir(dir);
    return true;
}


bool samehostfolder(const char* a, const char* b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void syncfolderdisk(const char* folder) {
    char path[PATH_MAX];
    hostpath("", folder, path, sizeof path);
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // One call for every file written there, in place of one for each.
    // syncfs brings the folder itself to the disk too.
    if (::syncfs(fd) != 0) ::fsync(fd);
    ::close(fd);
}

void syncfile(int file) {
    for (;;) {
        const int err = synconce(file);
        if (err == 0 || givesup(err)) return;
    }
}
long readquietly(const char* name, void* buffer, long capacity) {
    char path[PATH_MAX];
    size_t n = 0;
    for (const char* p = name; *p != 0 && n + 1 < sizeof path; ++p) path[n++] = *p == '\\' ? '/' : *p;
    path[n] = 0;
    // Without waiting, should a FIFO have the name; only a regular file is read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    long got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < capacity) {
        const ssize_t r = ::read(fd, out + got, static_cast<size_t>(capacity - got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    // A file longer than the buffer is no file of the kind asked for.
    char extra;
    if (got == capacity && ::read(fd, &extra, 1) == 1) got = capacity + 1;
    ::close(fd);
    return got;
}

int searchfolders(const char* exe, const char* setting, const char* configured, char out[][FOLDERPATHMAX], int max) {
    int n = 0;
    auto add = [&](const char* folder) {
        if (folder == nullptr || folder[0] == 0 || n >= max) return;
        for (int i = 0; i < n; ++i)
            if (std::strcmp(out[i], folder) == 0) return;
        std::snprintf(out[n++], FOLDERPATHMAX, "%s", folder);
    };
    add(setting);
    char dir[PATH_MAX] = "";
    if (exe != nullptr && exe[0] == '/') {
        std::snprintf(dir, sizeof dir, "%s", exe);
        char* slash = std::strrchr(dir, '/');
        *slash = 0;
        char candidate[PATH_MAX];
        // The build tree keeps the data next to the program.
        if (std::snprintf(candidate, sizeof candidate, "%s/data", dir) < PATH_MAX && exists(candidate)) add(candidate);
        // An installed program: PREFIX/bin/linewise and PREFIX/share/linewise,
        // wherever PREFIX is.
        slash = std::strrchr(dir, '/');
        if (slash != nullptr) {
            *slash = 0;
            if (std::snprintf(candidate, sizeof candidate, "%s/share/linewise", dir) < PATH_MAX) add(candidate);
        }
    }
    add(configured);
    return n;
}

int Platform::datafolders(const char* folders[], int max) {
    static char found[MAXDATAFOLDERS][FOLDERPATHMAX];
    static int count = -1;
    if (count < 0) {
        char exe[PATH_MAX];
        const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[len > 0 ? len : 0] = 0;
#ifdef LINEWISE_DATADIR
        const char* configured = LINEWISE_DATADIR;
#else
        const char* configured = nullptr;
#endif
        // A folder in place of the configured one, or none when it is empty:
        // a program that is to see only its own data (the tests) sets it so.
        const char* replaced = hostsettingorempty("LINEWISE_DATA_DEFAULT");
        if (replaced != nullptr) configured = replaced;
        count = searchfolders(exe, hostsetting("LINEWISE_DATA"), configured, found, MAXDATAFOLDERS);
    }
    int n = 0;
    for (; n < count && n < max; ++n) folders[n] = found[n];
    return n;
}

}  // namespace lw
