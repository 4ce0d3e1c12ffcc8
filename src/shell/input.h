// The input poll of the main loop: mouse buttons, hand-off to the command
// dispatcher, and the drag-and-drop gesture that moves a piece.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t prevmousex, prevmousey;  // pointer at the end of the previous board poll

void inputload();
void inputpoll();
int16_t destinationcheck(int from, int to);  // 0 listed, -1 not listed
void destinationflash(int square);
bool holdingpiece();                          // a piece picked up on the board is being carried
int16_t rightbutton(int16_t buttons);

}  // namespace lw
