// Program entry, study cycle and main loop, and the small operations shared
// across the program.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t debugmode;    // the side panel shows the current node's fields
extern int16_t exitflag;     // ends the main loop
extern int16_t anotherflag;  // after the main loop: start another study
extern int16_t loadimages;   // piece draws read their files first
constexpr int GAMENAMESIZE = 64;
extern char gamename[GAMENAMESIZE];  // the current study's name, "" for none
extern int16_t unsaved;      // moves or lines changed since the study was last saved or loaded

// Set or clear unsaved; while it is set, closing the window asks first.
void setunsaved(bool changed);

// Everything as when the program has just been loaded (tests run many programs).
void programload();
// Start-up: tables, command line, error handler.
void startup(const char* commandline);
// Start-up, then study after study until the user declines another.
void runprogram(const char* commandline);
void studysetup();   // steps 5 to 7 of the study cycle: line tables, graphics, newstudy
void newstudy();
void mainloop();

void waitseconds(long seconds);
void markcursor(int16_t flag);

}  // namespace lw
