// The scores file of a study read as the analysis panel reads it from the
// study's note folder: either every record is taken, and the scores written
// again read back the same, or the file is refused whole and no score is kept.
//
// Input: the file.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "files/evalsfile.h"
#include "tree/evals.h"

using namespace lw;

namespace {
uint8_t first[(EVALMAX + 1) * EVALSRECORD], second[(EVALMAX + 1) * EVALSRECORD];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    fuzz::notefolderfile("EVALS.DAT", data, size);
    const EvalsRead r = readevals("S");
    LW_REQUIRE(r == EvalsRead::read || r == EvalsRead::damaged);
    if (r == EvalsRead::damaged) {
        LW_REQUIRE(evaluationcount() == 0);
        return 0;
    }
    // One record a position: as many scores as records.
    LW_REQUIRE(static_cast<size_t>(evaluationcount() + 1) * EVALSRECORD == size);
    const long len = evalsbytes(first);
    LW_REQUIRE(len == static_cast<long>(size));
    LW_REQUIRE(evalsfrombytes(first, len));
    LW_REQUIRE(evalsbytes(second) == len && std::memcmp(first, second, static_cast<size_t>(len)) == 0);
    return 0;
}
