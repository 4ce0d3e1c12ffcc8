// Internals shared by the files of the emulated machine (not for other directories).
#pragma once

#include <cstdint>

#include <sys/types.h>

namespace lw {

extern const uint8_t font437[256][8];  // 8x8 glyphs of code page 437, top row first

void markchanged();                    // something visible changed

// Mouse state the picture needs for drawing the pointer.
bool pointervisible();
void pointerposition(int& x, int& y);

// Run a device step until it succeeds or the handler says to go on: returns
// true when the caller should give up on the step.
bool givesup(int errnum);

void closereset();
void displayreset();
void mousereset();
void keyboardreset();
void filesreset();

// Reads `len` bytes at `offset` of an open host file, short only at its end;
// the bytes read, with `error` the errno of a failed read (0 when none).
long readall(int fd, long offset, void* buffer, long len, int& error);

// Starts `argv` (argv[0] looked up on PATH) with `input`, `output` and
// `error` (-1: nowhere) as its standard files and none of this program's
// others, in a process group of its own under a keeper process: a small
// copy of this one that reaps whatever the program leaves behind and ends
// it, with all it started, when the program ends or this one dies (SIGKILL
// too). The keeper's number, by which it is known here, or -1 with
// `execerror` the errno of a failed exec (0 when it could not be forked).
pid_t spawnguarded(const char* const* argv, int input, int output, int error, int& execerror);
// Whether the spawned program has ended (its keeper reaped), with its exit
// status as waitpid gives it; it is then forgotten. Never waits.
bool spawnended(pid_t keeper, int& status);
// Ends it and everything it started without waiting: SIGTERM now, SIGKILL
// after `grace` seconds at a later poll (at once for no grace); reaped at
// a later poll. The caller forgets it.
void spawnend(pid_t keeper, double grace);
// Reaps whatever has ended; true when a spawned program has ended since the
// last call (its owner should look before the platform rests).
bool spawncollect();
// Seconds until a program on its way out needs its next step, -1 when none is.
double spawndue();
bool spawnsending();   // one is on its way out
// At the end of this program: what is on its way out gets up to `grace`
// seconds, then everything spawned is killed and reaped (bounded).
void spawnsweep(double grace);
// This program becomes the reaper of its orphaned descendants (a
// subreaper): those that end are reaped once a child's end is signalled,
// but for the children a library of this program waits for itself.
void reaporphans();

// The outside program's output pipe while it is watched and its gathered
// output has room, else -1: the platform's waits end when it is readable.
int childwaitfd();
// Gathers what the outside program has written without waiting; true when something came (or it ended).
bool childgather();
// True, a few times after each gathering, while what was gathered is still
// unread: the platform's waits end at once then, so that the program reads
// it at its next pass instead of after a full rest.
bool childunread();

// Seconds until the earliest look at the clock the program asked for
// (lookagainat), 0 when one is due now (it is then forgotten), -1 for none.
double lookdue();
// How many looks the program has asked for so far (lookagainat), so that the
// platform can tell when the pass that took one has asked for its next.
unsigned looksasked();
// How long the platform may rest from what the machine itself waits for: a
// look the program asked for, the next step of ending a spawned program.
// Seconds, -1 for no limit; `looked` tells that a look the program asked for
// is due now: the program's next pass should run soon.
double machinerest(bool& looked);

}  // namespace lw
