// The games database: games read from PGN files, and for every position up
// to a depth the moves played from it with their results, ratings and most
// recent year. The store is a RocksDB folder (one writer, any number of
// readers); the program reads it, `linewise-pgn games add` writes it. The
// reader goes through the store's C interface, loaded when a database is
// first opened.
//
// Its rows, by the first byte of their key (integers big-endian):
//   V                        the format's name and the depth indexed
//   C                        counters: next game number, next batch, games
//   F name                   a file added: size, bytes read, games, when
//   G id(4)                  a game: its tags, one "Name\tValue" a line, a
//                            blank line, then its moves (gamesmovecode, two
//                            bytes each: a game is read back without SAN)
//   H hash(8)                a game's tags and moves already in: its id
//   M key(8) move(2) batch(4)  counts of a move from a position, one row per
//                            batch that added games through it
//   Q key(4) year(2) id(4)   a game through a position that its batch counted
//                            in M rows (every position at a shallow ply, a
//                            deeper one when two games or more of the batch
//                            reached it), most recent first (the year stored
//                            as 65535 - year); the value: the plies where the
//                            game stands there
//   P key(4) id(4)           a game through a deeper position that no other
//                            game of its batch reached: the plies
// Postings keep only the first 4 bytes of a position's key: the games they
// name are played to those plies from their stored moves, which finds the
// move and drops any game whose position only shares those bytes. A
// position's list of games reads at most the hundred first Q rows and one P
// row a batch; its moves, its M rows and one P row a batch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rules/chess.h"

namespace lw {

constexpr int GAMESDEPTH = 50;       // half-moves indexed from a game's start
constexpr int GAMESSHALLOW = 16;     // plies whose positions have count rows in every batch
constexpr const char* GAMESDBNAME = "GAMES.DB";

// A move from a position, with what the games that played it give.
struct GamesMove {
    Move move;
    uint32_t games = 0, white = 0, draws = 0, black = 0;
    uint64_t ratingsum = 0;  // of the players' ratings where a game has them
    uint32_t rated = 0;      // how many ratings the sum holds
    int year = 0;            // the most recent game's, 0 when none has a date
};

constexpr int GAMESMOVES = 256;

// A game that reached a position.
struct GamesGame {
    uint32_t id = 0;
    int year = 0, rating = 0;  // the players' average rating, 0 for none
    char white[40] = {}, black[40] = {}, result[8] = {};
};

// A game as stored.
struct GamesRecord {
    std::string tags;   // "Name\tValue" lines
    std::string moves;  // each move's gamesmovecode, two bytes, big-endian
};

enum class GamesState : uint8_t { closed, open, missing, refused };

// The database at path, read-only; a later call with the same path reopens
// it, so that games added meanwhile show. `error` says why it was refused.
GamesState gamesopen(const char* path, std::string& error);
void gamesclose();
// The database's folder has changed since it was opened (games were added):
// a reader sees the database as it was when it opened it.
bool gameschanged();

// The moves played from the position with this key, most played first; their
// number (at most GAMESMOVES). `c` is that position: the games found through
// a shortened key are replayed to it.
int gamesmoves(const Chess& c, uint64_t key, GamesMove* out, int capacity);
// The games that reached the position, most recent first; their number.
int gamesgames(const Chess& c, uint64_t key, GamesGame* out, int capacity);
bool gamesrecord(uint32_t id, GamesRecord& out);
// The value of a tag in a record's tags, empty when it has none.
std::string gamestag(const std::string& tags, const char* name);
// What the database holds: games, files, the depth.
struct GamesTotals {
    uint64_t games = 0, files = 0;
    int depth = 0;
};
GamesTotals gamestotals();

// A file added: its name, size, how far it was read, games, when (seconds since 1970).
struct GamesFile {
    std::string name;
    long size = 0, bytes = 0, games = 0, duplicates = 0, skipped = 0;
    long long when = 0;
    // Where the last game read starts and a hash of its text: an add goes on
    // from `bytes` only in a file that still holds that game there.
    long last = -1;
    uint64_t lasthash = 0;
};
// The files added to the database open, in name order; false when none is open.
bool gamesfiles(const std::function<void(const GamesFile&)>& file);

// The moves of a record, played from its start position (the initial one, or
// its FEN tag's): calls `step` before each move with the position; stops when
// `step` returns false or a move does not replay. Returns the moves played.
int gamesreplay(const GamesRecord& r, bool (*step)(const Chess& before, Move m, int ply, void* context), void* context);
// The start position of a record; false when its FEN tag is not one.
bool gamesstart(const GamesRecord& r, Chess& c);

// Moves as stored in the count rows.
uint16_t gamesmovecode(Move m);
Move gamesmoveof(uint16_t code);

}  // namespace lw
