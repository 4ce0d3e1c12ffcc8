// The signals that end the program, and the pipe that wakes the platform's
// rests when a signal comes.
#pragma once

#include <cstdint>

namespace lw {

// Terminate, hang-up (logout, shutdown) and interrupt are noted, for the
// program to end in good order at its next poll.
void watchendsignals();
int endsignal();                    // the signal that came, 0 for none

// A child's end (the engine, a printer command) wakes the platform too.
void watchchildsignal();
bool takechildsignal();  // a child has ended since the last call
// Readable once a watched signal has come since the last drain: the
// platform sleeps on it beside its other inputs. -1 until a signal is watched.
int signalwakefd();
void signalwakedrain();

}  // namespace lw
