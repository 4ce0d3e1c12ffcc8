// An outside program run beside this one.
#pragma once

#include <cstdint>

namespace lw {

// One program run beside this one (a chess engine), its standard input and
// output joined to this one by pipes. What it writes is gathered at the
// platform's polls while it is watched, and a wait of the platform ends
// when it writes, so a program waiting for it sleeps as long as it would.
// The program is any program: it may hang, die or write anything.
enum class ChildStart : uint8_t { started, notfound, failed };
ChildStart childstart(const char* const* argv);  // argv[0] looked up on PATH when it has no "/"
bool childrunning();                 // started and not yet known to have ended
bool childwrite(const char* text);   // false when it has gone
// Gathered output, taken out: bytes, 0 when there is none, -1 once it has
// ended and all was taken.
int childread(char* buffer, int capacity);
void childwatch(bool on);            // whether polls gather and waits end for it
// Ends it without waiting for it: `farewell` written to it (none when null),
// then, at later polls, after `grace` seconds SIGTERM and after another
// `grace` SIGKILL, to it and everything it started; with no farewell and no
// grace (a hung or stopped program) SIGKILL at once. It is reaped at a later
// poll; another may be started meanwhile.
void childend(const char* farewell, double grace);

}  // namespace lw
