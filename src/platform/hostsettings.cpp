#include "platform/hostsettings.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/machine.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- what may be set

enum class Form : uint8_t { text, number, scale, lines, options };

struct Known {
    const char* name;
    Form form;
    long low, high;  // a number's bounds
};

// Every setting of the program, with the form its value takes.
constexpr Known KNOWN[] = {
    {"LINEWISE_SCALE", Form::scale, 1, 8},
    {"LINEWISE_PRINTER", Form::text, 0, 0},
    {"LINEWISE_DATA", Form::text, 0, 0},
    {"LINEWISE_DATA_DEFAULT", Form::text, 0, 0},
    {"LINEWISE_ENGINE", Form::text, 0, 0},
    {"LINEWISE_ENGINE_HASH", Form::number, 1, 65536},
    {"LINEWISE_ENGINE_DEPTH", Form::number, 1, 245},
    {"LINEWISE_ENGINE_THREADS", Form::number, 1, 1024},
    {"LINEWISE_ENGINE_TIME", Form::number, 1, 3600000},
    {"LINEWISE_ENGINE_LINES", Form::lines, 1, 5},
    {"LINEWISE_ENGINE_OPTIONS", Form::options, 0, 0},
    {"LINEWISE_ECO", Form::text, 0, 0},
    {"LINEWISE_SPEECH", Form::text, 0, 0},
    {"LINEWISE_GAMES", Form::text, 0, 0},
    {"LINEWISE_BOOK", Form::text, 0, 0},
    {"LINEWISE_REPERTOIRE", Form::text, 0, 0},
    {"LINEWISE_MYGAMES", Form::text, 0, 0},
};

const Known* knownsetting(const char* name) {
    for (const Known& k : KNOWN)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

bool wholenumber(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && errno == 0 && (*text >= '0' && *text <= '9');
}

// "Name=value;Name=value": every item a name, "=" and a value.
bool optionlist(const char* text) {
    for (const char* p = text; *p != 0;) {
        const char* end = std::strchr(p, ';');
        const size_t len = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        const char* eq = static_cast<const char*>(std::memchr(p, '=', len));
        if (eq == nullptr || eq == p) return false;
        if (end == nullptr) break;
        p = end + 1;
    }
    return text[0] != 0;
}

// Whether a value has the setting's form; `what` says what it should be.
bool wellformed(const Known& k, const char* value, char* what, size_t size) {
    long n = 0;
    switch (k.form) {
    case Form::text: return true;
    case Form::number:
        std::snprintf(what, size, "a number from %ld to %ld", k.low, k.high);
        return wholenumber(value, n) && n >= k.low && n <= k.high;
    case Form::lines:
        std::snprintf(what, size, "1, 2, 3 or 5");
        return wholenumber(value, n) && (n == 1 || n == 2 || n == 3 || n == 5);
    case Form::scale: {
        std::snprintf(what, size, "AxB, each from %ld to %ld", k.low, k.high);
        int a = 0, b = 0, used = 0;
        return std::sscanf(value, "%dx%d%n", &a, &b, &used) == 2 && value[used] == 0 && a >= k.low && a <= k.high &&
               b >= k.low && b <= k.high;
    }
    case Form::options: std::snprintf(what, size, "Name=value;Name=value"); return optionlist(value);
    }
    return false;
}

// ---------------------------------------------------------------- the file

constexpr long FILEMAX = 16384;  // a settings file is a few lines; more is not read
constexpr int ENTRIES = 64;
constexpr int PROBLEMS = 8;

struct Entry {
    const char* name;
    const char* value;
};

char settingspath[PATH_MAX];
char raw[FILEMAX + 1];   // the file as read
long rawlen = -1;        // -1: no file
bool cut = false;        // longer than FILEMAX
char parsed[FILEMAX + 1];
Entry entries[ENTRIES];
int entrycount = 0;
char problemtext[PROBLEMS][128];
const char* problems[PROBLEMS];
int problemcount = 0;
bool loaded = false;

// A line at fault, or the file as a whole (line 0).
void problem(int line, const char* format, const char* a, const char* b) {
    if (problemcount >= PROBLEMS) return;
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    if (line > 0)
        std::snprintf(problemtext[problemcount], sizeof problemtext[0], "settings line %d: %s", line, text);
    else
        std::snprintf(problemtext[problemcount], sizeof problemtext[0], "settings file: %s", text);
    problems[problemcount] = problemtext[problemcount];
    ++problemcount;
}

void findpath() {
    settingspath[0] = 0;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        std::snprintf(settingspath, sizeof settingspath, "%s/linewise/settings", config);
        return;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) std::snprintf(settingspath, sizeof settingspath, "%s/.config/linewise/settings", home);
}

