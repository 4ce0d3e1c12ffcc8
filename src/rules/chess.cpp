#include "rules/chess.h"

#include <cstring>
#include <initializer_list>

#include "rules/movegen.h"
#include "rules/movekinds.h"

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
    const Castling* c = castlingofmove(pos[from], from, to);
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

// The moves of the piece on a square that chess allows before its own king's
// safety is looked at; appended to out[n...].
void candidatesfrom(const Chess& c, int s, Move* out, int& n) {
    const char me = c.white ? 'W' : 'B';
    if (!colourof(c.pos[s], me)) return;
    int16_t dest[MOVESLOTS + 1];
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

int candidates(const Chess& c, Move* out) {
    int n = 0;
    for (int s = 11; s <= 88; ++s) candidatesfrom(c, s, out, n);
    return n;
}

// The mover's own king is safe after the move.
bool kingsafe(const Chess& c, Move m) {
    Chess after = c;
    playmove(after, m);
    const int k = findking(after.pos, c.white ? 'W' : 'B');
    return k == 0 || !attacked(after.pos, k, c.white ? 'B' : 'W');
}

// Where the moved pieces end up; shared by chess and the notebook.
Code apply(Code* pos, int from, int to, char promo, bool ep, Code& material) {
    const Code p = pos[from];
    Code kind = code("RM");
    if (const Castling* k = p.second() == 'K' ? castlingofmove(p, from, to) : nullptr)
        kind = k->kind;
    else if (ep)
        kind = code("EP");
    else if (promo != 0)
        kind = Code{{'P', promo}};
    material = pos[kind == code("EP") ? enpassantvictim(from, to) : to];
    replaymove(pos, from, to, kind);
    return kind;
}

}  // namespace

void chessstart(Chess& c) {
    initialposition(c.pos);
    c.white = true;
    for (bool& r : c.rights) r = true;
    c.ep = 0;
}

