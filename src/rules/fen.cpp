/*
 * Converts between a Chess position and one line of text, field by field from left to right. Both
 * directions number squares as rank * 10 + file, so a1 is 11 and h8 is 88. Reading fills a local
 * position, and either helper can refuse the text; the caller's position is overwritten only once
 * every field has been accepted. Writing validates nothing and takes the two counters from the
 * caller, since a Chess holds neither.
 */
#include "rules/fen.h"

#include <cstdio>
#include <cstring>

#include "rules/movekinds.h"

namespace lw {

namespace {

// Here file is the next file to fill, so 9 means a full rank. In "4P3" the 4 moves it from 1 to 5,
// the pawn lands on file 5, and the 3 takes it from 6 to 9. A short or overfull rank fails, and so
// does a ninth one. On success the result points at the space or terminator that ended the
// placement.
const char* readpieces(const char* p, Code* pos) {
    emptyposition(pos);
    int rank = 8, file = 1;
    for (; *p != 0 && *p != ' '; ++p) {
        if (*p == '/') {
            if (file != 9 || rank == 1) return nullptr;
            --rank;
            file = 1;
        } else if (*p >= '1' && *p <= '8') {
            file += *p - '0';
            if (file > 9) return nullptr;
        } else {
            const char* kinds = "PNBRQKpnbrqk";
            const char* k = std::strchr(kinds, *p);
            if (k == nullptr || file > 8) return nullptr;
            const char upper = *p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p;
            pos[rank * 10 + file] = Code{{*p >= 'a' ? 'B' : 'W', upper}};
            ++file;
        }
    }
    return rank == 1 && file == 9 ? p : nullptr;
}

// "KQkq" in the order of `castlings`: the king's squares tell them apart.
bool readrights(const char* p, const char* end, bool* rights) {
    for (int i = 0; i < 4; ++i) rights[i] = false;
    if (end - p == 1 && *p == '-') return true;
    for (; p < end; ++p) {
        const char* letters = "KQkq";
        const char* at = std::strchr(letters, *p);
        if (at == nullptr) return false;
        const bool white = *p == 'K' || *p == 'Q', king = *p == 'K' || *p == 'k';
        for (int i = 0; i < 4; ++i) {
            const Castling& k = castlings[i];
            // For 'k', white is false and king is true, which selects the castling from 85 to 87.
            // A repeated letter just sets the same flag again.
            if ((k.kingfrom == 15) == white && (k.kingto == k.kingfrom + 2) == king) rights[i] = true;
        }
    }
    return true;
}

}  // namespace

bool readfen(const char* text, Chess& c) {
    Chess r;
    const char* p = readpieces(text, r.pos);
    if (p == nullptr || *p != ' ') return false;
    ++p;
    if ((*p != 'w' && *p != 'b') || p[1] != ' ') return false;
    r.white = *p == 'w';
    p += 2;
    const char* end = std::strchr(p, ' ');
    if (end == nullptr || !readrights(p, end, r.rights)) return false;
    p = end + 1;
    r.ep = 0;
    if (*p == '-') ++p;
    else if (*p >= 'a' && *p <= 'h' && (p[1] == '3' || p[1] == '6')) {
        // "e3" becomes 3 * 10 + 5 = 35.
        r.ep = static_cast<int16_t>((p[1] - '0') * 10 + (*p - 'a' + 1));
        p += 2;
    } else return false;
    if (*p != 0 && *p != ' ') return false;
    // Castling rights without the king and rook at home cannot be used.
    for (int i = 0; i < 4; ++i) {
        const Castling& k = castlings[i];
        if (!(r.pos[k.kingfrom] == Code{{k.rook.first(), 'K'}}) || !(r.pos[k.corner] == k.rook)) r.rights[i] = false;
    }
    c = r;
    return true;
}

int writefen(const Chess& c, int halfmoveclock, int movenumber, char* out) {
    int n = 0;
    for (int rank = 8; rank >= 1; --rank) {
        int empty = 0;
        for (int file = 1; file <= 8; ++file) {
            const Code p = c.pos[rank * 10 + file];
            if (p == MT || p == KO) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a piece or the rank's end closes it; it never
            // exceeds 8, so one digit is enough.
            if (empty > 0) out[n++] = static_cast<char>('0' + empty);
            empty = 0;
            const char kind = p.second();
            out[n++] = p.first() == 'W' ? kind : static_cast<char>(kind + ('a' - 'A'));
        }
        if (empty > 0) out[n++] = static_cast<char>('0' + empty);
        if (rank > 1) out[n++] = '/';
    }
    out[n++] = ' ';
    out[n++] = c.white ? 'w' : 'b';
    out[n++] = ' ';
    const char letters[4] = {'K', 'Q', 'k', 'q'};  // the order of the castlings
    const int before = n;
    for (int i = 0; i < 4; ++i)
        if (c.rights[i]) out[n++] = letters[i];
    if (n == before) out[n++] = '-';
    out[n++] = ' ';
    if (c.ep != 0) {
        out[n++] = static_cast<char>('a' + c.ep % 10 - 1);
        out[n++] = static_cast<char>('0' + c.ep / 10);
    } else {
        out[n++] = '-';
    }
    // At most 81 characters precede the counters, which leaves them and the terminator 19 bytes.
    n += std::snprintf(out + n, static_cast<size_t>(FENSIZE - n), " %d %d", halfmoveclock, movenumber);
    return n;
}

}  // namespace lw
