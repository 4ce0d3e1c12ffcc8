// Internals shared by the files of the emulated machine (not for other directories).
#pragma once

#include <cstdint>

namespace lw {

extern const uint8_t font437[256][8];  // 8x8 glyphs of code page 437, top row first

void markchanged();                    // something visible changed

// Mouse state the picture needs for drawing the pointer.
bool pointervisible();
void pointerposition(int& x, int& y);

// Run a device step until it succeeds or the handler says to go on: returns
// true when the caller should give up on the step.
bool givesup(int errnum);

void displayreset();
void mousereset();
void keyboardreset();
void filesreset();

}  // namespace lw
