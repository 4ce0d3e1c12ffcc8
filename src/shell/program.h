// Program entry, study cycle and main loop, and the small operations shared
// across the program.
#pragma once

#include <cstdint>

#include "graphics/images.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

extern int16_t exitflag;     // ends the main loop
extern int16_t anotherflag;  // after the main loop: start another study

// Everything as when the program has just been loaded (tests run many programs).
void programload();
// Start-up: tables, command line, error handler.
void startup(const char* commandline);
// Start-up, then study after study until the user declines another.
void runprogram(const char* commandline);
void studysetup();   // steps 5 to 7 of the study cycle: line tables, graphics, newstudy
void newstudy();
void mainloop();


}  // namespace lw
