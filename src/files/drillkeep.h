// The schedule a drill works on (files/drillfile.h): whose it is, read at a
// sitting's start (the study's own, or one for the folder's studies), each
// answer put in and appended to the review log of the study it is met in,
// and written back to the studies' schedule files when a line ends: in a
// drill over the folder, the file of every study that holds a position
// answered, whichever study it was met in.
#pragma once

#include <cstdint>

namespace lw {

// What the drill cannot do for the rest of it; the drill's panel shows it.
using DrillTrouble = void (*)(const char* first, const char* second);
extern DrillTrouble drilltrouble;

// The schedule of the study in memory (a study without a name keeps its
// own while the program runsleft), or one for the folder: each study's, a
// position held by several taking the one changed last.
void loadstudyschedule();
void loadfolderschedule();
// A sitting begins: nothing said yet, what an unnamed study drilled before
// it had a name is written under its name now.
void beginkeeping();
// The schedule files written again with the answers given since.
void keepschedule();
// As the program starts or a study is loaded: no schedule in memory.
void forgetschedule();

// While the program waits (drillstudies.h), once the folder index is read:
// the schedules of the folder's studies read ahead, a few studies a piece,
// and merged as loadfolderschedule merges them, with the stamps of their
// files; loadfolderschedule then takes that merge when no schedule file or
// log has changed since, and the drill's tally of the folder for it
// (drillplan.h) is read ahead too. `now` is the program's clock; returns
// the seconds until it wants to be called again (0: at once), -1 when
// nothing is left to do. A drill's end has it begin again.
double drillahead(double now);
void drillaheadagain();
// Whether the schedule in memory is that merge, unchanged since.
bool scheduleasprepared();

// An answer at a position: into the schedule when `grading` (the first
// answer at a position in a run) and to the study's review log before the
// drill goes on. `mark`: 'R' right, 'M' a move the study does not hold, 'H'
// a hint; from, to and promo: the move played.
void grade(uint64_t key, char mark, bool grading, long day, int from, int to, char promo);

}  // namespace lw
