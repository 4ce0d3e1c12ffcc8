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

// The records of the study in memory, written to open files.
void writegamerecords(int file);
void writelinerecords(int file);
// Reads an open game file (and closes it) and the line file into the node
// store and line tables; false, with the study in memory unchanged, when the
// game file holds no study.
bool readstudy(int game, const char* linefile);

// Play one recorded move on a position (castling, en passant and promotion included).
void applymove(Code* position, const NodeRecord& node);

}  // namespace lw
