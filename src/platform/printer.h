// The printer: text, line ends and tabs, the end of a listing's printing.
#pragma once

#include <cstdint>



namespace lw {

// Each is false when the user gave the failed step up: nothing more of this
// listing should be printed.
bool printtext(const char* text);
bool printlineend();
bool printtab(int col);
// Printing is over for now: what was printed is in the printer file, or
// handed to the printer command, which has finished. False while the command
// still runs: nothing waits for it here, so ask again (or printstop).
bool printend();
// Printing is given up: the printer file is closed, a printer command is ended.
void printstop();

}  // namespace lw
