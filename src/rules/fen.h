// Forsyth-Edwards Notation: a position of chess as one line of text, as a
// PGN game that starts from a set-up position gives it in its FEN tag.
#pragma once

#include "rules/chess.h"

namespace lw {

// Reads the pieces, the side to move, the castling rights and the en passant
// square (the move counters, when present, are passed over). False when the
// text is no such position: then c is left as it was.
bool readfen(const char* text, Chess& c);

}  // namespace lw
