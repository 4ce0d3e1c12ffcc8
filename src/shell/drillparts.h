// The parts of the drill's screens (drill.h) that call each other: the
// panel's rows, the board, the questions at the start, the sitting, and the
// screens of its misses and statistics. Its model is below the shell
// (files/drillplan.h, drillkeep.h, drillqueue.h, drillstudies.h;
// tree/drillwalk.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/drillplan.h"
#include "platform/input.h"
#include "rules/board.h"
#include "rules/chess.h"

namespace lw {

// ---------------------------------------------------------------- the panel (drillpanel.cpp)
// The drill's rows use the panel's columns 62 to 80.
constexpr size_t DRILLWIDTH = 19;
void keepcolumn80();     // what column 80 shows, put back at the end
void restorecolumn80();
void blankpanel();
void panelrow(int row, const char* text);
// The rows of a line being drilled: the side, the study and line, `status`,
// the line's misses and the keys.
extern int drilledline;
extern int linemisses;
void drillrows(const char* status);
void news(const char* first, const char* second = "");  // rows 9 and 10
void drillnotice(const char* first, const char* second);  // rows 12 and 13
Key closingkey(const char* first, const char* second);    // rows 23 and 24, then a key
char upper(Key k);  // a letter key in upper case, 0 for none
void visiblepause(double seconds);
void say(const char* first, const char* second = "");
// Text in rows of the panel's width, broken at blanks; how many rows.
int wrap(const char* text, char rows[][DRILLWIDTH + 1], int max);

// ---------------------------------------------------------------- the board (drillboard.cpp)
void keepboard();     // the board, the picture and the side it is seen from, as before the drill
void restoreboard();  // and back, every pixel
void turnforside();   // seen from the side drilled
void showposition(const Code* pos);  // the board shows a position
void mark(int square);    // the marker on a square, until unmarkall
void unmarkall();
int markedcount();
void forgetdrillmarks();       // as the program starts: no square marked
// The squares the notebook allows the piece on `from` to go to, marked for 3 seconds.
void flashallowed(const Chess& c, int lastfrom, int lastto, int from);

// ---------------------------------------------------------------- the questions (drillquestions.cpp)
bool askside();  // W or B; false for Q or Esc
Choice asklines();
bool askdepth();

// ---------------------------------------------------------------- the sitting (drillsitting.cpp)
void sitting(long day);

// ---------------------------------------------------------------- its screens (drillscreens.cpp)
void showstats();
void endofsitting();    // the misses offered
bool nothingdue(long day);  // true after A: every chosen line now

}  // namespace lw
