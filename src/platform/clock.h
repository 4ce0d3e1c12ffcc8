// The time-of-day clock, the calendar day and the wait of whole seconds.
#pragma once

#include <cstdint>

namespace lw {

double timer();   // seconds since local midnight, after a poll
long today();     // the local date as days since 1 January 1970
double clockreading();  // the same without the poll timer() makes first
// Waits until the clock has passed the given number of whole seconds (across midnight too).
void waitseconds(long seconds);

// The program will look at the clock again at this time of day (seconds
// since midnight; later than 86400 is past midnight) without waiting for
// input, as a timeout or a throttled redraw does: the platform, which
// otherwise sleeps until an input event comes, wakes by then. A program
// polling timer() in a loop is waking it often already.
void lookagainat(double secondsofday);

}  // namespace lw
