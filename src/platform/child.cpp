// The outside program: started with pipes, read without blocking, ended
// with its farewell, SIGTERM and SIGKILL, and always reaped. Also how any
// outside program is started (the printer command too).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child.h"

#include "platform/machine.h"

namespace lw {

namespace {

pid_t childpid = -1;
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

double monotonic() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void closefd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits up to `seconds` for the child to end; true when it was reaped.
bool reapwithin(double seconds) {
    const double until = monotonic() + seconds;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(childpid, &status, WNOHANG);
        if (r == childpid || (r < 0 && errno == ECHILD)) return true;
        if (monotonic() >= until) return false;
        timespec pause{0, 2000000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

pid_t spawnguarded(const char* const* argv, int input, int output, int error, int& execerror) {
    execerror = 0;
    // A write to a program that has gone must fail, not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]), ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Its own process group, so that what it starts ends with it.
        ::setpgid(0, 0);
        // Killed with this program, should this one die without ending it
        // (SIGKILL, a crash): an engine that ignores the end of its input, or
        // a printer command that hangs, would otherwise run on as an orphan.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // this program died before the line above
        std::signal(SIGPIPE, SIG_DFL);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(error >= 0 ? error : devnull, 2);
        // None of this program's other files (the display's connection...) goes with it.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        const int e = errno;
        ssize_t w = ::write(report[1], &e, sizeof e);
        (void)w;
        ::_exit(127);
    }
    ::close(report[1]);
    int e = 0;
    ssize_t r;
    do r = ::read(report[0], &e, sizeof e);
    while (r < 0 && errno == EINTR);
    ::close(report[0]);
    if (r == static_cast<ssize_t>(sizeof e)) {
        // The program could not be run: the child has gone already.
        int status = 0;
        ::waitpid(pid, &status, 0);
        execerror = e;
        return -1;
    }
    return pid;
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
    if (!reapwithin(grace)) {
        ::kill(-childpid, SIGTERM);
        ::kill(childpid, SIGTERM);
        if (!reapwithin(grace)) {
            ::kill(-childpid, SIGKILL);
            ::kill(childpid, SIGKILL);
            int status = 0;
            ::waitpid(childpid, &status, 0);
        }
    }
    // Whatever it left running in its group goes with it.
    ::kill(-childpid, SIGKILL);
    closefd(fromchild);
    childpid = -1;
    ended = false;
    watched = false;
    gatheredlen = 0;
    unreadwakes = 0;
}

}  // namespace lw
