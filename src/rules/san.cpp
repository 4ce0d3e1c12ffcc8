#include "rules/san.h"

#include <cstdio>
#include <cstring>

namespace lw {

namespace {

char filechar(int square) { return static_cast<char>('a' + square % 10 - 1); }
char rankchar(int square) { return static_cast<char>('0' + square / 10); }


// Whether another piece of the same kind may also go to a move's destination.
using Rival = bool (*)(const void* context, Move other);

// The SAN of a move without check marks; rival tells which other pieces
// could go to the same square, for the file, rank or both that tell them apart.
int movetext(const Code* pos, Move m, Rival rival, const void* context, char* out) {
    int n = 0;
    const Code p = pos[m.from];
    const bool capture = !(pos[m.to] == MT) || (p.second() == 'P' && m.to % 10 != m.from % 10);
    if (p.second() == 'K' && (m.to - m.from == 2 || m.from - m.to == 2)) {
        const char* text = m.to % 10 == 7 ? "O-O" : "O-O-O";
        n = static_cast<int>(std::strlen(text));
        std::memcpy(out, text, static_cast<size_t>(n) + 1);
        return n;
    }
    if (p.second() == 'P') {
        if (capture) out[n++] = filechar(m.from);
    } else {
        out[n++] = p.second();
        bool other = false, samefile = false, samerank = false;
        for (int s = 11; s <= 88; ++s) {
            if (s == m.from || !(pos[s] == p) || !rival(context, Move{static_cast<int16_t>(s), m.to, 0})) continue;
            other = true;
            samefile = samefile || s % 10 == m.from % 10;
            samerank = samerank || s / 10 == m.from / 10;
        }
        if (other && (!samefile || samerank)) out[n++] = filechar(m.from);
        if (other && samefile) out[n++] = rankchar(m.from);
    }
    if (capture) out[n++] = 'x';
    out[n++] = filechar(m.to);
    out[n++] = rankchar(m.to);
    if (m.promo != 0) {
        out[n++] = '=';
        out[n++] = m.promo;
    }
    out[n] = 0;
    return n;
}

bool legalrival(const void* context, Move other) { return islegal(*static_cast<const Chess*>(context), other); }

struct MoveList {
    const Move* list;
    int count;
};

bool listedrival(const void* context, Move other) {
    const MoveList& l = *static_cast<const MoveList*>(context);
    for (int i = 0; i < l.count; ++i)
        if (l.list[i].from == other.from && l.list[i].to == other.to) return true;
    return false;
}

}  // namespace

int writesan(const Chess& c, Move m, char* out) {
    int n = movetext(c.pos, m, legalrival, &c, out);
    Chess after = c;
    playmove(after, m);
    if (incheck(after)) out[n++] = haslegalmove(after) ? '+' : '#';
    out[n] = 0;
    return n;
}

namespace {

// What a move's text names: castling, or the piece, the squares it may come
// from and the square it goes to, or two squares; and the promoted piece.
struct SanText {
    int castle = 0;        // 1 king's side, 2 queen's side
    char piece = 'P';
    int from = 0;          // two squares written: the first
    int fromfile = 0, fromrank = 0;
    int to = 0;
    char promo = 0;
};

bool isfile(char ch) { return ch >= 'a' && ch <= 'h'; }
bool isrank(char ch) { return ch >= '1' && ch <= '8'; }
int squareof(char f, char r) { return (r - '0') * 10 + (f - 'a' + 1); }

// Two squares, "g1f3" or "g1-f3", with the promoted piece after them in
// either case ("e7e8q", "e7e8=Q").
bool readsquares(const char* t, int len, SanText& s) {
    if (len < 4 || !isfile(t[0]) || !isrank(t[1])) return false;
    int i = 2;
    if (t[i] == '-') ++i;
    if (len - i < 2 || !isfile(t[i]) || !isrank(t[i + 1])) return false;
    s.from = squareof(t[0], t[1]);
    s.to = squareof(t[i], t[i + 1]);
    i += 2;
    if (i < len && t[i] == '=') ++i;
    if (i == len) return true;
    if (i + 1 != len) return false;
    const char p = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 32) : t[i];
    if (std::strchr("QRBN", p) == nullptr) return false;
    s.promo = p;
    return true;
}

// [piece] [from file] [from rank] [x] to-file to-rank [=promotion]
bool readpiecemove(char* t, int len, SanText& s) {
    int i = 0;
    if (std::strchr("KQRBN", t[0]) != nullptr) s.piece = t[i++];
    if (len - i >= 2 && std::strchr("QRBN", t[len - 1]) != nullptr && (t[len - 2] == '=' || isrank(t[len - 2]))) {
        s.promo = t[len - 1];
        len -= t[len - 2] == '=' ? 2 : 1;
    }
    if (len - i < 2 || !isfile(t[len - 2]) || !isrank(t[len - 1])) return false;
    bool capture = false;
    for (int k = i; k < len - 2; ++k) {
        const char ch = t[k];
        if (isfile(ch) && s.fromfile == 0 && s.fromrank == 0 && !capture) s.fromfile = ch - 'a' + 1;
        else if (isrank(ch) && s.fromrank == 0 && !capture) s.fromrank = ch - '0';
        else if ((ch == 'x' || ch == ':') && !capture) capture = true;
        else if (ch == '-' && k == len - 3) continue;  // a long form such as "Ng1-f3"
        else return false;
    }
    s.to = squareof(t[len - 2], t[len - 1]);
    return true;
}

// Reads the text of a move, the check and annotation marks at its end left
// aside; squares: two squares are read too.
bool readmovetext(const char* text, bool squares, SanText& s) {
    char t[SANSIZE * 2];
    int len = 0;
    for (const char* p = text; *p != 0 && len < static_cast<int>(sizeof t) - 1; ++p) t[len++] = *p;
    t[len] = 0;
    while (len > 0 && std::strchr("+#!?", t[len - 1]) != nullptr) t[--len] = 0;
    if (len == 0) return false;
    if (std::strcmp(t, "O-O") == 0 || std::strcmp(t, "0-0") == 0) s.castle = 1;
    if (std::strcmp(t, "O-O-O") == 0 || std::strcmp(t, "0-0-0") == 0) s.castle = 2;
    if (s.castle != 0) return true;
    if (squares && readsquares(t, len, s)) return true;
    s = SanText{};
    return readpiecemove(t, len, s);
}

// Whether a move of the side to move is the one the text names; a
// promotion whose piece the text leaves out counts as named.
bool names(const SanText& s, const Code* pos, bool white, Move m) {
    const char me = white ? 'W' : 'B';
    if (s.castle != 0) {
        const int home = white ? 15 : 85;
        return m.from == home && pos[home] == Code{{me, 'K'}} && m.to == (s.castle == 1 ? home + 2 : home - 2);
    }
    if (m.to != s.to || (s.promo != 0 && m.promo != s.promo)) return false;
    if (s.from != 0) return m.from == s.from;
    if (!(pos[m.from] == Code{{me, s.piece}})) return false;
    return (s.fromfile == 0 || m.from % 10 == s.fromfile) && (s.fromrank == 0 || m.from / 10 == s.fromrank);
}

}  // namespace

