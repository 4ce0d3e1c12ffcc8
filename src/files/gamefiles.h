// Saving and loading a study: NAME.GAM holds the node store, NAME.HBD the
// start position of every line.
#pragma once

#include <cstdint>

#include "rules/board.h"
#include "rules/movekinds.h"
#include "tree/tree.h"

namespace lw {

void savegame();   // a name ending in .pgn exports the study shown to that file
void mergepgn();   // U: a PGN file's games merged into the study shown
bool loadgame();  // true when a study was loaded; a name ending in .pgn imports that file into a new study
// The last steps of G for a pair of files (a name in the current folder, or
// a host path): read, checked, installed and drawn, under the study name
// `name` ("KINGSIND.HBD", as G would set it). False, with the notice G
// gives, when it cannot be read or is no study: nothing changes then.
bool loadstudyfiles(const char* gamefile, const char* linefile, const char* name);

constexpr int GAMERECORDS = NODESLOTS;          // 16-byte records
constexpr int LINEROWCELLS = 78;                // cells 11..88 of a line's start row
constexpr int LINERECORDS = LINES * LINEROWCELLS;
constexpr long GAMEBYTES = GAMERECORDS * 16L;   // a game file is always this long
constexpr long LINEBYTES = LINERECORDS * 2L;    // a line file is at most this long

// The name rules: false when rejected; otherwise the game and line file names.
bool studyfilenames(const char* name, char* gamefile, char* linefile, int capacity);

// Play one recorded move on a position (castling, en passant and promotion included).
void applymove(Code* position, const NodeRecord& node);

// ---------------------------------------------------------------- the pair as bytes
// Everything below works on plain tables and buffers, without the screen or
// the files: the commands above use it, and so can any tool that reads or
// writes study pairs.

// The tables a study pair holds or restores.
struct Study {
    NodeRecord nodes[NODESLOTS];
    Code linestart[LINES][91];    // cells 11..88 the start position; 89, 90 the branch node number
    BranchRecord linebranch[LINES];
    int16_t highline;
};

void takestudy(Study& study);         // the study in memory
void putstudy(const Study& study);    // replaces the study in memory (tables only)

// The bytes of the game file (GAMEBYTES) and of the line file; returns the
// line file's length. Lines a take-back removed get the marker of unused
// lines ("NU" in cell 11), so that a load leaves them removed.
void gamefilebytes(const Study& study, uint8_t* game);
long linefilebytes(const Study& study, uint8_t* lines);

// Both files are written whole under temporary names and then take the names
// of the pair together; on any failure the older pair stays as it was, and
// `failed` names the file that failed.
enum class PairWrite : uint8_t { written, notopened, failed };  // notopened: the game file's replacement
PairWrite writestudypair(const char* gamefile, const char* linefile, const char*& failed);

// Why a game file is no study; nothing when it is one.
enum class StudyCheck : uint8_t { study, wrongsize, badfield, badlink, circle };

// Checks the game file's bytes and, when they are a study, restores the
// whole study from both files: moves nobody can reach are freed, records
// written where no stepping finds them are moved to free slots, node numbers
// follow the moves, and each line's start position and branch point come
// from the moves where it has moves, else from the line file (which may be
// short or missing, linelen 0). `study` is written only when the answer is
// StudyCheck::study.
StudyCheck checkgamefile(const uint8_t* game, long gamelen);  // the check alone
StudyCheck readstudy(const uint8_t* game, long gamelen, const uint8_t* lines, long linelen, Study& study);

// Whole tables, as the program holds them: a study it could have made. The
// node store passes the game file's check; line 0 and every other line in
// use start from a position the board can show, lie at or below highline,
// and branch from the initial position or from a node their parent line
// (a line in use) holds. What readstudy restores passes it, and so must a
// study recovered from its journal.
StudyCheck checkstudy(const Study& study);
// Cells 11..88 of a position: piece codes on the squares, the frame's code off them.
bool soundposition(const Code* cells);

}  // namespace lw
