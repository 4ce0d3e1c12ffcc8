// The study pair as a load meets it: checked, mended and restored, then
// stepped through line by line, saved and read once more.
//
// Input, so that the fuzzer works on what the records say rather than on
// 16,016 bytes of free slots:
//   byte 0 even: byte 1 is a count k, then k entries of a 2-byte slot number
//                (little-endian, taken modulo 1001) and a 16-byte record laid
//                over a store of free slots; the rest is the line file.
//   byte 0 odd:  the game file as it stands (its first 16,016 bytes at most,
//                so any length), then the line file.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "files/gamefiles.h"
#include "rules/board.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"

using namespace lw;

namespace {

uint8_t game[GAMEBYTES];
uint8_t saved[GAMEBYTES], savedlines[LINEBYTES];
Study study, again;

void freestore() {
    NodeRecord free{};
    free.line = -1;
    free.nextindex = ENDINDEX;
    free.previndex = NOPREV;
    free.material = MT;
    free.special = code("RM");
    for (int k = 0; k < NODESLOTS; ++k) std::memcpy(game + 16 * k, &free, 16);
    NodeRecord root = free;
    root.line = 0;
    std::memcpy(game, &root, 16);
}

// What a study means for the user: the moves and each line in use.
bool samestudy(const Study& a, const Study& b) {
    if (std::memcmp(a.nodes, b.nodes, sizeof a.nodes) != 0 || a.highline != b.highline) return false;
    for (int line = 0; line <= a.highline; ++line) {
        const BranchRecord &x = a.linebranch[line], &y = b.linebranch[line];
        if (x.inuse != y.inuse) return false;
        if (x.inuse != -1) continue;
        if (x.branchnode != y.branchnode || x.parentline != y.parentline) return false;
        if (std::memcmp(&a.linestart[line][11], &b.linestart[line][11], 80 * sizeof(Code)) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    if (size < 1) return 0;
    const uint8_t* lines = nullptr;
    long gamelen = 0, linelen = 0;
    if (data[0] & 1) {
        gamelen = static_cast<long>(size - 1 < GAMEBYTES ? size - 1 : GAMEBYTES);
        std::memcpy(game, data + 1, static_cast<size_t>(gamelen));
        lines = data + 1 + gamelen;
        linelen = static_cast<long>(size - 1 - gamelen);
    } else {
        freestore();
        gamelen = GAMEBYTES;
        size_t at = 1;
        const int k = size > 1 ? data[at++] : 0;
        for (int e = 0; e < k && at + 18 <= size; ++e, at += 18) {
            const int slot = (data[at] | (data[at + 1] << 8)) % NODESLOTS;
            std::memcpy(game + 16 * slot, data + at + 2, 16);
        }
        lines = data + at;
        linelen = static_cast<long>(size - at);
    }
    if (readstudy(game, gamelen, lines, linelen, study) != StudyCheck::study) return 0;

    // A study that loads saves as a pair that loads as the same study.
    gamefilebytes(study, saved);
    const long savedlen = linefilebytes(study, savedlines);
    LW_REQUIRE(readstudy(saved, GAMEBYTES, savedlines, savedlen, again) == StudyCheck::study);
    LW_REQUIRE(samestudy(study, again));

    // Every line can be walked to its end and back without leaving the board.
    putstudy(study);
    for (int line = 0; line <= highline; ++line) {
        if (linebranch[line].inuse != -1) continue;
        // The line switch's effect on the tables (the screen is cleared and
        // redrawn elsewhere, at a cost that would dwarf the load).
        linenum = static_cast<int16_t>(line);
        for (int cell = 11; cell <= 88; ++cell) board[cell] = screenboard[cell] = linestart[line][cell];
        nodenum = decodebranch(line);
        atlinestart();
        steptoend();
        for (int i = 0; i < NODESLOTS + 1 && curindex != 0; ++i) {
            const int before = curindex;
            stepmove("B");
            if (curindex == before) break;
        }
        for (int cell = 0; cell < 100; ++cell) LW_REQUIRE(onboard(cell) || board[cell] == KO);
    }
    return 0;
}
