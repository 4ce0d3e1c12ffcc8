// A position's key, as chess tells positions apart: the same pieces on the
// same squares, the same side to move, the same castling rights and the same
// en passant capture (counted only when a pawn can make it). Two positions
// reached by different move orders, in different lines or studies, get the
// same key.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

// 64 bits: FNV-1a over the canonical bytes of the position.
uint64_t poskey(const Chess& c);


}  // namespace lw
