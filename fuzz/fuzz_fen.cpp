// A FEN text read as a game's FEN tag is read: either it gives a position
// that is written back as FEN and read again to the same position, and that
// the rules play on (its legal moves, each with its key after the move worked
// out from the key before it as from the whole position, when it has no more
// pieces than a game has), or it is refused and the position it was read into
// is left as it was.
//
// Input: the text.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "rules/chess.h"
#include "rules/fen.h"
#include "rules/positionkey.h"

using namespace lw;

namespace {

bool same(const Chess& a, const Chess& b) {
    for (int cell = 0; cell < 100; ++cell)
        if (!(a.pos[cell] == b.pos[cell])) return false;
    for (int i = 0; i < 4; ++i)
        if (a.rights[i] != b.rights[i]) return false;
    return a.white == b.white && a.ep == b.ep;
}

char text[4096];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof text) return 0;
    fuzz::machine();
    std::memcpy(text, data, size);
    text[size] = 0;
    Chess c, before;
    chessstart(c);
    c.ep = 44;  // something a read must change or leave
    before = c;
    if (!readfen(text, c)) {
        LW_REQUIRE(same(c, before));
        return 0;
    }
    char out[FENSIZE], again[FENSIZE];
    const int n = writefen(c, 0, 1, out);
    LW_REQUIRE(n > 0 && n < FENSIZE && std::strlen(out) == static_cast<size_t>(n));
    Chess read = before;
    LW_REQUIRE(readfen(out, read) && same(read, c));
    LW_REQUIRE(writefen(read, 0, 1, again) == n && std::memcmp(out, again, static_cast<size_t>(n)) == 0);

    // The table of legal moves holds those of any position a game's pieces
    // make: 16 a side at most (more queens than that make more moves).
    int pieces[2] = {0, 0};
    for (int cell = 11; cell <= 88; ++cell)
        if (onboard(cell) && !(c.pos[cell] == MT)) ++pieces[c.pos[cell].first() == 'W' ? 0 : 1];
    if (pieces[0] > 16 || pieces[1] > 16) return 0;
    Move moves[MAXMOVES];
    const int count = legalmoves(c, moves);
    LW_REQUIRE(count >= 0 && count <= MAXMOVES);
    const uint64_t key = positionkey(c);
    for (int i = 0; i < count; ++i) {
        LW_REQUIRE(islegal(c, moves[i]));
        Chess after = c;
        playmove(after, moves[i]);
        LW_REQUIRE(keyaftermove(key, c, moves[i]) == positionkey(after));
    }
    return 0;
}
