// Board geometry and drawmove, the one operation that changes the pieces shown.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace lw {

struct Pixel {
    int16_t x, y;
};

// The board seen from Black's side: rank 1 at the top, the h-file at the
// left. Every square's place on the screen (pieces, the marker, arrows, the
// square under the pointer) goes through cornerof and squareat, which turn
// with it; the board image looks the same either way.
extern bool boardturned;
// The board turned (or back) and drawn again with what `board` holds.
void turnboard(bool turned);

Pixel cornerof(int square);        // top-left pixel of a square
int squareat(int x, int y);        // square (or frame cell) under a pixel
// Toggle a piece image on a square: draws only, screenboard stays as it is.
void drawpieceimage(Code piece, int square);

// Move or toggle a piece image; keeps screenboard and captured current.
// source may be null (toggle on the destination only).
void drawmove(const Pixel* source, Pixel destination, Code piece, int16_t captureflag);

// Toggle one piece image on a square and put it in screenboard (drawmove without a source).
void togglepiece(Code piece, int square);
// Show a move from one square to another, taking off what stood on the
// destination, and take both squares into board.
void showmove(int from, int to);

// Redraw a whole position (cells 11..88) on a cleared board region.
void fullredraw(const Code* position);

}  // namespace lw