// The file, read without waiting: a FIFO or a device is no settings file.
void readfile() {
    rawlen = -1;
    cut = false;
    if (settingspath[0] == 0) return;
    const int fd = ::open(settingspath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem(0, "%.60s%s is not a file", settingspath, "");
        return;
    }
    int e = 0;
    rawlen = readall(fd, 0, raw, FILEMAX, e);
    cut = rawlen == FILEMAX && st.st_size > FILEMAX;
    ::close(fd);
    if (e != 0 && rawlen == 0) rawlen = -1;
    if (cut) problem(0, "longer than 16 KB%s%s: the rest is not read", "", "");
}

char* trimmed(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\r')) text[--len] = 0;
    return text;
}

// "#" at the start or after a blank begins a comment.
void dropcomment(char* text) {
    for (char* p = text; *p != 0; ++p)
        if (*p == '#' && (p == text || p[-1] == ' ' || p[-1] == '\t')) {
            *p = 0;
            return;
        }
}

enum class Line : uint8_t { blank, unsplit, setting };

// A line's NAME and VALUE, its comment dropped and blanks trimmed (a line
// without "=" is all in `name`).
Line splitline(char* text, char*& name, char*& value) {
    dropcomment(text);
    name = trimmed(text);
    value = nullptr;
    if (name[0] == 0) return Line::blank;
    char* eq = std::strchr(name, '=');
    if (eq == nullptr) return Line::unsplit;
    *eq = 0;
    name = trimmed(name);
    value = trimmed(eq + 1);
    return Line::setting;
}

void parseline(char* text, int number) {
    char *name = nullptr, *value = nullptr;
    switch (splitline(text, name, value)) {
    case Line::blank: return;
    case Line::unsplit: problem(number, "not NAME = VALUE: %.40s%s", name, ""); return;
    case Line::setting: break;
    }
    const Known* k = knownsetting(name);
    char what[48] = "";
    if (k == nullptr) {
        problem(number, "%.40s is no setting%s", name, "");
    } else if (!wellformed(*k, value, what, sizeof what)) {
        char both[96];
        std::snprintf(both, sizeof both, "%s = %.20s", name, value);
        problem(number, "%s is not %s", both, what);
    } else if (entrycount < ENTRIES) {
        // A later line for the same setting takes its place.
        for (int i = 0; i < entrycount; ++i)
            if (std::strcmp(entries[i].name, name) == 0) {
                entries[i].value = value;
                return;
            }
        entries[entrycount++] = Entry{name, value};
    }
}

void parse() {
    entrycount = 0;
    if (rawlen < 0) return;
    std::memcpy(parsed, raw, static_cast<size_t>(rawlen));
    parsed[rawlen] = 0;
    int number = 1;
    for (long at = 0; at <= rawlen; ++number) {
        char* line = parsed + at;
        const char* end = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(rawlen - at)));
        const long len = end == nullptr ? rawlen - at : end - line;
        line[len] = 0;
        // A NUL would end the line early, and what follows it would go unread.
        if (std::memchr(line, 0, static_cast<size_t>(len)) != nullptr) problem(number, "not text: a NUL byte%s%s", "", "");
        else parseline(line, number);
        at += len + 1;
    }
}

void ensureloaded() {
    if (!loaded) hostsettingsload();
}

const char* fromfile(const char* name) {
    ensureloaded();
    for (int i = 0; i < entrycount; ++i)
        if (std::strcmp(entries[i].name, name) == 0) return entries[i].value;
    return nullptr;
}

