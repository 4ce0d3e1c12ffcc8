// An opening book read as the Games page reads it for the position shown:
// whatever the file, the moves it gives are legal moves of that position,
// heaviest first and no more than asked for, or there are none (-1 for a
// file that is no book). In a book sorted by key, as books are written, the
// search finds every entry of the key whose move is one of the position's.
//
// Input: byte 0 picks the position, the rest is the book. Its moves are asked
// for by the position's own key and by the keys of the book's first, middle
// and last entries, so that any entry's move is read in the position.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "files/book.h"
#include "rules/chess.h"
#include "rules/fen.h"
#include "rules/positionkey.h"

using namespace lw;

namespace {

// Castlings, promotions and an en passant capture to hand, each side to move.
constexpr const char* POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pppq1ppp/2n2n2/3pp3/1bPP4/2N2N2/PP2QPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pppq1ppp/2n2n2/3pp3/1bPP4/2N2N2/PP2QPPP/R3K2R b KQkq - 0 1",
    "n3k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1",
    "4k3/1P6/8/8/3Pp3/8/6p1/4K2N b - d3 0 1",
};
constexpr int COUNT = sizeof POSITIONS / sizeof POSITIONS[0];

uint64_t keyat(const uint8_t* e) {
    uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = k << 8 | e[i];
    return k;
}

bool among(const Move* moves, int n, Move m) {
    for (int i = 0; i < n; ++i)
        if (moves[i] == m) return true;
    return false;
}

void ask(const Chess& c, uint64_t key, const uint8_t* book, size_t size, int capacity) {
    Move legal[MAXMOVES];
    const int count = legalmoves(c, legal);
    BookMove got[BOOKMOVES];
    const int n = bookmoves("book.bin", c, key, got, capacity);
    if (size % 16 != 0) {
        LW_REQUIRE(n == -1);
        return;
    }
    LW_REQUIRE(n >= 0 && n <= capacity);
    for (int i = 0; i < n; ++i) {
        LW_REQUIRE(among(legal, count, got[i].move));
        if (i > 0) LW_REQUIRE(got[i - 1].weight >= got[i].weight);
    }
    bool sorted = true;
    int found = 0;
    for (size_t at = 0; at + 16 <= size; at += 16) {
        if (at > 0 && keyat(book + at - 16) > keyat(book + at)) sorted = false;
        Move m;
        if (keyat(book + at) == key && bookmove(c, static_cast<uint16_t>(book[at + 8] << 8 | book[at + 9]), m)) {
            LW_REQUIRE(among(legal, count, m));
            ++found;
        }
    }
    if (sorted) LW_REQUIRE(n == (found < capacity ? found : capacity));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::machine();
    static Chess positions[COUNT];
    static const bool ready = [] {
        for (int i = 0; i < COUNT; ++i)
            if (!readfen(POSITIONS[i], positions[i])) return false;
        return true;
    }();
    LW_REQUIRE(ready);
    const Chess& c = positions[data[0] % COUNT];
    const uint8_t* book = data + 1;
    const size_t len = size - 1;
    fuzz::inputfile("book.bin", book, len);
    ask(c, positionkey(c), book, len, BOOKMOVES);
    const size_t entries = len / 16;
    if (entries > 0) {
        ask(c, keyat(book), book, len, BOOKMOVES);
        ask(c, keyat(book + entries / 2 * 16), book, len, 2);
        ask(c, keyat(book + (entries - 1) * 16), book, len, BOOKMOVES);
    }
    return 0;
}
