// Terminate and hang-up noted for the program to end in good order.
#include "platform/signals.h"

#include <csignal>

namespace lw {

namespace {
volatile std::sig_atomic_t endingsignal = 0;

void noteend(int sig) { endingsignal = sig; }
}  // namespace

void watchendsignals() {
    struct sigaction sa {};
    sa.sa_handler = noteend;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

int endsignal() { return endingsignal; }

}  // namespace lw
