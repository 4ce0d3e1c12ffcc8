// The games database's rows as its reader decodes them: every value decoder
// reads only the bytes given, and what it takes is what encoding it again
// gives back; a stored game replays only legal moves, from its own start.
//
// Input: any bytes, read as each kind of row's key and value.
#include <cstdint>
#include <cstring>
#include <string>

#include "common.h"
#include "files/gamesstore.h"
#include "rules/chess.h"

using namespace lw;

namespace {

struct Replayed {
    int steps = 0;
    bool legal = true;
};

bool step(const Chess& before, Move m, int ply, void* context) {
    Replayed& r = *static_cast<Replayed*>(context);
    r.legal = r.legal && islegal(before, m) && ply == r.steps;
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
    GamesPosting posting;
    if (size > 0 && readposting(p, size - 1, p + size - 1, 1, posting)) LW_REQUIRE(posting.ply < 128);

    GamesRecord r;
    if (splitrecord(p, size, r)) {
        LW_REQUIRE(r.tags.size() + r.moves.size() + 1 == size);
        Replayed seen;
        const int played = gamesreplay(r, step, &seen);
        LW_REQUIRE(seen.legal && played == seen.steps);
        int year = gamesyear(r.tags), rated = 0;
        LW_REQUIRE(year >= 0 && year <= 9999);
        const int sum = gamesrating(r.tags, rated);
        LW_REQUIRE(rated >= 0 && rated <= 2 && sum >= 0 && sum <= 2 * 9999);
        LW_REQUIRE(gamesresult(r.tags) >= 0 && gamesresult(r.tags) <= 3);
    }
    return 0;
}
