// Position keys: one 64-bit number per position, the key of the opening-book
// format other chess programs' books are written in, so that a key of ours
// finds the position in such a book. Two positions have the same key when
// they have the same pieces on the same squares, the same side to move, the
// same castling rights and the same en passant file, whatever moves led
// there, in whichever line or study.
//
// - Castling rights are those of the position (Chess::rights), which follow
//   the moves played (followrights), not the pieces alone: a king that went
//   away and came back has lost them.
// - The en passant file counts, as the book format has it, when the last move
//   was a pawn's double step and a pawn of the side to move stands beside it,
//   whether or not the capture would be legal.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

// The key of a position, worked out from all of it.
uint64_t positionkey(const Chess& c);

// The key after playmove(c, m), from `key`, the key of c: only what the move
// changes is looked at (a few table lookups), for walking many games move
// by move. m is a move of chess in c.
uint64_t keyaftermove(uint64_t key, const Chess& c, Move m);

// The format's numbers: 768 for the pieces (64 a kind, black pawn, white
// pawn, black knight ... white king; a1 = 0, h1 = 7, h8 = 63), then the four
// castlings, the eight en passant files and White to move.
extern const uint64_t bookkeys[781];

}  // namespace lw
