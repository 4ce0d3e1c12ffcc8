// What a sitting keeps besides the schedule: the positions missed (or
// hinted) that come back in it, after two other positions of the line or at
// its end, until they are answered right without a hint; and every miss of
// the sitting, for the list offered at its end.
#pragma once

#include <cstdint>

#include "files/reviewlog.h"

namespace lw {

// ---------------------------------------------------------------- asked again
void clearagain();                 // a line begins
void askagainlater(int slot);      // after two other positions of the line
void oneanswered();                // one answer of the line given: those waiting come one nearer
// The first position due to be asked again (all of them at the line's end),
// taken off the queue; false when none is.
bool takeagain(bool all, int& slot);
// A position asked again at the line's end and missed once more comes back
// before the line ends.
void askagainnow(int slot);

// ---------------------------------------------------------------- the sitting's misses
struct SittingMiss {
    int16_t study, slot;
    Review review;
};
constexpr int SITTINGMISSES = 512;
extern SittingMiss sittingmisses[SITTINGMISSES];
extern int sittingcount;  // all of them, also those past the table
int sittingshown();       // those the table holds
void keepmiss(int study, int slot, const Review& r);

}  // namespace lw