SanRead readsan(const Chess& c, const char* text, Move& out) {
    SanText s;
    if (!readmovetext(text, false, s)) return SanRead::unreadable;
    // Only the moves the text can name are asked whether chess allows them:
    // games are read a move at a time, and every legal move costs a look at
    // the king's safety.
    int found = 0;
    auto consider = [&](Move m) {
        if (!names(s, c.pos, c.white, m) || !islegal(c, m)) return;
        if (found == 0) out = m;
        ++found;
    };
    if (s.castle != 0) {
        const int home = c.white ? 15 : 85;
        consider(Move{static_cast<int16_t>(home), static_cast<int16_t>(s.castle == 1 ? home + 2 : home - 2), 0});
    } else {
        const Code mine{{c.white ? 'W' : 'B', s.piece}};
        for (int sq = 11; sq <= 88; ++sq)
            if (c.pos[sq] == mine) consider(Move{static_cast<int16_t>(sq), static_cast<int16_t>(s.to), s.promo});
    }
    if (found == 0) return SanRead::illegal;
    return found > 1 ? SanRead::ambiguous : SanRead::ok;
}

int notebookmoves(const Code* pos, bool white, int lastfrom, int lastto, Move* out) {
    int n = 0;
    for (int from = 11; from <= 88; ++from) {
        if (!onboard(from) || pos[from].first() != (white ? 'W' : 'B')) continue;
        const bool pawn = pos[from].second() == 'P';
        for (int to = 11; to <= 88; ++to) {
            if (!notebookallows(pos, white, lastfrom, lastto, from, to)) continue;
            if (pawn && (to / 10 == 8 || to / 10 == 1)) {
                for (int k = 0; k < 4; ++k) out[n++] = Move{static_cast<int16_t>(from), static_cast<int16_t>(to), "QRBN"[k]};
            } else {
                out[n++] = Move{static_cast<int16_t>(from), static_cast<int16_t>(to), 0};
            }
        }
    }
    return n;
}

