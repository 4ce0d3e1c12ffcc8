#include "rules/chess.h"

#include <cstring>
#include <initializer_list>

#include "rules/movegen.h"
#include "rules/movekinds.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr Code WP = code("WP"), BP = code("BP");

bool colourof(Code c, char colour) { return c.first() == colour && !(c == MT) && !(c == KO); }

int findking(const Code* pos, char colour) {
    const Code king{{colour, 'K'}};
    for (int s = 11; s <= 88; ++s)
        if (pos[s] == king) return s;
    return 0;
}

// The castling of a king's move, or null; index into `castlings` in *at.
const Castling* castlingmove(const Code* pos, int from, int to, int* at) {
    const Castling* c = castlingby(pos[from], from, to);
    if (c == nullptr || pos[from].second() != 'K') return nullptr;
    if (at != nullptr) *at = static_cast<int>(c - castlings);
    return c;
}

// A pawn of the side to move may take en passant from `from` onto the empty `to`.
bool enpassantshape(const Code* pos, int from, int to, int epsquare) {
    if (epsquare == 0 || to != epsquare || pos[from].second() != 'P' || !(pos[to] == MT)) return false;
    const int d = to - from;
    return pos[from] == WP ? (d == 9 || d == 11) : (d == -9 || d == -11);
}

bool lastdoublestep(const Code* pos, int lastfrom, int lastto) {
    if (!onboard(lastfrom) || !onboard(lastto) || pos[lastto].second() != 'P') return false;
    return (pos[lastto] == WP && lastfrom / 10 == 2 && lastto / 10 == 4) ||
           (pos[lastto] == BP && lastfrom / 10 == 7 && lastto / 10 == 5);
}

void addmove(Move* out, int& n, int from, int to, bool promotes) {
    if (!promotes) {
        out[n++] = Move{static_cast<int16_t>(from), static_cast<int16_t>(to), 0};
        return;
    }
    for (char p : {'Q', 'R', 'B', 'N'}) out[n++] = Move{static_cast<int16_t>(from), static_cast<int16_t>(to), p};
}

// Every move of the side to move that chess allows before its own king's safety is looked at.
int candidates(const Chess& c, Move* out) {
    const char me = c.white ? 'W' : 'B';
    int n = 0;
    int16_t dest[MOVESLOTS + 1];
    for (int s = 11; s <= 88; ++s) {
        if (!colourof(c.pos[s], me)) continue;
        const int count = piecedestinations(c.pos, s, dest);
        const bool pawn = c.pos[s].second() == 'P';
        for (int i = 0; i < count; ++i) {
            const int t = dest[i];
            if (colourof(c.pos[t], me) || c.pos[t].second() == 'K') continue;  // a king is never taken
            int at = 0;
            if (castlingmove(c.pos, s, t, &at) != nullptr) {
                const Castling& k = castlings[at];
                const char them = c.white ? 'B' : 'W';
                if (!c.rights[at] || attacked(c.pos, s, them) || attacked(c.pos, (k.kingfrom + k.kingto) / 2, them))
                    continue;
            }
            addmove(out, n, s, t, pawn && (t / 10 == 8 || t / 10 == 1));
        }
        if (pawn && c.ep != 0 && enpassantshape(c.pos, s, c.ep, c.ep)) addmove(out, n, s, c.ep, false);
    }
    return n;
}

// Where the moved pieces end up; shared by chess and the notebook.
Code apply(Code* pos, int from, int to, char promo, bool ep, Code& material) {
    const Code p = pos[from];
    material = pos[to];
    pos[to] = p;
    pos[from] = MT;
    if (const Castling* k = p.second() == 'K' ? castlingby(p, from, to) : nullptr) {
        pos[k->corner] = MT;
        pos[k->castled] = k->rook;
        return k->kind;
    }
    if (ep) {
        const int victim = p == WP ? to - 10 : to + 10;
        material = pos[victim];
        pos[victim] = MT;
        return code("EP");
    }
    if (promo != 0) {
        pos[to] = Code{{p.first(), promo}};
        return Code{{'P', promo}};
    }
    return code("RM");
}

}  // namespace

void chessstart(Chess& c) {
    for (int cell = 0; cell < 100; ++cell) c.pos[cell] = onboard(cell) ? MT : KO;
    static const char back[] = "RNBQKBNR";
    for (int f = 1; f <= 8; ++f) {
        c.pos[10 + f] = Code{{'W', back[f - 1]}};
        c.pos[20 + f] = WP;
        c.pos[70 + f] = BP;
        c.pos[80 + f] = Code{{'B', back[f - 1]}};
    }
    c.white = true;
    for (bool& r : c.rights) r = true;
    c.ep = 0;
}

