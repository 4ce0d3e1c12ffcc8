// PGN from the window: what G, S and U do with a name ending in ".pgn", done
// by the converter's own reader, merge and writer (as linewise-pgn import
// and export do), with its messages for the side panel. The prompts are
// G's and S's (files/gamefiles.cpp); what is here asks nothing.
#pragma once

#include <string>
#include <vector>

#include "files/pgn.h"

namespace lw {

// Whether a typed name names a PGN file ("games.pgn", any letter case).
bool pgnname(const char* name);

// A PGN file of the host (a name in the current folder, or a path), read a
// bounded piece at a time and only when it is a regular file: the window
// never waits on a pipe or a device.
PgnSource pgnfilesource(const char* path, long& offset);

// How many games the file holds; false with the converter's message when it
// cannot be read.
bool countpgngames(const char* path, int& games, std::string& message);

// The games chosen of a file imported as a new study, written as the
// converter writes an import, and loaded as G loads a study. False with
// the messages to show (the converter's, "...; nothing written") when
// nothing was written; `messages` may also hold warnings when true.
bool importpgnstudy(const char* path, const GamePick& pick, const char* gamefile, const char* linefile,
                    std::vector<std::string>& messages);

// The study shown written to a PGN file, as the converter exports it. False
// with the messages when nothing was written.
bool exportpgnstudy(const char* path, std::vector<std::string>& messages);

// The games of a PGN file merged into the study shown, as the converter
// merges games: the study's moves stay, with its lines' numbers, and a
// game's moves make new lines only where the study has no such move.
// False with the messages when the study shown did not change.
bool mergepgnstudy(const char* path, const GamePick& pick, std::vector<std::string>& messages);

}  // namespace lw
