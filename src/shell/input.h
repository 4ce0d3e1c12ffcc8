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
bool pieceheld();  // a drag is under way: a piece is in the hand
int16_t destinationcheck(int from, int to);  // 0 listed, -1 not listed
// A move from one square to another, judged, recorded and refused as a drop
// of the piece is; promo names the piece a pawn becomes (0: the menu asks).
void makemove(int from, int to, char promo);
void refusemove(int from);  // said, and the piece's destinations flash
void destinationflash(int square);
bool holdingpiece();                          // a piece picked up on the board is being carried
// One poll of the drag-and-drop gesture for a caller that judges the move
// itself: a piece is picked up, carried and, where it is let go, put back
// on its square; true when it was let go on another square (from, to).
bool boardgesture(int& from, int& to);
void putbackheld();  // a piece being carried goes back to its square
int16_t rightbutton(int16_t buttons);

}  // namespace lw
