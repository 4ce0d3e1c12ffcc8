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

// The notebook's notation of a move, "E2-E4", with the promoted piece's letter after it ("E7-E8N").
int notebooktext(int from, int to, char promo, char* out);
// Reads that notation back; false when the text is not one.
bool readnotebooktext(const char* text, int len, int& from, int& to, char& promo);

}  // namespace lw
