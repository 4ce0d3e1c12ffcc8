// Positions for the chess tests, given in Forsyth-Edwards notation.
#pragma once

#include <cstdlib>
#include <cstring>

#include "rules/chess.h"

namespace lw::test {

// The legal moves of a position that capture nothing and promote nothing,
// or every legal move when there are none: a game played on by them goes
// on for long. Returns their number.
inline int quietmoves(const Chess& c, Move* out) {
    const int all = legalmoves(c, out);
    int n = 0;
    for (int i = 0; i < all; ++i)
        if (c.pos[out[i].to] == MT && out[i].promo == 0) out[n++] = out[i];
    return n == 0 ? legalmoves(c, out) : n;
}

// Fills a Chess in one pass over the text: board, side to move, castling rights, then en passant
// square. The text must hold at least the first three fields, split by single spaces; move
// counters are ignored.
inline Chess fen(const char* text) {
    Chess c;
    // Digits later only skip cells, so the empty squares must be set here first.
    for (int cell = 0; cell < 100; ++cell) c.pos[cell] = onboard(cell) ? MT : KO;
    const char* p = text;
    for (int rank = 8, file = 1; *p != ' ' && *p != 0; ++p) {
        if (*p == '/') {
            --rank;
            file = 1;
        } else if (*p >= '1' && *p <= '8') {
            file += *p - '0';
        } else {
            const bool white = *p >= 'A' && *p <= 'Z';
            const char kind = static_cast<char>(white ? *p : *p - 32);
            c.pos[rank * 10 + file] = Code{{white ? 'W' : 'B', kind}};
            ++file;
        }
    }
    c.white = p[1] == 'w';
    // From the space before the side letter to the first castling character; a "-" there matches
    // no letter and leaves all rights false.
    p += 3;
    for (bool& r : c.rights) r = false;
    for (; *p != ' ' && *p != 0; ++p) {
        if (*p == 'K') c.rights[0] = true;
        if (*p == 'Q') c.rights[1] = true;
        if (*p == 'k') c.rights[2] = true;
        if (*p == 'q') c.rights[3] = true;
    }
    c.ep = 0;
    // "e3" gives 3 * 10 + 5 = 35; "-" or a missing field leaves 0.
    if (*p == ' ' && p[1] >= 'a' && p[1] <= 'h') c.ep = static_cast<int16_t>((p[2] - '0') * 10 + (p[1] - 'a' + 1));
    return c;
}

// A move from square names: mv("e2", "e4"), mv("e7", "e8", 'N').
inline Move mv(const char* from, const char* to, char promo = 0) {
    return Move{static_cast<int16_t>((from[1] - '0') * 10 + (from[0] - 'a' + 1)),
                static_cast<int16_t>((to[1] - '0') * 10 + (to[0] - 'a' + 1)), promo};
}

}  // namespace lw::test
