// The time-of-day clock, the calendar day and the busy wait of whole seconds.
#pragma once

#include <cstdint>



namespace lw {

double timer();   // seconds since local midnight
long today();     // the local date as days since 1 January 1970
double clockreading();  // the same without the poll timer() makes first
// Waits until the clock has passed the given number of whole seconds (across midnight too).
void waitseconds(long seconds);

}  // namespace lw
