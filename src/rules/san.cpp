/*
 * Turns moves into text and back, in standard notation and in the notebook's own. Both directions
 * of the standard notation lean on islegal: writesan asks it which like pieces compete for the
 * target square, and readsan tries each piece the text allows and counts the legal ones. The
 * notebook's form names both squares, so it is converted without a position.
 */
#include "rules/san.h"

#include <cstring>

namespace lw {

namespace {

char filechar(int square) { return static_cast<char>('a' + square % 10 - 1); }
char rankchar(int square) { return static_cast<char>('0' + square / 10); }

bool iscastling(const Chess& c, Move m) {
    // Other king moves change the square number by 1, 9, 10 or 11, so a difference of 2 is
    // castling.
    return c.pos[m.from].second() == 'K' && (m.to - m.from == 2 || m.from - m.to == 2);
}

bool iscapture(const Chess& c, Move m) {
    // A pawn that changes file onto an empty square takes en passant.
    return !(c.pos[m.to] == MT) || (c.pos[m.from].second() == 'P' && m.to % 10 != m.from % 10);
}

}  // namespace

int writesan(const Chess& c, Move m, char* out) {
    int n = 0;
    const Code p = c.pos[m.from];
    if (iscastling(c, m)) {
        const char* text = m.to % 10 == 7 ? "O-O" : "O-O-O";
        n = static_cast<int>(std::strlen(text));
        std::memcpy(out, text, static_cast<size_t>(n));
    } else if (p.second() == 'P') {
        if (iscapture(c, m)) {
            out[n++] = filechar(m.from);
            out[n++] = 'x';
        }
        out[n++] = filechar(m.to);
        out[n++] = rankchar(m.to);
        if (m.promo != 0) {
            out[n++] = '=';
            out[n++] = m.promo;
        }
    } else {
        out[n++] = p.second();
        // Another piece of the same kind that may go to the same square: the
        // file tells them apart if it can, else the rank, else both.
        bool other = false, samefile = false, samerank = false;
        for (int s = 11; s <= 88; ++s) {
            if (s == m.from || !(c.pos[s] == p)) continue;
            const Move o{static_cast<int16_t>(s), m.to, 0};
            // A piece that cannot legally go there, such as a pinned one, calls for no
            // distinction.
            if (!islegal(c, o)) continue;
            other = true;
            samefile = samefile || o.from % 10 == m.from % 10;
            samerank = samerank || o.from / 10 == m.from / 10;
        }
        // Rooks on 11 and 51 going to 31 share the file but not the rank, so only the rank is
        // written: "R1a3". Knights on 12 and 36 going to 24 share neither, and the file is
        // preferred: "Nbd2".
        if (other && (!samefile || samerank)) out[n++] = filechar(m.from);
        if (other && samefile) out[n++] = rankchar(m.from);
        if (iscapture(c, m)) out[n++] = 'x';
        out[n++] = filechar(m.to);
        out[n++] = rankchar(m.to);
    }
    Chess after = c;
    playmove(after, m);
    // incheck and haslegalmove ask about the side to move, so the move is played on a copy first.
    // Stalemate gets no mark.
    if (incheck(after)) out[n++] = haslegalmove(after) ? '+' : '#';
    out[n] = 0;
    return n;
}

SanRead readsan(const Chess& c, const char* text, Move& out) {
    char t[SANSIZE * 2];
    int len = 0;
    for (const char* p = text; *p != 0 && len < static_cast<int>(sizeof t) - 1; ++p) t[len++] = *p;
    t[len] = 0;
    while (len > 0 && std::strchr("+#!?", t[len - 1]) != nullptr) t[--len] = 0;
    if (len == 0) return SanRead::unreadable;
    const int home = c.white ? 15 : 85;
    if (std::strcmp(t, "O-O") == 0 || std::strcmp(t, "0-0") == 0 || std::strcmp(t, "O-O-O") == 0 ||
        std::strcmp(t, "0-0-0") == 0) {
        // With the marks stripped, length 3 is the short castling, 15 to 17 for White; otherwise
        // the king goes to 13.
        const Move m{static_cast<int16_t>(home), static_cast<int16_t>(len == 3 ? home + 2 : home - 2), 0};
        if (!(c.pos[home] == Code{{c.white ? 'W' : 'B', 'K'}}) || !islegal(c, m)) return SanRead::illegal;
        out = m;
        return SanRead::ok;
    }
    // [piece] [from file] [from rank] [x] to-file to-rank [=promotion]
    int i = 0;
    char piece = 'P';
    // Only capitals name a piece, so the 'b' of "bxc3" stays a pawn's file.
    if (std::strchr("KQRBN", t[0]) != nullptr) piece = t[i++];
    char promo = 0;
    // Accepts "e8=Q" and "e8Q"; cutting off the promotion leaves the target square as the last two
    // characters.
    if (len - i >= 2 && std::strchr("QRBN", t[len - 1]) != nullptr && (t[len - 2] == '=' || (t[len - 2] >= '1' && t[len - 2] <= '8'))) {
        promo = t[len - 1];
        len -= t[len - 2] == '=' ? 2 : 1;
    }
    if (len - i < 2) return SanRead::unreadable;
    const char tf = t[len - 2], tr = t[len - 1];
    if (tf < 'a' || tf > 'h' || tr < '1' || tr > '8') return SanRead::unreadable;
    int fromfile = 0, fromrank = 0;
    bool capture = false;
    // What stands between piece and target must come in the order file, rank, capture sign, each
    // at most once. In "Nbd2" the 'b' sets fromfile to 2. The capture sign is not compared with
    // the board.
    for (int k = i; k < len - 2; ++k) {
        const char ch = t[k];
        if (ch >= 'a' && ch <= 'h' && fromfile == 0 && fromrank == 0 && !capture) fromfile = ch - 'a' + 1;
        else if (ch >= '1' && ch <= '8' && fromrank == 0 && !capture) fromrank = ch - '0';
        else if ((ch == 'x' || ch == ':') && !capture) capture = true;
        else if (ch == '-' && k == len - 3) continue;  // a long form such as "Ng1-f3"
        else return SanRead::unreadable;
    }
    const int to = (tr - '0') * 10 + (tf - 'a' + 1);
    // Only the pieces of that kind on the squares the text allows are asked.
    const Code mine{{c.white ? 'W' : 'B', piece}};
    int found = 0;
    for (int s = 11; s <= 88; ++s) {
        if (!(c.pos[s] == mine)) continue;
        if (fromfile != 0 && s % 10 != fromfile) continue;
        if (fromrank != 0 && s / 10 != fromrank) continue;
        const Move m{static_cast<int16_t>(s), static_cast<int16_t>(to), promo};
        if (!islegal(c, m)) continue;
        // `out` keeps the first match even when the result is ambiguous, so it counts only when ok
        // is returned.
        if (found == 0) out = m;
        ++found;
    }
    if (found == 0) return SanRead::illegal;
    if (found > 1) return SanRead::ambiguous;
    return SanRead::ok;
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