int notebooksan(const Code* pos, const Move* list, int count, Move m, char* out) {
    const MoveList l{list, count};
    return movetext(pos, m, listedrival, &l, out);
}

SanRead readtyped(const Code* pos, bool white, const Move* list, int count, const char* text, Move& out, int& named) {
    named = 0;
    SanText s;
    if (!readmovetext(text, true, s)) return SanRead::unreadable;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (!names(s, pos, white, list[i])) continue;
        // The piece a pawn becomes, when the text leaves it out, is asked for as a drop asks.
        if (found > 0 && list[i].from == out.from && list[i].to == out.to && s.promo == 0) continue;
        if (found == 0) out = Move{list[i].from, list[i].to, s.promo};
        ++found;
    }
    if (found == 1) return SanRead::ok;
    if (found > 1) return SanRead::ambiguous;
    // Not a move the rules allow: the one piece the text names, if it names one.
    const char me = white ? 'W' : 'B';
    if (s.from != 0) named = onboard(s.from) && !(pos[s.from] == MT) ? s.from : 0;
    // A pawn's move that takes nothing stays on its file.
    if (s.castle == 0 && s.from == 0 && s.piece == 'P' && s.fromfile == 0) s.fromfile = s.to % 10;
    for (int sq = 11; sq <= 88 && s.from == 0; ++sq) {
        if (!onboard(sq)) continue;
        const bool piece = s.castle != 0 ? pos[sq] == Code{{me, 'K'}}
                                         : pos[sq] == Code{{me, s.piece}} && (s.fromfile == 0 || sq % 10 == s.fromfile) &&
                                               (s.fromrank == 0 || sq / 10 == s.fromrank);
        if (!piece) continue;
        named = named == 0 ? sq : -1;
    }
    if (named < 0) named = 0;
    return SanRead::illegal;
}

bool typedprefix(const Code* pos, const Move* list, int count, Move m, const char* text) {
    char t[SANSIZE * 2];
    int len = 0;
    for (const char* p = text; *p != 0 && len < static_cast<int>(sizeof t) - 1; ++p) t[len++] = *p == '0' ? 'O' : *p;
    while (len > 0 && std::strchr("+#!?", t[len - 1]) != nullptr) --len;
    t[len] = 0;
    if (len == 0) return true;
    char san[SANSIZE], squares[8];
    notebooksan(pos, list, count, m, san);
    const int sq = notebooktext(m.from, m.to, m.promo, squares);
    for (int i = 0; i < sq; ++i) squares[i] = squares[i] >= 'A' && squares[i] <= 'Z' ? static_cast<char>(squares[i] + 32) : squares[i];
    squares[2] = 0;  // "e2" and then the destination, without the dash
    char two[8];
    std::snprintf(two, sizeof two, "%s%s", squares, squares + 3);
    if (std::strncmp(san, t, static_cast<size_t>(len)) == 0 || std::strncmp(two, t, static_cast<size_t>(len)) == 0) return true;
    // A complete text that names the move in another spelling ("Ngf3", "e8Q").
    SanText s;
    const bool white = pos[m.from].first() == 'W';
    return readmovetext(text, true, s) && names(s, pos, white, m);
}

int notebooktext(int from, int to, char promo, char* out) {
    // The longest result is six characters and the closing 0, so `out` needs seven bytes.
    int n = 0;
    out[n++] = static_cast<char>('A' + from % 10 - 1);
    out[n++] = rankchar(from);
    out[n++] = '-';
    out[n++] = static_cast<char>('A' + to % 10 - 1);
    out[n++] = rankchar(to);
    if (promo != 0) out[n++] = promo;
    out[n] = 0;
    return n;
}

bool readnotebooktext(const char* text, int len, int& from, int& to, char& promo) {
    if (len != 5 && len != 6) return false;
    // 0 marks a bad square, as real ones run from 11 to 88; "E2" gives 2 * 10 + 5 = 25.
    auto square = [](char f, char r) { return (f >= 'A' && f <= 'H' && r >= '1' && r <= '8') ? (r - '0') * 10 + (f - 'A' + 1) : 0; };
    from = square(text[0], text[1]);
    to = square(text[3], text[4]);
    promo = len == 6 ? text[5] : 0;
    // The outputs may already be overwritten when this returns false. promo is tested for 0 first
    // because strchr would also find the closing 0.
    return from != 0 && to != 0 && text[2] == '-' && (promo == 0 || std::strchr("QRBN", promo) != nullptr);
}

}  // namespace lw
