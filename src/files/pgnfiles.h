// The files of a study as the converter reads and writes them: the game and
// line file through the study records, the notes of every position.
#pragma once

#include <cstdint>
#include <string>

#include "files/pgn.h"

namespace lw {

// The notes of every position of the study in memory (each line's start and
// each of its moves), read from the note files of `study`.
Notes readnotes(const char* study);

// Reads a study pair into the node store and line tables; the study in
// memory changes only when the answer is `read`.
enum class PairRead : uint8_t { read, cannotopen, notstudy };
PairRead readstudyfiles(const char* gamefile, const char* linefile);
// The same into tables of its own: the study in memory is not touched.
struct Study;
PairRead readstudypair(const char* gamefile, const char* linefile, Study& study);

// Writes the study in memory as its game and line file, both whole or
// neither. False on a failure; `failed` names the file.
bool writestudyfiles(const char* gamefile, const char* linefile, std::string& failed);

// Writes the note of every position that has one, and empties a note file
// left on a position by an older study of the same name (the folder is
// read once to find them). False when a note file cannot be opened; `failed`
// names it. The files are not synced one by one: the caller syncs the folder.
bool writenotes(const char* study, const Notes& notes, std::string& failed);

}  // namespace lw
