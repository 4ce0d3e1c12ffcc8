// The files of a study as the converter reads and writes them: the game and
// line file through the study records, the notes of every position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// What an import that succeeded has to say: what it replaced or left out.
std::vector<std::string> importwarnings(const PgnImport& result);

// The tag pairs of the games a study was imported from (STUDY/TAGS.TXT),
// "" when it has none; and written whole in their place.
std::string readstudytags(const char* study);
bool writestudytags(const char* study, const std::string& tags);

// The study an import made, in memory, written as the converter writes it:
// the notes and the tags first (one sync of the folder's disk for them, so
// that a pair that is there after a crash has its notes beside it), then the
// pair. `stepok` is asked after each step (what the error handler heard);
// returns the step that failed, `failed` naming its file where it knows it.
// The scores of its [%eval] marks go to STUDY/EVALS.DAT with the notes.
enum class StudyWrite : uint8_t { written, notes, tags, scores, pair };
StudyWrite writeimported(const char* study, const char* gamefile, const char* linefile, const Notes& notes,
                         const std::string& tags, const std::vector<Evaluation>& scores, std::string& failed,
                         const std::function<bool()>& stepok);

}  // namespace lw