// The settings file's folder, made when missing (only for the user).
bool makefolders() {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%s", settingspath);
    for (char* p = folder + 1; *p != 0; ++p) {
        if (*p != '/') continue;
        *p = 0;
        if (::mkdir(folder, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    return true;
}

// Written whole beside the file under another name, then renamed over it:
// where the settings file is a link (to a folder of the user's own
// settings, say), over the file it leads to, which keeps its mode.
bool writewhole(const char* text, size_t len) {
    if (!makefolders()) return false;
    static char target[PATH_MAX];
    if (::realpath(settingspath, target) == nullptr) std::snprintf(target, sizeof target, "%s", settingspath);
    struct stat st;
    const mode_t mode = ::stat(target, &st) == 0 ? (st.st_mode & 07777) : 0600;
    char temp[PATH_MAX + 32];
    std::snprintf(temp, sizeof temp, "%s.%d.tmp", target, static_cast<int>(::getpid()));
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::write(fd, text + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool ok = done == len && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp, target) != 0) {
        ::unlink(temp);
        return false;
    }
    return true;
}

// Whether a line of the file gives the named setting, as a reading sees it.
bool setsname(const char* line, size_t len, const char* name) {
    static char copy[FILEMAX + 1];
    if (len > FILEMAX || std::memchr(line, 0, len) != nullptr) return false;
    std::memcpy(copy, line, len);
    copy[len] = 0;
    if (len > 0 && copy[len - 1] == '\n') copy[len - 1] = 0;
    char *given = nullptr, *value = nullptr;
    return splitline(copy, given, value) == Line::setting && std::strcmp(given, name) == 0;
}

}  // namespace

void hostsettingsload() {
    loaded = true;
    problemcount = 0;
    findpath();
    readfile();
    parse();
}

const char* hostsettingsfile() {
    ensureloaded();
    return settingspath;
}

int hostsettingsproblems(const char* const** texts) {
    ensureloaded();
    *texts = problems;
    return problemcount;
}

const char* hostsettingorempty(const char* name) {
    // The environment wins, also when it sets a setting empty.
    if (const char* v = std::getenv(name)) return v;
    return fromfile(name);
}

const char* hostsetting(const char* name) {
    const char* v = hostsettingorempty(name);
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

bool hostsettingkeep(const char* name, const char* value) {
    ensureloaded();
    if (settingspath[0] == 0 || cut) return false;
    static char out[FILEMAX + 256];
    size_t len = 0;
    char line[200];
    const int linelen = std::snprintf(line, sizeof line, "%s = %s\n", name, value);
    bool placed = false;
    const long have = rawlen < 0 ? 0 : rawlen;
    for (long at = 0; at < have;) {
        const char* end = static_cast<const char*>(std::memchr(raw + at, '\n', static_cast<size_t>(have - at)));
        const long next = end == nullptr ? have : end - raw + 1;
        const size_t n = static_cast<size_t>(next - at);
        if (setsname(raw + at, n, name)) {
            // The first line that gives it is replaced; later ones go.
            if (!placed) {
                std::memcpy(out + len, line, static_cast<size_t>(linelen));
                len += static_cast<size_t>(linelen);
            }
            placed = true;
        } else {
            std::memcpy(out + len, raw + at, n);
            len += n;
            if (end == nullptr) out[len++] = '\n';
        }
        at = next;
    }
    if (!placed) {
        if (len + static_cast<size_t>(linelen) > sizeof out) return false;
        std::memcpy(out + len, line, static_cast<size_t>(linelen));
        len += static_cast<size_t>(linelen);
    }
    // Past FILEMAX the next reading would not see the setting.
    if (len > FILEMAX || !writewhole(out, len)) return false;
    hostsettingsload();
    return true;
}

bool hostsettingnumber(const char* name, long& value) {
    const Known* k = knownsetting(name);
    const char* text = hostsetting(name);
    long n = 0;
    char what[48];
    if (k == nullptr || text == nullptr || !wellformed(*k, text, what, sizeof what) || !wholenumber(text, n))
        return false;
    value = n;
    return true;
}

namespace {

// Without waiting (a FIFO's open waits for a writer), and only a regular
// file of at most `most` bytes: a device or a pipe has no end.
long readregular(const char* path, long offset, void* buffer, long len, long most) {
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
    if (st.st_size > most) {
        char why[40];
        std::snprintf(why, sizeof why, "is larger than %ld MiB", most >> 20);
        return refused(why);
    }
    if (offset >= most) len = 0;
    else if (len > most - offset) len = most - offset;
    int e = 0;
    const long done = readall(fd, offset, buffer, len, e);
    ::close(fd);
    return e != 0 && done == 0 ? -1 : done;
}

}  // namespace

long readhostfile(const char* path, long offset, void* buffer, long len) {
    // A file larger than the bound is read whole by no caller in good time.
    return readregular(path, offset, buffer, len, HOSTFILEMAX);
}

long readhostpiece(const char* path, long offset, void* buffer, long len) {
    return readregular(path, offset, buffer, len, LONG_MAX);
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
