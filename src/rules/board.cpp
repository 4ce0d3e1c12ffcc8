/*
 * Holds the position tables and fills them with starting contents. The live board and move lists
 * belong to each thread, while the drawn board, side to move and captured piece are shared by all
 * threads.
 */
#include "rules/board.h"

#include <cstring>

namespace lw {

constinit thread_local Code board[100] = {};
Code screenboard[100];
constinit thread_local int16_t movelist[90][MOVESLOTS + 1] = {};
int16_t whiteturn = -1;
Code captured = MT;

bool ispiececode(Code c) {
    if (c == MT) return true;
    // strchr also finds the closing zero of its text, so a zero letter is ruled out first.
    return (c.c[0] == 'W' || c.c[0] == 'B') && c.c[1] != 0 && std::strchr("PRNBQK", c.c[1]) != nullptr;
}

bool ismovekind(Code c) {
    static const Code kinds[] = {code("RM"), code("CK"), code("CQ"), code("EP"),
                                 code("PR"), code("PN"), code("PB"), code("PQ")};
    for (const Code k : kinds)
        if (c == k) return true;
    return false;
}

// Squares on ranks 1, 2, 7 and 8 keep what they held.
void boardsetup() {
    for (int cell = 0; cell < 100; ++cell) {
        if (!onboard(cell))
            board[cell] = KO;
        else if (rankof(cell) >= 3 && rankof(cell) <= 6)
            board[cell] = MT;
    }
}

void emptyposition(Code* p) {
    for (int cell = 0; cell < 100; ++cell) p[cell] = onboard(cell) ? MT : KO;
}

void initialposition(Code* p) {
    emptyposition(p);
    static const char back[] = "RNBQKBNR";
    for (int f = 1; f <= 8; ++f) {
        // File 5 puts the kings on 15 and 85.
        p[10 + f] = Code{{'W', back[f - 1]}};
        p[20 + f] = code("WP");
        p[70 + f] = code("BP");
        p[80 + f] = Code{{'B', back[f - 1]}};
    }
}

void matchscreenboard() {
    for (int cell = 11; cell <= 88; ++cell) screenboard[cell] = board[cell];
}

}  // namespace lw
