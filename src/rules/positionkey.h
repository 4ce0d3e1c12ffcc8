// Position keys (Zobrist): one 64-bit number per position as chess counts
// repetitions: the pieces, the side to move, the castlings still allowed and
// the en passant square while a pawn of the side to move can take there.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

uint64_t positionkey(const Chess& c);

// Castling rights and en passant square after a move from `from` to `to` by
// the piece `mover`, as playmove keeps them: for positions the notebook
// reaches with moves chess does not allow.
void followrights(Chess& c, Code mover, int from, int to);

}  // namespace lw
