// The outside programs: each started under a keeper with pipes, read without
// blocking, ended without waiting (its farewell, then SIGTERM and SIGKILL at
// later polls) and always reaped. Also how any outside program is started
// (the printer command too).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child.h"

#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- the keeper
// It runs in a copy of this program made by fork, which may have had other
// threads: only system calls from there on.

// "/proc/PID/task/PID/children" for this process.
void childrenpath(char* out) {
    char digits[16];
    int n = 0;
    for (pid_t v = ::getpid(); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    const char* parts[] = {"/proc/", nullptr, "/task/", nullptr, "/children"};
    int len = 0;
    for (const char* part : parts) {
        if (part == nullptr) {
            for (int i = n - 1; i >= 0; --i) out[len++] = digits[i];
            continue;
        }
        for (const char* p = part; *p != 0; ++p) out[len++] = *p;
    }
    out[len] = 0;
}

// SIGKILL to every child the keeper has: those that left the program's
// group and the orphans handed to it.
void killchildren() {
    char path[64];
    childrenpath(path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    pid_t pid = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                pid = pid * 10 + (buffer[i] - '0');
            } else {
                if (pid > 0) ::kill(pid, SIGKILL);
                pid = 0;
            }
        }
    }
    if (pid > 0) ::kill(pid, SIGKILL);
    ::close(fd);
}

// Everything under the keeper ends: the program's group at once, then every
// child left, round after round, until it has none (a child's own children
// come to the keeper as it dies).
void sweep(pid_t group, pid_t program, int& status, bool& done) {
    if (group > 0) ::kill(-group, SIGKILL);
    for (;;) {
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(-1, &st, WNOHANG)) > 0)
            if (r == program) status = st, done = true;
        if (r < 0 && errno != EINTR) return;  // no child left
        killchildren();
        r = ::waitpid(-1, &st, 0);
        if (r == program) status = st, done = true;
        if (r < 0 && errno == ECHILD) return;
    }
}

[[noreturn]] void keep(const char* const* argv, int input, int output, int error, int report, int execreport, pid_t parent) {
    // A group of its own: the terminal's signals are for this program only.
    ::setpgid(0, 0);
    // Whatever the program leaves behind comes to the keeper.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // This program's death, however it comes, is the end of the program too.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t waited, none;
    sigemptyset(&waited);
    sigemptyset(&none);
    sigaddset(&waited, SIGCHLD);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGHUP);
    sigaddset(&waited, SIGINT);
    ::sigprocmask(SIG_BLOCK, &waited, nullptr);
    ::signal(SIGCHLD, SIG_DFL);
    const pid_t keeper = ::getpid();
    const pid_t program = ::getppid() == parent ? ::fork() : -1;
    if (program == 0) {
        ::setpgid(0, 0);
        // Killed with its keeper, should the keeper be killed outright.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper) ::_exit(127);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(error >= 0 ? error : devnull, 2);
        // None of this program's other files (the display's connection...) goes with it.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        const int e = errno;
        ssize_t w = ::write(execreport, &e, sizeof e);
        (void)w;
        ::_exit(127);
    }
    // The group exists before anyone can signal it.
    if (program > 0) ::setpgid(program, program);
    ssize_t w = ::write(report, &program, sizeof program);
    (void)w;
    // The pipes' ends are the program's alone.
    ::close_range(0, ~0U, 0);
    int status = 0;
    bool done = false;
    while (program > 0 && !done) {
        siginfo_t info;
        const int sig = ::sigwaitinfo(&waited, &info);
        if (sig < 0) continue;
        if (sig != SIGCHLD) break;  // this program has died or asks for the end
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(-1, &st, WNOHANG)) > 0)
            if (r == program) status = st, done = true;
    }
    sweep(program, program, status, done);
    if (!done) ::_exit(127);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// ---------------------------------------------------------------- spawned programs

double monotonic() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Seconds since a reading of the platform's clock, which counts from midnight.
double since(double then) {
    double d = platform().clock() - then;
    if (d < -1) d += 86400;
    return d;
}

struct Spawn {
    pid_t keeper = -1;   // -1: a free slot
    pid_t group = -1;    // the program's process group, its own number
    bool ended = false;  // its keeper has been reaped
    int status = 0;
    bool ending = false; // on its way out: nobody's any more
    int step = 0;        // of the ending: 0 asked to go, 1 SIGTERM sent, 2 SIGKILL sent
    double stepat = 0;   // when the step was taken (the platform's clock)
    double grace = 0;
};
constexpr int SPAWNS = 8;
Spawn spawns[SPAWNS];
bool newlyended = false;
bool orphanreaper = false;

Spawn* spawnof(pid_t keeper) {
    for (Spawn& s : spawns)
        if (s.keeper == keeper && keeper > 0) return &s;
    return nullptr;
}