// The notebook's generators work on `board` and write `movelist`: for as long
// as one of these lives, the position is put there, and everything the
// generators touch is put back afterwards.
class Borrowed {
public:
    explicit Borrowed(const Code* pos) {
        std::memcpy(saved_, board, sizeof saved_);
        std::memcpy(rows_[89], movelist[89], sizeof rows_[89]);  // the queen's scratch row
        last_ = lastmove;
        std::memcpy(board, pos, sizeof saved_);
        lastmove = nullptr;  // no last move: en passant is worked out by the callers
    }
    ~Borrowed() {
        lastmove = last_;
        std::memcpy(board, saved_, sizeof saved_);
        for (int r = 0; r < touched_; ++r) std::memcpy(movelist[rowsaved_[r]], rows_[rowsaved_[r]], sizeof rows_[0]);
        std::memcpy(movelist[89], rows_[89], sizeof rows_[89]);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

    // The destinations of the piece on a square; returns their number.
    int destinations(int square, int16_t* out) {
        bool saved = false;
        for (int r = 0; r < touched_ && !saved; ++r) saved = rowsaved_[r] == square;
        if (!saved) {
            std::memcpy(rows_[square], movelist[square], sizeof rows_[0]);
            rowsaved_[touched_++] = static_cast<int8_t>(square);
        }
        std::memset(movelist[square], 0, sizeof movelist[square]);
        const Code p = board[square];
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
        return n;
    }

private:
    Code saved_[100];
    int16_t rows_[90][MOVESLOTS + 1];
    int8_t rowsaved_[64];  // rows given back at the end
    int touched_ = 0;
    LastMove last_;
};

int piecedestinations(const Code* pos, int square, int16_t* out) {
    Borrowed b(pos);
    return b.destinations(square, out);
}

namespace {
// A rook, bishop or queen on `from` could slide to `to`: the two are on one of
// its lines, with nothing between them (the generators stop at the first
// piece and at the frame, so a piece this rules out could never get there).
bool clearline(const Code* pos, int from, int to, char kind) {
    const int d = to - from, ad = d < 0 ? -d : d;
    int step = 0;
    if (kind != 'B' && to / 10 == from / 10) step = 1;
    else if (kind != 'B' && to % 10 == from % 10) step = 10;
    else if (kind != 'R' && ad % 11 == 0) step = 11;
    else if (kind != 'R' && ad % 9 == 0) step = 9;
    if (step == 0) return false;
    if (d < 0) step = -step;
    for (int q = from + step, k = 1; q != to; q += step, ++k)
        if (k >= 7 || q < 0 || q > 99 || !(pos[q] == MT)) return false;
    return true;
}
}  // namespace

// A square is attacked when a piece of that colour could move there if it held
// an enemy piece (pawns list only occupied diagonal squares).
bool attacked(const Code* pos, int square, char bycolour) {
    Code probe[100];
    std::memcpy(probe, pos, sizeof probe);
    probe[square] = Code{{bycolour == 'W' ? 'B' : 'W', 'Q'}};
    Borrowed b(probe);
    int16_t dest[MOVESLOTS + 1];
    for (int s = 11; s <= 88; ++s) {
        if (!colourof(probe[s], bycolour)) continue;
        // Only a piece that could reach the square at all is asked.
        const int d = square - s;
        const char kind = probe[s].second();
        const int ad = d < 0 ? -d : d;
        if (kind == 'N' && ad != 8 && ad != 12 && ad != 19 && ad != 21) continue;
        if (kind == 'K' && ad != 1 && ad != 9 && ad != 10 && ad != 11) continue;
        if (kind == 'P' && !(bycolour == 'W' ? (d == 9 || d == 11) : (d == -9 || d == -11))) continue;
        if (kind == 'R' && square / 10 != s / 10 && square % 10 != s % 10) continue;
        if (kind == 'B' && ad % 9 != 0 && ad % 11 != 0) continue;
        if ((kind == 'R' || kind == 'B' || kind == 'Q') && !clearline(probe, s, square, kind)) continue;
        const int n = b.destinations(s, dest);
        for (int i = 0; i < n; ++i)
            if (dest[i] == square) return true;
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
    for (int i = 0; i < n; ++i)
        if (kingsafe(c, all[i])) out[legal++] = all[i];
    return legal;
}

bool islegal(const Chess& c, Move m) {
    if (!onboard(m.from) || !onboard(m.to)) return false;
    Move some[MOVESLOTS * 4 + 4];
    int n = 0;
    candidatesfrom(c, m.from, some, n);
    for (int i = 0; i < n; ++i)
        if (some[i] == m) return kingsafe(c, m);
    return false;
}

bool haslegalmove(const Chess& c) {
    Move some[MOVESLOTS * 4 + 4];
    for (int s = 11; s <= 88; ++s) {
        int n = 0;
        candidatesfrom(c, s, some, n);
        for (int i = 0; i < n; ++i)
            if (kingsafe(c, some[i])) return true;
    }
    return false;
}

void playmove(Chess& c, Move m) {
    const Code p = c.pos[m.from];
    const bool ep = enpassantshape(c.pos, m.from, m.to, c.ep);
    Code material;
    apply(c.pos, m.from, m.to, m.promo, ep, material);
    followrights(c, p, m.from, m.to);
    c.white = !c.white;
}

Code chessmovekind(const Chess& c, Move m) {
    const Code p = c.pos[m.from];
    if (p.second() == 'K')
        if (const Castling* k = castlingofmove(p, m.from, m.to)) return k->kind;
    if (enpassantshape(c.pos, m.from, m.to, c.ep)) return code("EP");
    return m.promo != 0 ? Code{{'P', m.promo}} : code("RM");
}

bool endscastling(int i, int from, int to) {
    const Castling& k = castlings[i];
    return from == k.kingfrom || from == k.corner || to == k.corner;
}

int16_t passedsquare(Code mover, int from, int to) {
    const bool twosteps = mover.second() == 'P' && (to - from == 20 || from - to == 20);
    return twosteps ? static_cast<int16_t>((from + to) / 2) : 0;
}

void followrights(Chess& c, Code mover, int from, int to) {
    for (int i = 0; i < 4; ++i)
        if (endscastling(i, from, to)) c.rights[i] = false;
    c.ep = passedsquare(mover, from, to);
}

void homerights(Chess& c) {
    for (int i = 0; i < 4; ++i) {
        const Castling& k = castlings[i];
        c.rights[i] = c.pos[k.kingfrom] == Code{{k.rook.first(), 'K'}} && c.pos[k.corner] == k.rook;
    }
}

bool notebookallows(const Code* pos, bool white, int lastfrom, int lastto, int from, int to) {
    const char me = white ? 'W' : 'B';
    if (!onboard(from) || !onboard(to) || !colourof(pos[from], me) || colourof(pos[to], me)) return false;
    int16_t dest[MOVESLOTS + 1];
    const int n = piecedestinations(pos, from, dest);
    for (int i = 0; i < n; ++i)
        if (dest[i] == to) return true;
    return notebookenpassant(pos, from, to, lastfrom, lastto);
}

bool notebookenpassant(const Code* pos, int from, int to, int lastfrom, int lastto) {
    if (!onboard(from) || pos[from].second() != 'P' || !lastdoublestep(pos, lastfrom, lastto)) return false;
    const bool beside = lastto / 10 == from / 10 && (lastto - from == 1 || from - lastto == 1);
    return beside && lastto % 10 == to % 10 && enpassantshape(pos, from, to, (lastfrom + lastto) / 2);
}

Code notebookplay(Code* pos, int from, int to, char promo, int lastfrom, int lastto, Code& material) {
    const Code p = pos[from];
    const bool ep = notebookenpassant(pos, from, to, lastfrom, lastto);
    const bool lastrank = (p == WP && to / 10 == 8) || (p == BP && to / 10 == 1);
    return apply(pos, from, to, lastrank ? (promo == 0 ? 'Q' : promo) : 0, ep, material);
}

}  // namespace lw
