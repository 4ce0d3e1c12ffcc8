#include "rules/board.h"

namespace lw {

Code board[100];
Code screenboard[100];
int16_t movelist[90][MOVESLOTS + 1];
int16_t whiteturn = -1;

void boardsetup() {
    for (int cell = 31; cell <= 68; ++cell) board[cell] = MT;
    for (int cell = 0; cell <= 9; ++cell) board[cell] = KO;
    for (int cell = 90; cell <= 99; ++cell) board[cell] = KO;
    for (int rank = 1; rank <= 8; ++rank) board[rank * 10] = KO;
    for (int rank = 1; rank <= 8; ++rank) board[rank * 10 + 9] = KO;
}

void matchscreenboard() {
    for (int cell = 11; cell <= 88; ++cell) screenboard[cell] = board[cell];
}

}  // namespace lw