// The process group of a process (it may be a zombie), -1 when it has gone.
pid_t groupof(pid_t pid) {
    char path[32], text[512];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = 0;
    // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
    const char* p = std::strrchr(text, ')');
    char state = 0;
    int ppid = 0, pgrp = -1;
    if (p == nullptr || std::sscanf(p + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) return -1;
    return pgrp;
}

// Orphans handed to this program that have ended are reaped. A child that a
// library of this program started itself (in this program's process group)
// is left to the library, which waits for it.
void reaporphansended() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::getpid()));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return;
    text[got] = 0;
    const pid_t own = ::getpgrp();
    for (char* p = text; *p != 0;) {
        char* end = nullptr;
        const long pid = std::strtol(p, &end, 10);
        if (end == p) break;
        p = end;
        if (pid <= 0 || spawnof(static_cast<pid_t>(pid)) != nullptr) continue;
        const pid_t group = groupof(static_cast<pid_t>(pid));
        int status = 0;
        if (group > 0 && group != own) ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    }
}

void signalgroup(const Spawn& s, int sig) {
    if (s.group <= 0) return;
    if (sig != SIGKILL) ::kill(-s.group, SIGCONT);  // a stopped program hears SIGTERM only once going again
    ::kill(-s.group, sig);
}

void takeend(Spawn& s, int status) {
    s.ended = true;
    s.status = status;
    if (s.ending)
        s = Spawn{};  // nobody waits for it
    else
        newlyended = true;
}

// The next step of each ending that is due.
void advance() {
    for (Spawn& s : spawns) {
        if (s.keeper <= 0 || !s.ending || s.ended || s.step >= 2 || since(s.stepat) < s.grace) continue;
        ++s.step;
        signalgroup(s, s.step == 1 ? SIGTERM : SIGKILL);
        s.stepat = platform().clock();
    }
}

// On its way out, from step 0 (its farewell given), 1 (SIGTERM now) or 2 (SIGKILL now).
void startending(Spawn& s, int step, double grace) {
    s.ending = true;
    s.step = step;
    s.grace = grace;
    s.stepat = platform().clock();
    if (step > 0) signalgroup(s, step == 1 ? SIGTERM : SIGKILL);
    if (s.ended) s = Spawn{};
}

// ---------------------------------------------------------------- the one outside program

pid_t childpid = -1;  // its keeper
int tochild = -1, fromchild = -1;
bool watched = false, ended = false;
constexpr int GATHERSIZE = 65536;
char gathered[GATHERSIZE];
int gatheredlen = 0;
// Waits the platform cuts short while gathered output is unread: the program
// reads it at its next main-loop pass, and a pass may poll a few times before
// it gets there. Bounded, so that a program that is not reading (in a prompt
// while the engine writes) still rests between its polls.
constexpr int UNREADWAKES = 4;
int unreadwakes = 0;

void closefd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

pid_t spawnguarded(const char* const* argv, int input, int output, int error, int& execerror) {
    execerror = 0;
    Spawn* slot = nullptr;
    for (Spawn& s : spawns)
        if (slot == nullptr && s.keeper <= 0) slot = &s;
    if (slot == nullptr) return -1;  // more programs on their way out than there are slots
    // A write to a program that has gone must fail, not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    // The exec's errno on a pipe of its own: the program may fail its exec
    // before the keeper has told its number.
    int execreport[2];
    if (::pipe2(execreport, O_CLOEXEC) != 0) {
        ::close(report[0]), ::close(report[1]);
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        ::close(report[0]), ::close(report[1]), ::close(execreport[0]), ::close(execreport[1]);
        return -1;
    }
    if (keeper == 0) keep(argv, input, output, error, report[1], execreport[1], parent);
    ::close(report[1]);
    ::close(execreport[1]);
    // The keeper tells the program's number, then the program its exec's
    // errno, or nothing: its pipe closes as it execs.
    pid_t program = -1;
    int e = 0;
    ssize_t r;
    do r = ::read(report[0], &program, sizeof program);
    while (r < 0 && errno == EINTR);
    const bool known = r == static_cast<ssize_t>(sizeof program) && program > 0;
    ssize_t r2 = 0;
    if (known) {
        do r2 = ::read(execreport[0], &e, sizeof e);
        while (r2 < 0 && errno == EINTR);
    }
    ::close(report[0]);
    ::close(execreport[0]);
    if (!known || r2 == static_cast<ssize_t>(sizeof e)) {
        // Not started: the keeper ends at once.
        ::waitpid(keeper, nullptr, 0);
        execerror = known ? e : 0;
        return -1;
    }
    *slot = Spawn{};
    slot->keeper = keeper;
    slot->group = program;
    return keeper;
}

bool spawnended(pid_t keeper, int& status) {
    spawncollect();
    Spawn* s = spawnof(keeper);
    if (s == nullptr) {
        status = 0;
        return true;  // not known: long gone
    }
    if (!s->ended) return false;
    status = s->status;
    *s = Spawn{};
    return true;
}

void spawnend(pid_t keeper, double grace) {
    if (Spawn* s = spawnof(keeper)) startending(*s, grace > 0 ? 1 : 2, grace);
}

