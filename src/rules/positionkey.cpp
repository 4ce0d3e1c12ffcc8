#include "rules/positionkey.h"

#include "rules/movekinds.h"

namespace lw {

namespace {

constexpr int CASTLEKEYS = 768, EPKEYS = 772, WHITEKEY = 780;

// The number of a piece on a square; 0 for an empty square.
uint64_t piecekey(Code p, int square) {
    static const char kinds[] = "PNBRQK";
    if (p.first() != 'W' && p.first() != 'B') return 0;
    for (int k = 0; k < 6; ++k)
        if (p.second() == kinds[k])
            return bookkeys[64 * (2 * k + (p.first() == 'W' ? 1 : 0)) + 8 * (rankof(square) - 1) + fileof(square) - 1];
    return 0;
}

// A pawn of `colour` stands beside the pawn that has just passed `ep`.
bool pawnbeside(const Code* pos, int ep, char colour) {
    const int pushed = colour == 'W' ? ep - 10 : ep + 10;
    const Code pawn{{colour, 'P'}};
    return (onboard(pushed - 1) && pos[pushed - 1] == pawn) || (onboard(pushed + 1) && pos[pushed + 1] == pawn);
}

uint64_t epkey(const Code* pos, int ep, bool white) {
    return ep != 0 && pawnbeside(pos, ep, white ? 'W' : 'B') ? bookkeys[EPKEYS + fileof(ep) - 1] : 0;
}

}  // namespace

uint64_t positionkey(const Chess& c) {
    uint64_t h = 0;
    for (int s = 11; s <= 88; ++s)
        if (onboard(s)) h ^= piecekey(c.pos[s], s);
    for (int i = 0; i < 4; ++i)
        if (c.rights[i]) h ^= bookkeys[CASTLEKEYS + i];
    h ^= epkey(c.pos, c.ep, c.white);
    if (c.white) h ^= bookkeys[WHITEKEY];
    return h;
}

uint64_t keyaftermove(uint64_t key, const Chess& c, Move m) {
    const Code p = c.pos[m.from];
    const Code kind = chessmovekind(c, m);
    const int taken = kind == code("EP") ? enpassantvictim(m.from, m.to) : m.to;
    key ^= piecekey(p, m.from) ^ piecekey(c.pos[taken], taken);
    key ^= piecekey(kind.first() == 'P' ? Code{{p.first(), kind.second()}} : p, m.to);
    if (const Castling* k = castlingofkind(kind, m.from)) key ^= piecekey(k->rook, k->corner) ^ piecekey(k->rook, k->castled);
    for (int i = 0; i < 4; ++i)
        if (c.rights[i] && endscastling(i, m.from, m.to)) key ^= bookkeys[CASTLEKEYS + i];
    // The squares beside a double step are not changed by it: the position before tells.
    key ^= epkey(c.pos, c.ep, c.white) ^ epkey(c.pos, passedsquare(p, m.from, m.to), !c.white);
    return key ^ bookkeys[WHITEKEY];
}

}  // namespace lw
