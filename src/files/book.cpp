#include "files/book.h"

#include <algorithm>

#include "platform/hostsettings.h"
#include "rules/board.h"

namespace lw {

namespace {

constexpr long ENTRY = 16;

uint64_t be(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The square of the format's 0..63 (a1 = 0, h8 = 63) as the board numbers it.
int16_t square(int n) { return static_cast<int16_t>((n / 8 + 1) * 10 + n % 8 + 1); }

// A book is read a few entries a position, however large it is.
bool entry(const char* path, long at, unsigned char* e) { return readhostpiece(path, at * ENTRY, e, ENTRY) == ENTRY; }

}  // namespace

bool bookmove(const Chess& c, uint16_t code, Move& m) {
    static const char promos[] = " NBRQ";
    const int promo = code >> 12 & 7;
    if (promo > 4) return false;
    m.from = square(code >> 6 & 63);
    m.to = square(code & 63);
    m.promo = promo == 0 ? 0 : promos[promo];
    const Code king = c.pos[m.from];
    // The king "takes" its own rook: castling, to the king's square of it.
    if (king.second() == 'K' && (m.from == 15 || m.from == 85) && c.pos[m.to].second() == 'R' &&
        c.pos[m.to].first() == king.first()) {
        if (m.to == m.from + 3) m.to = static_cast<int16_t>(m.from + 2);
        else if (m.to == m.from - 4) m.to = static_cast<int16_t>(m.from - 2);
    }
    return islegal(c, m);
}

int bookmoves(const char* path, const Chess& c, uint64_t key, BookMove* out, int capacity) {
    if (path == nullptr || capacity <= 0) return 0;
    const long size = hostfilesize(path);
    if (size < 0 || size % ENTRY != 0) return -1;
    const long entries = size / ENTRY;
    unsigned char e[ENTRY];
    // The first entry with the key.
    long lo = 0, hi = entries;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        if (!entry(path, mid, e)) return -1;
        if (be(e, 8) < key) lo = mid + 1;
        else hi = mid;
    }
    int n = 0;
    for (long at = lo; at < entries && n < capacity && entry(path, at, e) && be(e, 8) == key; ++at) {
        BookMove b;
        b.weight = static_cast<uint16_t>(be(e + 10, 2));
        if (bookmove(c, static_cast<uint16_t>(be(e + 8, 2)), b.move)) out[n++] = b;
    }
    std::stable_sort(out, out + n, [](const BookMove& a, const BookMove& b) { return a.weight > b.weight; });
    return n;
}

}  // namespace lw
