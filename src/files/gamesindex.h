// Adding the games of a PGN file to the games database (gamesdb.h): the
// file read through the PGN lexer, its games replayed on several threads,
// and written in groups of whole games, each group one atomic step of the
// store together with how far the file has been read. A kill or a full disk
// leaves the database with whole groups; the next add of the same file goes
// on from where the last group ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/pgnlexer.h"

namespace lw {

// Why a game was left out.
enum class GamesSkip : uint8_t { variant, setup, moves, text, count };
const char* gamesskiptext(GamesSkip why);  // "a variant other than standard chess" ...

struct GamesAdd {
    // Given by the caller.
    int depth = 0;    // 0: the database's, or GAMESDEPTH for a new one
    int threads = 1;  // replaying games
    long size = 0;    // of the file, for the percentage
    int group = 0;    // games written in one step; 0 for the default
    // Moves the source to a byte of the file; false when it cannot.
    std::function<bool(long offset)> seek;
    // Now and then: games read so far (this run), bytes of the file read.
    std::function<void(long games, long bytes)> progress;
    // The answer.
    // Games of the groups written (a group that failed is not counted).
    long added = 0, duplicates = 0, resumed = 0;  // resumed: the byte the add went on from
    long skipped[static_cast<int>(GamesSkip::count)] = {};
    bool opened = false;  // the database was opened (or made) to be written
    std::string error;    // why nothing (more) could be added
};

// Adds the games of the file `name` (as the database lists it) read from
// `source` to the database at `path`, which is made when it is not there.
// False with the reason in `add.error`; the groups written before stay.
bool gamesadd(const char* path, const char* name, const PgnSource& source, GamesAdd& add);

}  // namespace lw