bool spawncollect() {
    advance();
    for (Spawn& s : spawns) {
        if (s.keeper <= 0 || s.ended) continue;
        int status = 0;
        if (::waitpid(s.keeper, &status, WNOHANG) == s.keeper) takeend(s, status);
    }
    if (orphanreaper && takechildsignal()) reaporphansended();
    const bool was = newlyended;
    newlyended = false;
    return was;
}

double spawndue() {
    double due = -1;
    for (const Spawn& s : spawns) {
        if (s.keeper <= 0 || !s.ending || s.ended || s.step >= 2) continue;
        double left = s.grace - since(s.stepat);
        if (left < 0) left = 0;
        if (due < 0 || left < due) due = left;
    }
    return due;
}

bool spawnsending() {
    for (const Spawn& s : spawns)
        if (s.keeper > 0 && s.ending && !s.ended) return true;
    return false;
}

void spawnsweep(double grace) {
    for (Spawn& s : spawns)
        if (s.keeper > 0 && !s.ended && !s.ending) startending(s, 1, grace);
    // Real time: the platform's clock may not move while this program ends.
    const double start = monotonic();
    const auto waitall = [&](double seconds) {
        for (;;) {
            for (Spawn& s : spawns) {
                int status = 0;
                if (s.keeper > 0 && !s.ended && ::waitpid(s.keeper, &status, WNOHANG) == s.keeper) takeend(s, status);
            }
            if (!spawnsending()) return;
            if (monotonic() - start >= seconds) return;
            timespec pause{0, 2000000};
            ::nanosleep(&pause, nullptr);
        }
    };
    waitall(grace);
    for (Spawn& s : spawns)
        if (s.keeper > 0 && !s.ended) signalgroup(s, SIGKILL);
    waitall(grace + 2.0);
    newlyended = false;
}

void reaporphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    orphanreaper = true;
}

ChildStart childstart(const char* const* argv) {
    if (childpid > 0 || argv == nullptr || argv[0] == nullptr || argv[0][0] == 0) return ChildStart::failed;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return ChildStart::failed;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return ChildStart::failed;
    }
    int e = 0;
    const pid_t pid = spawnguarded(argv, in[0], out[1], -1, e);
    ::close(in[0]), ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]), ::close(out[0]);
        return e == ENOENT || e == ENOTDIR || e == EACCES ? ChildStart::notfound : ChildStart::failed;
    }
    childpid = pid;
    tochild = in[1];
    fromchild = out[0];
    ::fcntl(fromchild, F_SETFL, ::fcntl(fromchild, F_GETFL) | O_NONBLOCK);
    ::fcntl(tochild, F_SETFL, ::fcntl(tochild, F_GETFL) | O_NONBLOCK);
    ended = false;
    gatheredlen = 0;
    unreadwakes = 0;
    return ChildStart::started;
}

bool childrunning() { return childpid > 0 && !ended; }

bool childwrite(const char* text) {
    if (tochild < 0) return false;
    size_t len = std::strlen(text), done = 0;
    // A line or two of commands: a program that reads nothing for long fills the pipe and is taken as hung.
    const double until = monotonic() + 0.5;
    while (done < len) {
        const ssize_t w = ::write(tochild, text + done, len - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN && monotonic() < until) {
            pollfd p{tochild, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        return false;
    }
    return true;
}

bool childgather() {
    if (fromchild < 0 || ended) return false;
    bool came = false;
    while (gatheredlen < GATHERSIZE) {
        const ssize_t r = ::read(fromchild, gathered + gatheredlen, static_cast<size_t>(GATHERSIZE - gatheredlen));
        if (r > 0) {
            gatheredlen += static_cast<int>(r);
            came = true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            ended = true;  // its end of the pipe closed: it has ended (or closed it)
            came = true;
        }
        break;
    }
    if (came) unreadwakes = UNREADWAKES;
    return came;
}

int childread(char* buffer, int capacity) {
    childgather();
    if (gatheredlen == 0) return ended || childpid <= 0 ? -1 : 0;
    const int n = gatheredlen < capacity ? gatheredlen : capacity;
    std::memcpy(buffer, gathered, static_cast<size_t>(n));
    std::memmove(gathered, gathered + n, static_cast<size_t>(gatheredlen - n));
    gatheredlen -= n;
    if (gatheredlen == 0) unreadwakes = 0;
    return n;
}

bool childunread() {
    if (!watched || unreadwakes == 0) return false;
    --unreadwakes;
    return true;
}

void childwatch(bool on) { watched = on; }

int childwaitfd() { return watched && !ended && gatheredlen < GATHERSIZE ? fromchild : -1; }

void childend(const char* farewell, double grace) {
    if (childpid <= 0) return;
    if (farewell != nullptr && !ended) childwrite(farewell);
    closefd(tochild);
    closefd(fromchild);
    if (Spawn* s = spawnof(childpid)) startending(*s, farewell != nullptr ? 0 : (grace > 0 ? 1 : 2), grace);
    childpid = -1;
    ended = false;
    watched = false;
    gatheredlen = 0;
    unreadwakes = 0;
}

}  // namespace lw
