/*
 * Hashes a position into 64 bits by mixing one byte per square from a1 to h8, then the side to
 * move, the castling rights and the en passant square. The last two are first reduced to what the
 * position can really use, so a right or square without effect does not separate equal positions.
 * The order of the bytes and the piece numbering are part of the key: changing either changes the
 * keys.
 */
#include "rules/poskey.h"

#include <initializer_list>

#include "rules/movekinds.h"

namespace lw {

namespace {

// 0 for an empty square, 1..12 for the pieces.
uint8_t piecebyte(Code c) {
    static const char kinds[] = "PRNBQK";
    if (c.first() != 'W' && c.first() != 'B') return 0;
    for (int k = 0; k < 6; ++k)
        if (c.second() == kinds[k]) return static_cast<uint8_t>(1 + k + (c.first() == 'B' ? 6 : 0));
    return 0;
}

bool castlingstands(const Code* pos, const Castling& k) {
    return pos[k.kingfrom] == Code{{k.rook.first(), 'K'}} && pos[k.corner] == k.rook;
}

// The en passant square counts only when a pawn of the side to move can
// really take there.
int16_t effectiveep(const Chess& c) {
    if (c.ep == 0) return 0;
    const int back = c.white ? -10 : 10;
    for (const int side : {-1, 1}) {
        // With White to move and ep 64, the candidate pawns stand on 53 and 55. The legality test
        // also rules out a capture that would expose the king.
        const int from = c.ep + back + side;
        if (!onboard(from) || !(c.pos[from] == Code{{c.white ? 'W' : 'B', 'P'}})) continue;
        if (islegal(c, Move{static_cast<int16_t>(from), c.ep, 0})) return c.ep;
    }
    return 0;
}

}  // namespace

uint64_t poskey(const Chess& c) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ULL;
    };
    for (int s = 11; s <= 88; ++s)
        if (onboard(s)) mix(piecebyte(c.pos[s]));
    mix(c.white ? 1 : 0);
    uint8_t rights = 0;
    for (int i = 0; i < 4; ++i)
        if (c.rights[i] && castlingstands(c.pos, castlings[i])) rights = static_cast<uint8_t>(rights | (1 << i));
    mix(rights);
    mix(static_cast<uint8_t>(effectiveep(c)));
    return h;
}

}  // namespace lw
