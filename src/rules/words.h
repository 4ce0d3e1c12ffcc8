// Moves and positions in words, for a notebook that speaks: "knight f3",
// "illegal: the pawn on e2 may go to e3 or e4", the pieces of each side.
#pragma once

#include <cstdint>

#include "rules/board.h"
#include "rules/chess.h"

namespace lw {

constexpr int WORDSSIZE = 640;  // the longest: every piece of a full position

// A recorded move: the piece that moved (a pawn for a promotion), its
// destination, what it took and the move's kind.
int movewords(Code piece, int to, Code material, Code kind, char* out, int capacity);
// A move refused: the piece on `from` and the squares it may go to.
int refusalwords(Code piece, int from, bool whitetomove, const int16_t* allowed, int count, char* out, int capacity);
// Moves played one after another from a position, each in words as above,
// between commas ("pawn a6, bishop a4"); as far as they are legal.
int linewords(const Chess& from, const Move* moves, int count, char* out, int capacity);
// The side to move and the pieces of each side, by kind.
int positionwords(const Code* position, bool whitetomove, char* out, int capacity);

}  // namespace lw
