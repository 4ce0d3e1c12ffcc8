// The signals that end the program.
#pragma once

#include <cstdint>



namespace lw {

// Terminate and hang-up (logout, shutdown) are noted, for the program to end
// in good order at its next poll.
void watchendsignals();
int endsignal();                    // the signal that came, 0 for none

}  // namespace lw
