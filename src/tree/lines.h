// Line selection: creating lines and moving between them.
#pragma once

#include <cstdint>

namespace lw {

void createline(int fromline);      // the new line's number is already in linenum
void switchline(int line, bool setmode);
void nextline();                    // Up arrow
void previousline();                // Down arrow
void linebynumber();                // "N"
void gotoline(int line);            // an existing line, at its start, as "N" goes there
void gotonode(int line, int number);  // node `number` of an existing line, as N and F would go there
void gotolinestart();               // no node of the current line is current
int branchslot(int line);           // slot of the node a line starts after, NOPREV for the initial position
void updatehighline();              // highline := the highest line in use

// Where a newly dropped move goes.
enum class MoveFit : uint8_t {
    append,   // record it (possibly in a line created for it)
    follows,  // the line already continues with this move
    storefull,  // no free node slot: not recorded
    linesfull,  // it would start a line, and all 100 are used: not recorded
};
MoveFit fitmove(int from, int to);

}  // namespace lw
