#include "rules/positionkey.h"

#include <initializer_list>

#include "rules/movekinds.h"

namespace lw {

namespace {

// Twelve pieces on 100 cells, the side, four castlings, eight en passant files.
struct Keys {
    uint64_t piece[12][100];
    uint64_t black;
    uint64_t rights[4];
    uint64_t epfile[9];
};

uint64_t splitmix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The same numbers in every run, so keys may be compared across the study and the opening table.
const Keys& keys() {
    static Keys k;
    static bool made = false;
    if (!made) {
        uint64_t s = 0x4C494E4557495345ULL;
        for (auto& row : k.piece)
            for (uint64_t& v : row) v = splitmix(s);
        k.black = splitmix(s);
        for (uint64_t& v : k.rights) v = splitmix(s);
        for (uint64_t& v : k.epfile) v = splitmix(s);
        made = true;
    }
    return k;
}

int pieceindex(Code p) {
    static const char kinds[] = "PNBRQK";
    int kind = -1;
    for (int i = 0; i < 6; ++i)
        if (p.second() == kinds[i]) kind = i;
    if (kind < 0 || (p.first() != 'W' && p.first() != 'B')) return -1;
    return (p.first() == 'W' ? 0 : 6) + kind;
}

// Whether a pawn of the side to move can take on the en passant square:
// only then does the square make the position another one.
bool epcounts(const Chess& c) {
    if (c.ep == 0) return false;
    const Code pawn = c.white ? code("WP") : code("BP");
    const int from = c.white ? c.ep - 10 : c.ep + 10;  // the rank the taker stands on
    for (int side : {-1, 1}) {
        const int s = from + side;
        if (!onboard(s) || !(c.pos[s] == pawn)) continue;
        if (islegal(c, Move{static_cast<int16_t>(s), c.ep, 0})) return true;
    }
    return false;
}

}  // namespace

uint64_t positionkey(const Chess& c) {
    const Keys& k = keys();
    uint64_t h = 0;
    for (int cell = 11; cell <= 88; ++cell) {
        const int p = pieceindex(c.pos[cell]);
        if (p >= 0) h ^= k.piece[p][cell];
    }
    if (!c.white) h ^= k.black;
    for (int i = 0; i < 4; ++i)
        if (c.rights[i]) h ^= k.rights[i];
    if (epcounts(c)) h ^= k.epfile[c.ep % 10];
    return h;
}

void followrights(Chess& c, Code mover, int from, int to) {
    for (int i = 0; i < 4; ++i) {
        const Castling& k = castlings[i];
        if (from == k.kingfrom || from == k.corner || to == k.corner) c.rights[i] = false;
    }
    c.ep = 0;
    if (mover.second() == 'P' && (to - from == 20 || from - to == 20)) c.ep = static_cast<int16_t>((from + to) / 2);
}

}  // namespace lw