// The notebook's generators work on `board`; the position is put there for the
// call and everything they touch is put back.
int piecedestinations(const Code* pos, int square, int16_t* out) {
    Code saved[100];
    int16_t row[MOVESLOTS + 1], scratch[MOVESLOTS + 1];
    std::memcpy(saved, board, sizeof saved);
    std::memcpy(row, movelist[square], sizeof row);
    std::memcpy(scratch, movelist[89], sizeof scratch);
    const int16_t index = curindex;
    std::memcpy(board, pos, sizeof saved);
    std::memset(movelist[square], 0, sizeof row);
    curindex = ENDINDEX;  // no last move: en passant is worked out by the callers
    const Code p = pos[square];
    switch (p.second()) {
    case 'P': p.first() == 'W' ? genwhitepawn(square) : genblackpawn(square); break;
    case 'R': genrook(square); break;
    case 'N': genknight(square); break;
    case 'B': genbishop(square); break;
    case 'Q': genqueen(square); break;
    case 'K': p.first() == 'W' ? genwhiteking(square) : genblackking(square); break;
    default: break;
    }
    int n = 0;
    while (n < MOVESLOTS && movelist[square][n + 1] != 0) {
        out[n] = movelist[square][n + 1];
        ++n;
    }
    curindex = index;
    std::memcpy(board, saved, sizeof saved);
    std::memcpy(movelist[square], row, sizeof row);
    std::memcpy(movelist[89], scratch, sizeof scratch);
    return n;
}

// A square is attacked when a piece of that colour could move there if it held
// an enemy piece (pawns list only occupied diagonal squares).
bool attacked(const Code* pos, int square, char bycolour) {
    Code probe[100];
    std::memcpy(probe, pos, sizeof probe);
    probe[square] = Code{{bycolour == 'W' ? 'B' : 'W', 'Q'}};
    int16_t dest[MOVESLOTS + 1];
    for (int s = 11; s <= 88; ++s) {
        if (!colourof(probe[s], bycolour)) continue;
        const int n = piecedestinations(probe, s, dest);
        for (int i = 0; i < n; ++i) {
            if (dest[i] != square) continue;
            // Castling and pawn pushes move onto a square without attacking it.
            const int d = square - s;
            if (probe[s].second() == 'K' && (d == 2 || d == -2)) continue;
            if (probe[s].second() == 'P' && (d == 10 || d == -10 || d == 20 || d == -20)) continue;
            return true;
        }
    }
    return false;
}

bool incheck(const Chess& c) {
    const char me = c.white ? 'W' : 'B';
    const int k = findking(c.pos, me);
    return k != 0 && attacked(c.pos, k, c.white ? 'B' : 'W');
}

int legalmoves(const Chess& c, Move* out) {
    Move all[MAXMOVES];
    const int n = candidates(c, all);
    int legal = 0;
    for (int i = 0; i < n; ++i) {
        Chess after = c;
        playmove(after, all[i]);  // is the mover's own king safe afterwards?
        const int k = findking(after.pos, c.white ? 'W' : 'B');
        if (k != 0 && attacked(after.pos, k, c.white ? 'B' : 'W')) continue;
        out[legal++] = all[i];
    }
    return legal;
}

bool islegal(const Chess& c, Move m) {
    Move moves[MAXMOVES];
    const int n = legalmoves(c, moves);
    for (int i = 0; i < n; ++i)
        if (moves[i] == m) return true;
    return false;
}

bool haslegalmove(const Chess& c) {
    Move moves[MAXMOVES];
    return legalmoves(c, moves) > 0;
}

void playmove(Chess& c, Move m) {
    const Code p = c.pos[m.from];
    const bool ep = enpassantshape(c.pos, m.from, m.to, c.ep);
    Code material;
    apply(c.pos, m.from, m.to, m.promo, ep, material);
    // A king's or rook's move, or a capture on a corner, ends the castlings it concerns.
    for (int i = 0; i < 4; ++i) {
        const Castling& k = castlings[i];
        if (m.from == k.kingfrom || m.from == k.corner || m.to == k.corner) c.rights[i] = false;
    }
    c.ep = 0;
    if (p.second() == 'P' && (m.to - m.from == 20 || m.from - m.to == 20)) c.ep = static_cast<int16_t>((m.from + m.to) / 2);
    c.white = !c.white;
}

bool notebookallows(const Code* pos, bool white, int lastfrom, int lastto, int from, int to) {
    const char me = white ? 'W' : 'B';
    if (!onboard(from) || !onboard(to) || !colourof(pos[from], me) || colourof(pos[to], me)) return false;
    int16_t dest[MOVESLOTS + 1];
    const int n = piecedestinations(pos, from, dest);
    for (int i = 0; i < n; ++i)
        if (dest[i] == to) return true;
    // En passant: beside the pawn stands the opponent's pawn that has just made its double step.
    if (pos[from].second() != 'P' || !lastdoublestep(pos, lastfrom, lastto)) return false;
    const int epsquare = (lastfrom + lastto) / 2;
    return lastto / 10 == from / 10 && (lastto - from == 1 || from - lastto == 1) && enpassantshape(pos, from, to, epsquare);
}

Code notebookplay(Code* pos, int from, int to, char promo, int lastfrom, int lastto, Code& material) {
    const Code p = pos[from];
    bool ep = false;
    if (p.second() == 'P' && pos[to] == MT && lastdoublestep(pos, lastfrom, lastto) && lastto % 10 == to % 10 &&
        lastto / 10 == from / 10)
        ep = enpassantshape(pos, from, to, (lastfrom + lastto) / 2);
    const bool lastrank = (p == WP && to / 10 == 8) || (p == BP && to / 10 == 1);
    return apply(pos, from, to, lastrank ? (promo == 0 ? 'Q' : promo) : 0, ep, material);
}

}  // namespace lw
