// Castling, en passant and promotion: completing the moves that change more
// than two squares, and the choice of the promoted piece.
#pragma once

#include "rules/board.h"

namespace lw {

void classifymove();
void promotionmenu(Code& piece);

}  // namespace lw
