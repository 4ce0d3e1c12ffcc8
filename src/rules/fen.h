// Forsyth-Edwards notation: a position as one line of text, as chess
// programs exchange positions that no list of moves from the initial
// position reaches (a PGN game's set-up position in its FEN tag, the
// engine's threat: the move passed to the other side).
#pragma once

#include "rules/chess.h"

namespace lw {

constexpr int FENSIZE = 100;  // the longest: 64 squares, the rest and the clocks, with room to spare

// The placement, the side to move, the castlings still allowed, the en
// passant square, and the half-move clock and move number as given; returns
// the length of the text written into out (FENSIZE bytes).
int writefen(const Chess& c, int halfmoveclock, int movenumber, char* out);

// Reads the pieces, the side to move, the castling rights and the en passant
// square (the move counters, when present, are passed over). False when the
// text is no such position: then c is left as it was.
bool readfen(const char* text, Chess& c);

}  // namespace lw
