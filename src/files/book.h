// An opening book in the common binary format (.bin): 16-byte entries
// sorted by position key (the key of rules/positionkey.h), each a move and
// its weight. Read with a few bounded reads per position, looked up by a
// binary search in the file; only a regular file is read.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

constexpr int BOOKMOVES = 32;

struct BookMove {
    Move move;
    uint16_t weight = 0;
};

// The book moves of the position `c` with this key, heaviest first: their
// number, 0 when there are none; -1 when the book cannot be read as one.
int bookmoves(const char* path, const Chess& c, uint64_t key, BookMove* out, int capacity);

// A move as the format codes it, in the position it is played from (castling
// is written as the king taking its own rook); false when it is none there.
bool bookmove(const Chess& c, uint16_t code, Move& m);

}  // namespace lw
