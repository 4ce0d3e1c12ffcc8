// The files of a study as the converter reads and writes them: the game and
// line file through the study records, the notes of every position.
#pragma once

#include <string>

#include "files/pgn.h"

namespace lw {

// The notes of every position of the study in memory (each line's start and
// each of its moves), read from the note files of `study`.
Notes readnotes(const char* study);

// Writes the study in memory to its game and line file. False when a file
// cannot be opened; `failed` names it.
bool writestudyfiles(const char* gamefile, const char* linefile, std::string& failed);

// Writes the note of every position that has one, and empties a note file
// left on a position by an older study of the same name. False when a note
// file cannot be opened; `failed` names it. Looking for older notes raises
// "file not found" (53) for every position that has none.
bool writenotes(const char* study, const Notes& notes, std::string& failed);

}  // namespace lw
