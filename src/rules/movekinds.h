// Castling, en passant and promotion: completing the moves that change more
// than two squares, and the choice of the promoted piece.
#pragma once

#include "rules/board.h"

namespace lw {

// The four castlings: the king's squares, and the rook's corner and the square it goes to.
struct Castling {
    Code kind;  // "CK" or "CQ"
    int kingfrom, kingto;
    Code rook;
    int corner, castled;
};
extern const Castling castlings[4];
const Castling* castlingof(Code kind, int kingfrom);            // of a recorded move, or null
const Castling* castlingby(Code king, int from, int to);        // of a king's move, or null

void classifymove();
void promotionmenu(Code& piece);

}  // namespace lw
