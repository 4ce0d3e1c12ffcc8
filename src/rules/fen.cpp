#include "rules/fen.h"

#include <cstdio>

namespace lw {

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
    n += std::snprintf(out + n, static_cast<size_t>(FENSIZE - n), " %d %d", halfmoveclock, movenumber);
    return n;
}

}  // namespace lw
