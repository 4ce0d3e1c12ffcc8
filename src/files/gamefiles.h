// Saving and loading a study: NAME.GAM holds the node store, NAME.HBD the
// start position of every line.
#pragma once

#include "rules/board.h"
#include "tree/tree.h"

namespace lw {

void savegame();
void loadgame();

constexpr int GAMERECORDS = NODESLOTS;          // 16-byte records
constexpr int LINEROWCELLS = 78;                // cells 11..88 of a line's start row
constexpr int LINERECORDS = LINES * LINEROWCELLS;

// The name rules: false when rejected; otherwise the game and line file names.
bool studyfilenames(const char* name, char* gamefile, char* linefile, int capacity);

// Play one recorded move on a position (castling, en passant and promotion included).
void applymove(Code* position, const NodeRecord& node);

}  // namespace lw
