// The rules of chess on top of the notebook's movement rules: check, king
// safety, castling rights and castling through check, en passant from the
// last move, and whether a position is checkmate or stalemate.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace lw {

// A move of chess: from and to square; promo is the promoted piece's letter
// ('Q', 'R', 'B', 'N') or 0.
struct Move {
    int16_t from = 0, to = 0;
    char promo = 0;
    constexpr bool operator==(const Move&) const = default;
};

// A position of a game of chess.
struct Chess {
    Code pos[100];
    bool white = true;      // White to move
    bool rights[4] = {};    // castlings still allowed, in the order of `castlings`
    int16_t ep = 0;         // square a pawn may capture onto en passant, 0 for none
};

constexpr int MAXMOVES = 256;

void chessstart(Chess& c);                      // the initial position, White to move
// Destinations the notebook's movement rules list for the piece on a square
// (without en passant); returns their number.
int piecedestinations(const Code* pos, int square, int16_t* out);
bool attacked(const Code* pos, int square, char bycolour);  // 'W' or 'B'
bool incheck(const Chess& c);                   // the side to move
int legalmoves(const Chess& c, Move* out);      // every legal move, promotions once per piece
bool islegal(const Chess& c, Move m);
bool haslegalmove(const Chess& c);
void playmove(Chess& c, Move m);                // a legal move: rook, captured pawn, promotion, rights
// The kind of a move of chess as the notebook records it ("RM", "CK", "CQ",
// "EP", or "P" and the promoted piece's letter), in the position before it.
Code chessmovekind(const Chess& c, Move m);

// Castling rights and the en passant square follow the moves: a king's or a
// rook's move from its home square, or a capture on a corner, ends the
// castlings it concerns (castlings[i]); a pawn's double step leaves the square
// it passed over, any other move none. followrights applies both to a
// position after a move of `mover` from `from` to `to`, also one chess does
// not allow.
bool endscastling(int i, int from, int to);
int16_t passedsquare(Code mover, int from, int to);  // 0 for none
void followrights(Chess& c, Code mover, int from, int to);
// The castlings a position can hold by its pieces alone (king and rook on
// their home squares): for a position whose moves are not known.
void homerights(Chess& c);

// The notebook's own rule for a dropped move: a destination its movement rules
// list, not onto a piece of the mover's colour; en passant after the
// opponent's double step (lastfrom, lastto; 0 for none).
bool notebookallows(const Code* pos, bool white, int lastfrom, int lastto, int from, int to);
// The notebook's en passant: the pawn on `from` of `pos` (the position before
// the move) goes to the empty square that the opponent's pawn beside it has
// just passed over with its double step from lastfrom to lastto.
bool notebookenpassant(const Code* pos, int from, int to, int lastfrom, int lastto);
// Play a move as the notebook records it (castling by the king's squares, en
// passant by the shape of the pawn's move after the last move, promotion to
// promo). Returns the move kind; material gets what was captured ("MT" for none).
Code notebookplay(Code* pos, int from, int to, char promo, int lastfrom, int lastto, Code& material);

}  // namespace lw
