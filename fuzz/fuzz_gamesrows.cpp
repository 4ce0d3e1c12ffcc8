// The games database's rows as its reader decodes them: every value decoder
// reads only the bytes given, and what it takes is what encoding it again
// gives back; a stored game replays only legal moves, from its own start.
//
// Input: any bytes, read as each kind of row's key and value.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "files/gamesstore.h"
#include "rules/chess.h"
#include "rules/positionkey.h"

using namespace lw;

namespace {

struct Replayed {
    int steps = 0;
    bool legal = true;
    std::vector<uint64_t> keys;
    std::vector<Move> moves;
};

bool step(const Chess& before, Move m, int ply, void* context) {
    Replayed& r = *static_cast<Replayed*>(context);
    r.legal = r.legal && islegal(before, m) && ply == r.steps;
    r.keys.push_back(positionkey(before));
    r.moves.push_back(m);
    ++r.steps;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* p = reinterpret_cast<const char*>(data);
    int depth = 0;
    if (readformat(p, size, depth)) LW_REQUIRE(formatvalue(depth) == std::string(p, size));

    GamesCounters c, c2;
    if (readcounters(p, size, c)) {
        const std::string again = countersvalue(c);
        LW_REQUIRE(readcounters(again.data(), again.size(), c2));
        LW_REQUIRE(c.next == c2.next && c.batch == c2.batch && c.games == c2.games);
    }
    GamesTally t, t2;
    if (readtally(p, size, t)) {
        const std::string again = tallyvalue(t);
        LW_REQUIRE(readtally(again.data(), again.size(), t2));
        LW_REQUIRE(std::memcmp(&t, &t2, sizeof t) == 0);
    }
    GamesFile f, f2;
    if (readfilevalue(p, size, f)) {
        const std::string again = filevalue(f);
        LW_REQUIRE(readfilevalue(again.data(), again.size(), f2));
        LW_REQUIRE(f.size == f2.size && f.bytes == f2.bytes && f.games == f2.games && f.when == f2.when);
    }
    uint64_t key = 0;
    uint16_t move = 0;
    if (readcountkey(p, size, key, move)) LW_REQUIRE(size == 15);
    for (const size_t keylen : {size_t{9}, size_t{11}}) {
        GamesPosting posting;
        if (size < keylen || !readposting(p, keylen, p + keylen, size - keylen, posting)) continue;
        LW_REQUIRE(posting.plies == static_cast<int>(size - keylen) && posting.plies <= POSTINGPLIES);
        const uint64_t high = getbe(p + 1, static_cast<int>(keylen) - 5);
        char again[POSTINGKEY];
        LW_REQUIRE(postingkey(again, p[0], high, posting.id) == keylen && std::memcmp(again, p, keylen) == 0);
    }

    GamesRecord r;
    if (splitrecord(p, size, r)) {
        LW_REQUIRE(r.tags.size() + r.moves.size() + 1 == size);
        Replayed seen;
        const int played = gamesreplay(r, step, &seen);
        LW_REQUIRE(seen.legal && played == seen.steps);
        // Played without asking chess, a stored game's positions are those
        // of its replay as far as its moves are legal; past that, anything
        // that fits the board.
        for (int ply = 0; ply <= static_cast<int>(r.moves.size() / 2); ++ply) {
            uint64_t key = 0;
            Move m;
            const bool read = recordat(r, ply, key, m);
            if (ply < played) LW_REQUIRE(read && key == seen.keys[ply] && m == seen.moves[ply]);
            if (read) LW_REQUIRE(onboard(m.from) && onboard(m.to));
        }
        int year = gamesyear(r.tags), rated = 0;
        LW_REQUIRE(year >= 0 && year <= 9999);
        const int sum = gamesrating(r.tags, rated);
        LW_REQUIRE(rated >= 0 && rated <= 2 && sum >= 0 && sum <= 2 * 9999);
        LW_REQUIRE(gamesresult(r.tags) >= 0 && gamesresult(r.tags) <= 3);
    }
    return 0;
}
