// The engine's scores of a study's positions, kept with the study so that
// they outlast the run and linewise-pgn can write them: FOLDER\EVALS.DAT in
// the study's note folder, a file of 16-byte records:
//
//   record 0   "LINEWISE EVALS 1"
//   record n   bytes 0..7   the position's key (rules/positionkey.h), low byte first
//              bytes 8,9    the score from White's side, low byte first: centipawns,
//                           or with a mate the moves to it (negative when Black mates)
//              byte  10     1 for a mate, else 0
//              byte  11     the depth searched
//              bytes 12,13  0
//              bytes 14,15  a check of bytes 0..13 (the drill's), low byte first
//
// One record per position, at most EVALMAX. The file is written whole under
// a temporary name and then takes its name. A file that does not read as
// above is set aside as FOLDER\EVALS.BAD, and the scores start afresh.
#pragma once

#include <cstdint>

namespace lw {

constexpr int EVALSRECORD = 16;

// The table of tree/evals from a file's bytes, in place of what it held;
// false when they are no such file (the table is then empty).
bool evalsfrombytes(const uint8_t* bytes, long len);
// The table as the file's bytes ((EVALMAX + 1) * EVALSRECORD at most); their number.
long evalsbytes(uint8_t* out);

enum class EvalsRead : uint8_t { read, missing, damaged, unreadable };
// The study's scores into the table of tree/evals, in place of what it held
// (emptied unless the file was read).
EvalsRead readevals(const char* study);
// The damaged file as it is kept as FOLDER\EVALS.BAD, an empty one in its
// place; false when that could not be written.
bool setasideevals(const char* study);
// The table written to the study's note folder (made when missing).
bool writeevals(const char* study);
// The scores of a list written in place of the study's (a position given
// twice: its last score), leaving the table alone; nothing is written when
// the list is empty and the study has no scores file.
struct Evaluation;
bool writeevalslist(const char* study, const Evaluation* list, int count);
int evalsfilename(const char* study, char* out, int capacity);

}  // namespace lw
