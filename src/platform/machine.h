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
// others, in a process group of its own, and killed should this program die
// first. The child's number, or -1 with `execerror` the errno of a failed exec
// (0 when it could not be forked).
pid_t spawnguarded(const char* const* argv, int input, int output, int error, int& execerror);

// The outside program's output pipe while it is watched and its gathered
// output has room, else -1: the platform's waits end when it is readable.
int childwaitfd();
// Gathers what the outside program has written without waiting; true when something came (or it ended).
bool childgather();
// True, a few times after each gathering, while what was gathered is still
// unread: the platform's waits end at once then, so that the program reads
// it at its next pass instead of after a full rest.
bool childunread();

}  // namespace lw
