// The input poll of the main loop: mouse buttons, hand-off to the command
// dispatcher, and the drag-and-drop gesture that moves a piece.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace lw {

// The menu of pieces a pawn on the last rank may become, in the side panel.
void promotionmenu(Code& piece);

extern int16_t prevmousex, prevmousey;  // pointer at the end of the previous board poll

void inputload();
void inputpoll();
int16_t destinationcheck(int from, int to);  // 0 listed, -1 not listed
void destinationflash(int square);
bool holdingpiece();                          // a piece picked up on the board is being carried
// One poll of the drag-and-drop gesture for a caller that judges the move
// itself: a piece is picked up, carried and, where it is let go, put back
// on its square; true when it was let go on another square (from, to).
bool boardgesture(int& from, int& to);
void putbackheld();  // a piece being carried goes back to its square
int16_t rightbutton(int16_t buttons);

}  // namespace lw
