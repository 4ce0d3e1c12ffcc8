// A file of named openings read as the analysis panel reads the one its
// setting names: whatever the text, it is read to its end into a table of at
// most MAXOPENINGS openings, and an opening found by a position's key is one
// of that key, with its code and name whole texts of their fields.
//
// Input: the file. Looked up: the positions along a few common lines (the
// seeds name some of them).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "files/openings.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"

using namespace lw;

namespace {

constexpr const char* ASKED[] = {
    "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O",
    "d4 d5 c4 e6 Nc3 Nf6",
    "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
};

void lookup(uint64_t key) {
    const Opening* o = openingof(key);
    if (o == nullptr) return;
    LW_REQUIRE(o->key == key);
    LW_REQUIRE(std::memchr(o->eco, 0, sizeof o->eco) != nullptr);
    LW_REQUIRE(std::memchr(o->name, 0, sizeof o->name) != nullptr && o->name[0] != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    static const std::string file = [] {
        fuzz::inputfile("eco.pgn", nullptr, 0);
        char here[512];
        if (::getcwd(here, sizeof here) == nullptr) std::abort();
        return std::string(here) + "/eco.pgn";
    }();
    ::setenv("LINEWISE_ECO", file.c_str(), 1);
    fuzz::inputfile("eco.pgn", data, size);
    openingsforget();
    LW_REQUIRE(openingsload() == OpeningsState::ready);
    LW_REQUIRE(openingcount() >= 0 && openingcount() <= MAXOPENINGS);
    for (const char* line : ASKED) {
        Chess c;
        chessstart(c);
        lookup(positionkey(c));
        char san[16];
        for (const char* p = line; *p != 0;) {
            const char* end = std::strchr(p, ' ');
            const size_t len = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
            std::memcpy(san, p, len);
            san[len] = 0;
            Move m;
            LW_REQUIRE(readsan(c, san, m) == SanRead::ok);
            playmove(c, m);
            lookup(positionkey(c));
            p += len + (end != nullptr);
        }
    }
    return 0;
}
