/*
 * Holds the table of the four castlings, finds an entry by recorded kind or by the king's move,
 * and replays a recorded move on a bare position without checking that it is legal.
 */
#include "rules/movekinds.h"


namespace lw {

const Castling castlings[4] = {
    {code("CK"), 15, 17, code("WR"), 18, 16},
    {code("CQ"), 15, 13, code("WR"), 11, 14},
    {code("CK"), 85, 87, code("BR"), 88, 86},
    {code("CQ"), 85, 83, code("BR"), 81, 84},
};

const Castling* castlingofkind(Code kind, int kingfrom) {
    // White and Black share the kinds, so the king's start square decides between them.
    for (const Castling& c : castlings)
        if (c.kind == kind && c.kingfrom == kingfrom) return &c;
    return nullptr;
}

const Castling* castlingofmove(Code king, int from, int to) {
    // Only the colour of `king` is compared; the caller must know that it is a king.
    for (const Castling& c : castlings)
        if (c.kingfrom == from && c.kingto == to && c.rook.first() == king.first()) return &c;
    return nullptr;
}

void replaymove(Code* position, int from, int to, Code kind) {
    if (!onboard(from) || !onboard(to)) return;
    const Code p = position[from];
    position[to] = p;
    position[from] = MT;
    if (const Castling* c = castlingofkind(kind, from)) {
        position[c->corner] = MT;
        position[c->castled] = c->rook;
    } else if (kind == code("EP")) {
        // A pawn going from 55 to 64 removes the one on 54.
        position[enpassantvictim(from, to)] = MT;
    } else if (kind.first() == 'P') {
        position[to] = Code{{p.first(), kind.second()}};
    }
}

}  // namespace lw
