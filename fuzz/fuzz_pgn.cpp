// PGN text as a listing, the games' check and an import meet it: listed game
// by game, each game's main line replayed, read
// into a study, and when it is one, exported, imported again and exported
// once more, which must give the same text (the round trip the converter
// promises), as must the export read twice over.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "files/gamecheck.h"
#include "files/pgn.h"

using namespace lw;

constexpr size_t PGNMAXLEN = 160000;  // scripts/fuzz gives libFuzzer the same -max_len

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    // Long enough for more than 32,767 moves ("Nf3 " each): node numbers past 16 bits.
    if (size > PGNMAXLEN) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Notes notes;
    std::string error;
    // The listing reads every game, also past what an import refuses.
    int rows = 0;
    listpgn(textsource(text), [&](const GameRow&) { ++rows; }, error);
    // The games' main lines as the check reads them: moves chess allows, one after the other.
    readgames(textsource(text),
              [](const PgnGame& g) {
                  Chess c;
                  chessstart(c);
                  for (const Move& m : g.moves) {
                      if (!islegal(c, m)) {
                          std::fprintf(stderr, "game %d: a move chess does not allow was read\n", g.number);
                          std::abort();
                      }
                      playmove(c, m);
                  }
              },
              error);
    if (!importpgn(text, notes, error)) return 0;
    const std::string first = exportpgn("fuzz", notes);
    Notes again;
    if (!importpgn(first, again, error)) {
        std::fprintf(stderr, "the export is refused: %s\n%s", error.c_str(), first.c_str());
        std::abort();
    }
    const std::string second = exportpgn("fuzz", again);
    if (second != first) {
        std::fprintf(stderr, "the export changed:\n%s\n----\n%s", first.c_str(), second.c_str());
        std::abort();
    }
    // The export read twice, one copy after the other, is the same study.
    const std::string twice = first + "\n" + first;
    Notes both;
    if (!importpgn(twice, both, error) || exportpgn("fuzz", both) != first) {
        std::fprintf(stderr, "the export read twice is another study (%s):\n%s", error.c_str(), first.c_str());
        std::abort();
    }
    return 0;
}
