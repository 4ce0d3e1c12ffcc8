// Standard algebraic notation: writing a legal move (disambiguation by file,
// rank or both, captures, castling, promotion, check and mate marks) and
// reading one back against the legal moves of a position.
#pragma once

#include "rules/chess.h"

namespace lw {

constexpr int SANSIZE = 12;  // the longest SAN, "Qa1xb2+" or "exd8=Q#", with room to spare

// Writes the SAN of a legal move into out (SANSIZE bytes); returns its length.
int writesan(const Chess& c, Move m, char* out);

enum class SanRead : uint8_t { ok, unreadable, illegal, ambiguous };
// Reads one SAN token (annotation marks such as "+", "#", "!", "?" allowed at its end).
SanRead readsan(const Chess& c, const char* text, Move& out);

// The moves the notebook's movement rules allow the side to move (a
// destination listed for the piece, not onto a piece of its own colour; en
// passant after the last move lastfrom-lastto, 0 for none); a pawn's move to
// the last rank once for each piece it may become. Returns their number (at
// most MAXMOVES).
int notebookmoves(const Code* pos, bool white, int lastfrom, int lastto, Move* out);
// The SAN of one of those moves, told apart from the others of the list
// (no check marks: the notebook's rules know no check).
int notebooksan(const Code* pos, const Move* list, int count, Move m, char* out);
// Reads a typed move against such a list: SAN (castling with O or 0, check
// and annotation marks allowed at its end) or two squares with the promoted
// piece as a fifth letter ("g1f3", "e7e8q"). ok: out is the move, its promo
// 0 when the text leaves a promotion's piece open. illegal: named is the
// square of the one piece the text names (0 for none or several).
SanRead readtyped(const Code* pos, bool white, const Move* list, int count, const char* text, Move& out, int& named);
// Whether a move of the list goes with what is typed so far: its SAN or its
// two squares start with the text, or the text names it whole.
bool typedprefix(const Code* pos, const Move* list, int count, Move m, const char* text);

// The notebook's notation of a move, "E2-E4", with the promoted piece's letter after it ("E7-E8N").
int notebooktext(int from, int to, char promo, char* out);
// Reads that notation back; false when the text is not one.
bool readnotebooktext(const char* text, int len, int& from, int& to, char& promo);

}  // namespace lw
