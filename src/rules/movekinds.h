// Castling, en passant and promotion: the moves that change more than two squares.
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
const Castling* castlingofkind(Code kind, int kingfrom);      // of a recorded move, or null
const Castling* castlingofmove(Code king, int from, int to);  // of a king's move, or null

// The square of the pawn a pawn takes en passant moving from `from` to `to`:
// beside the taker's start, on the file it moves to.
constexpr int enpassantvictim(int from, int to) { return rankof(from) * 10 + fileof(to); }

// The squares a recorded move changes on a position: the piece goes from
// `from` to `to`, and by its kind a rook moves, a pawn taken en passant goes
// or a pawn becomes the piece it was promoted to.
void replaymove(Code* position, int from, int to, Code kind);

}  // namespace lw
