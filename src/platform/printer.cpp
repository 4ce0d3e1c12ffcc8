// The printer: a file, a device or a command, with the retries of the error
// handler around each step.
#include "platform/printer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/hostsettings.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {
int printcolumn = 1;

bool toprinter(const char* text, size_t len) {
    for (;;) {
        int err = platform().fault(Device::printer, text);
        if (err == 0) err = platform().printer(text, len);
        if (err == 0) return true;
        if (givesup(err)) return false;
    }
}
}  // namespace

bool printtext(const char* text) {
    const size_t len = std::strlen(text);
    if (!toprinter(text, len)) return false;
    printcolumn += static_cast<int>(len);
    return true;
}

bool printlineend() {
    if (!toprinter("\n", 1)) return false;
    printcolumn = 1;
    return true;
}

bool printend() {
    for (;;) {
        const int err = platform().printerend();
        if (err == PRINTERBUSY) return false;
        printcolumn = 1;
        if (err == 0 || givesup(err)) return true;
    }
}

void printstop() {
    platform().printerclose();
    printcolumn = 1;
}

bool printtab(int col) {
    if (printcolumn > col && !printlineend()) return false;
    char blanks[256];
    int n = 0;
    while (printcolumn + n < col && n < 255) blanks[n++] = ' ';
    blanks[n] = 0;
    return n == 0 || printtext(blanks);
}

// The printer of the real machine: a file, a device or a command, named by the
// LINEWISE_PRINTER setting; by default the file PRINTER.TXT in the current
// directory. Text goes out unbuffered, so a failed write can be tried again
// from where it stopped, and what was printed is out when printing ends. A
// command runs in a process group of its own, so that it can be ended with
// everything it started, and dies with this program; nothing here waits for
// it to end.
namespace {
int printerfd = -1;
pid_t printerchild = -1;  // the printer command while it runs
size_t printerdone_ = 0;  // bytes of the text being printed that are out

int startcommand(const char* command) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 68;
    const char* argv[] = {"/bin/sh", "-c", command, nullptr};
    int execerror = 0;
    const pid_t pid = spawnguarded(argv, fds[0], 1, 2, execerror);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return 68;
    }
    printerfd = fds[1];
    printerchild = pid;
    return 0;
}

int printeropen() {
    const char* dest = hostsetting("LINEWISE_PRINTER");
    if (dest == nullptr) dest = "PRINTER.TXT";
    if (dest[0] == '|') return startcommand(dest + 1);
    const bool device = std::strncmp(dest, "/dev/", 5) == 0;
    printerfd = ::open(dest, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | (device ? 0 : O_CREAT), 0666);
    if (printerfd < 0) return errno == EAGAIN || errno == EBUSY || errno == ETIMEDOUT ? 24 : 68;
    return 0;
}

// Whether the printer command has ended: 0 when it ended well, 68 when it
// failed or was ended, PRINTERBUSY while it still runs. Its input is closed
// first, so that it sees the end of what was printed.
int commandended() {
    if (printerfd >= 0) ::close(printerfd);
    printerfd = -1;
    int status = 0;
    if (!spawnended(printerchild, status)) return PRINTERBUSY;
    printerchild = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 68;
}

// The printer command is ended, with whatever it started, and reaped: asked
// first, then, after a moment, forced.
void endcommand() {
    if (printerchild <= 0) return;
    spawnend(printerchild, 0.5);
    for (int i = 0; i < 200 && commandended() == PRINTERBUSY; ++i) ::usleep(5000);
    printerchild = -1;
}

void printerreset() {
    printerfd = -1;
    printerdone_ = 0;
}
}  // namespace

int Platform::printer(const char* text, size_t len) {
    if (printerfd < 0) {
        if (printerchild > 0) endcommand();  // a command that had its input closed and runs on
        const int err = printeropen();
        if (err != 0) return err;
    }
    // A retried step starts where the failed one stopped.
    if (printerdone_ > len) printerdone_ = 0;
    while (printerdone_ < len) {
        const ssize_t n = ::write(printerfd, text + printerdone_, len - printerdone_);
        if (n >= 0) {
            printerdone_ += static_cast<size_t>(n);
            continue;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == ETIMEDOUT) return 24;
        if (e == ENOSPC || e == EDQUOT || e == EFBIG) return 27;
        printerclose();
        return e == EPIPE ? 68 : 25;
    }
    printerdone_ = 0;
    return 0;
}

void Platform::printerclose() {
    if (printerchild > 0) {
        endcommand();
    } else if (printerfd >= 0) {
        ::close(printerfd);
    }
    printerreset();
}

int Platform::printerend() {
    int err = 0;
    if (printerchild > 0) {
        err = commandended();
        if (err == PRINTERBUSY) return err;
    } else if (printerfd >= 0) {
        if (::close(printerfd) != 0 && errno != EINTR) err = errno == ENOSPC ? 27 : 25;
    }
    printerreset();
    return err;
}

}  // namespace lw
