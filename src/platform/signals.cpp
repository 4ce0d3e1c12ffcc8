// Terminate, hang-up and interrupt noted for the program to end in good
// order; every watched signal also writes a byte to a pipe, so that a
// platform sleeping on it wakes, however late in its rest the signal comes.
#include "platform/signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace lw {

namespace {
volatile std::sig_atomic_t endingsignal = 0;
int wake[2] = {-1, -1};

void wakeup() {
    if (wake[1] < 0) return;
    const int saved = errno;
    const char byte = 1;
    ssize_t w = ::write(wake[1], &byte, 1);  // a full pipe is awake already
    (void)w;
    errno = saved;
}

void noteend(int sig) {
    endingsignal = sig;
    wakeup();
}

volatile std::sig_atomic_t childsignalled = 0;

void notechild(int) {
    childsignalled = 1;
    wakeup();
}

void openwake() {
    if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
}

void handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | flags;
    ::sigaction(sig, &sa, nullptr);
}
}  // namespace

void watchendsignals() {
    openwake();
    handle(SIGTERM, noteend, 0);
    handle(SIGHUP, noteend, 0);
    handle(SIGINT, noteend, 0);
}

int endsignal() { return endingsignal; }

void watchchildsignal() {
    openwake();
    handle(SIGCHLD, notechild, SA_NOCLDSTOP);
}

int signalwakefd() { return wake[0]; }

bool takechildsignal() {
    if (childsignalled == 0) return false;
    childsignalled = 0;
    return true;
}

void signalwakedrain() {
    if (wake[0] < 0) return;
    char bytes[64];
    while (::read(wake[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace lw
