// The moves of a study's lines as the drill goes through them: every move,
// line after line (a line starts at a node of a lower line), with the key
// and the side to move of the position it is played from, and the run of a
// line (its moves in playing order). The positions themselves are the
// tree's places (places.h): the study in memory, or another study read into
// tables of its own.
#pragma once

#include <cstdint>

#include "rules/chess.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace lw {

struct DrillWalk {
    const NodeRecord* nodes;
    const BranchRecord* branches;
    uint64_t keybefore[NODESLOTS];
    bool whitebefore[NODESLOTS];
    int16_t prev[NODESLOTS];  // the move before, NOPREV at the start of a line without one
    bool walked[NODESLOTS];
    int16_t firstof[LINES], lastof[LINES];  // NOPREV for a line without moves
};
extern DrillWalk drillwalk;

// The study's tables walked (null: the study in memory).
void walktables(const StudyTables* t);

// The position a walked slot's move is played from, and the one after it.
const Chess& positionbefore(int slot);
const Chess& positionafter(int slot);
int movenumber(int slot);  // the number of the move in the game's count

// A run: a line's moves from a start slot to its last move, through the
// lines it branches from.
struct DrillRun {
    int16_t at[ENDINDEX];
    int len;
};
extern DrillRun drillrun;

// From the line's last move back to `start` (a slot), or back to the first
// move whose position before has the key `here` when `byposition`.
bool buildpath(int line, int start, uint64_t here, bool byposition);
// The run stops at a depth: the moves beyond move number `depth` are left
// out (0: every move).
void cuttodepth(int depth);

}  // namespace lw
