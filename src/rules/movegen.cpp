/*
 * Fills movelist, one row per square, with the squares each piece of the side to move can reach on
 * the global board. genmoves clears the table, then sends each piece to its generator, which
 * appends to the row of its own square. The lists are wider than legal chess: they include squares
 * held by the mover's own pieces and ignore check, so a caller has to filter them. En passant
 * alone looks beyond the board, asking the lastmove callback for the previous move.
 */
#include "rules/movegen.h"

#include <cstring>

#include "platform/input.h"
#include "platform/sound.h"
#include "rules/board.h"

namespace lw {

// Each thread starts with null and must install its own callback; until then no en passant capture
// is listed.
constinit thread_local LastMove lastmove = nullptr;

int16_t genside = 0;
int16_t forcegen = 0;

namespace {

int16_t* row(int s) { return movelist[s]; }

// Next free slot of a row (slots 1..28).
int countentries(int s, int upto) {
    // A zero ends a row, so entries must stay contiguous from slot 1. Target 0 could not be
    // stored, as it would read as the end.
    int n = 0;
    while (n < upto && row(s)[n + 1] != 0) ++n;
    return n;
}

void append(int s, int target) {
    const int n = countentries(s, MOVESLOTS);
    if (n < MOVESLOTS) row(s)[n + 1] = static_cast<int16_t>(target);
}

// Each ray stops at the border or just after the first piece met, whose square is still listed
// whatever its colour. The range test must come before the board is read, because a long step can
// leave 0..99.
void slide(int s, const int* offsets) {
    for (int d = 0; d < 4; ++d)
        for (int k = 1; k <= 7; ++k) {
            const int t = s + k * offsets[d];
            if (t < 0 || t > 99 || board[t] == KO) break;
            append(s, t);
            if (board[t] != MT) break;
        }
}

bool occupied(int t) { return board[t] != MT && board[t] != KO; }

// The last move played went from a square of `rank` to `square`.
bool lastmovefrom(int rank, int square) {
    int from = 0, to = 0;
    if (lastmove == nullptr || !lastmove(from, to)) return false;
    return from / 10 == rank && to == square;
}

void mouse(int16_t function, int16_t& x, int16_t& y) {
    int16_t ax = function, bx = 0;
    mousedriver(ax, bx, x, y);
}

}  // namespace

void genrook(int s) {
    static const int offsets[4] = {10, -10, 1, -1};
    slide(s, offsets);
}

void genbishop(int s) {
    static const int offsets[4] = {11, 9, -9, -11};
    slide(s, offsets);
}

// The result lists diagonal targets first, then straight ones. The rook's part is parked in row
// 89, which belongs to no real square, and its slots are zeroed so that genbishop starts again at
// slot 1. At most 14 + 13 = 27 entries result, which fits the row.
void genqueen(int s) {
    genrook(s);
    const int r = countentries(s, 14);
    for (int i = 1; i <= r; ++i) {
        movelist[89][i] = row(s)[i];
        row(s)[i] = 0;
    }
    genbishop(s);
    const int b = countentries(s, 14);
    for (int i = 1; i <= r; ++i) row(s)[b + i] = movelist[89][i];
}

void genknight(int s) {
    static const int offsets[8] = {8, 19, 21, 12, -8, -19, -21, -12};
    for (int o : offsets) {
        const int t = s + o;
        if (o > 0 ? t >= 100 : t <= 10) continue;
        if (board[t] != KO) append(s, t);
    }
}

void kingsteps(int s) {
    static const int offsets[8] = {-1, 9, 10, 11, 1, -9, -10, -11};
    for (int o : offsets) {
        const int t = s + o;
        if (t >= 0 && t <= 99 && board[t] != KO) append(s, t);
    }
}

void genwhiteking(int s) {
    kingsteps(s);
    // Castling is listed from the placement alone: king and rook at home with empty squares
    // between. Earlier king or rook moves and attacked squares are not considered here.
    if (s == 15 && board[11] == code("WR") && board[12] == MT && board[13] == MT && board[14] == MT) append(s, 13);
    if (s == 15 && board[18] == code("WR") && board[16] == MT && board[17] == MT) append(s, 17);
}

void genblackking(int s) {
    kingsteps(s);
    if (s == 85 && board[81] == code("BR") && board[82] == MT && board[83] == MT && board[84] == MT) append(s, 83);
    if (s == 85 && board[88] == code("BR") && board[86] == MT && board[87] == MT) append(s, 87);
}

void genwhitepawn(int s) {
    if (board[s + 10] == MT) {
        append(s, s + 10);
        if (s / 10 == 2 && board[s + 20] == MT) append(s, s + 20);
    }
    if (occupied(s + 9)) append(s, s + 9);
    if (occupied(s + 11)) append(s, s + 11);
    // With a white pawn on 55 and a black one on 54, the capture to 64 is listed only if the last
    // move went from rank 7 to 54. Square 64 is empty then, so the ordinary capture test above
    // does not list it.
    if (board[s - 1] == code("BP") && s / 10 == 5 && lastmovefrom(7, s - 1)) append(s, s + 9);
    if (board[s + 1] == code("BP") && s / 10 == 5 && lastmovefrom(7, s + 1)) append(s, s + 11);
}

void genblackpawn(int s) {
    if (board[s - 10] == MT) {
        append(s, s - 10);
        if (s / 10 == 7 && board[s - 20] == MT) append(s, s - 20);
    }
    if (occupied(s - 9)) append(s, s - 9);
    if (occupied(s - 11)) append(s, s - 11);
    if (board[s - 1] == code("WP") && s / 10 == 4 && lastmovefrom(2, s - 1)) append(s, s - 11);
    if (board[s + 1] == code("WP") && s / 10 == 4 && lastmovefrom(2, s + 1)) append(s, s - 9);
}

void genmoves() {
    const bool forced = forcegen != 0;
    int16_t x = 0, y = 0;
    if (!forced) {
        // Unless forced, a pass runs only when the turn differs from the one last generated, so
        // repeated calls keep the existing lists.
        if (whiteturn == genside) return;
        // In the DOS mouse driver's numbering, 3 reads the pointer position, 2 hides the pointer
        // and 0 resets the driver. The position is read first because a reset loses it; function 4
        // restores it after the lists are built.
        mouse(3, x, y);
        int16_t dummyx = 0, dummyy = 0;
        mouse(2, dummyx, dummyy);
        mouse(0, dummyx, dummyy);
    }
    std::memset(movelist, 0, sizeof movelist);
    const bool white = whiteturn != 0;
    for (int s = 11; s <= 88; ++s) {
        const Code c = board[s];
        if (c.first() != (white ? 'W' : 'B')) continue;  // "MT" and "KO" match neither side
        switch (c.second()) {
        case 'P': white ? genwhitepawn(s) : genblackpawn(s); break;
        case 'R': genrook(s); break;
        case 'N': genknight(s); break;
        case 'B': genbishop(s); break;
        case 'Q': genqueen(s); break;
        case 'K': white ? genwhiteking(s) : genblackking(s); break;
        default: break;
        }
    }
    genside = whiteturn;
    int16_t dummyx = 0, dummyy = 0;
    if (forced) {
        forcegen = 0;
        beep();
    } else {
        beep();
        mouse(0, dummyx, dummyy);
        mouse(4, x, y);
    }
    mouse(1, dummyx, dummyy);
}

}  // namespace lw
