// What the games database's reader and its indexer share: the encoding of
// its rows' keys and values. Every decoder here checks the bytes it is given
// and reads nothing beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/gamesdb.h"

namespace lw {

constexpr const char* GAMESFORMAT = "LINEWISE GAMES 3 ";  // then one byte: the depth indexed
constexpr const char* GAMESFAMILY = "LINEWISE GAMES ";   // what every version's V row begins with

void putbe(std::string& s, uint64_t v, int bytes);
uint64_t getbe(const char* p, int bytes);
void putvarint(std::string& s, uint64_t v);
bool getvarint(const char*& p, const char* end, uint64_t& v);

// What the store's own text of a failure ("IO error: While lock file: ...")
// means to whoever gave the database: that text, said as this program says it.
std::string storeproblem(const std::string& storetext);

// The V row: the format's name and the depth; false when it is not ours.
std::string formatvalue(int depth);
bool readformat(const char* p, size_t n, int& depth);
// Why a database whose V row this is cannot be read: another version's, or not ours.
const char* formatrefusal(const char* p, size_t n);

// The C row: the next game's number, the next batch's, the games held.
struct GamesCounters {
    uint64_t next = 1, batch = 0, games = 0;
};
std::string countersvalue(const GamesCounters& c);
bool readcounters(const char* p, size_t n, GamesCounters& c);

// An M row's value: what the games of one batch give a move from a position.
struct GamesTally {
    uint64_t white = 0, draws = 0, black = 0, games = 0, ratingsum = 0, rated = 0, year = 0;
};
std::string tallyvalue(const GamesTally& t);
bool readtally(const char* p, size_t n, GamesTally& t);
// An M row's key: the position's key, the move's code.
bool readcountkey(const char* p, size_t n, uint64_t& key, uint16_t& move);

// A P or Q row: a game through a position whose key begins with the row's
// four bytes, and the plies where it stands on such a position (more than
// one only when positions of the game share those bytes). Q rows come most
// recent first and hold the games their batch counted in M rows.
constexpr int POSTINGPLIES = 8;
constexpr size_t POSTINGKEY = 11;  // bytes of a Q row's key, the longer
struct GamesPosting {
    uint32_t id = 0;
    int plies = 0;
    uint8_t ply[POSTINGPLIES] = {};
};
// A row's key into `out` (POSTINGKEY bytes): kind 'P' or 'Q', then `high`
// (the key's first four bytes; for Q with the year reversed in 16 bits
// below them), then the game; its length.
size_t postingkey(char* out, char kind, uint64_t high, uint32_t id);
bool readposting(const char* key, size_t keylen, const char* value, size_t valuelen, GamesPosting& p);

// An F row's value.
std::string filevalue(const GamesFile& f);
bool readfilevalue(const char* p, size_t n, GamesFile& f);

// A G row's value: tags, a blank line, the moves (two bytes each).
bool splitrecord(const char* p, size_t n, GamesRecord& r);
void putmoves(std::string& s, const uint16_t* codes, size_t n);
// The key of a record's position before the move at `ply`, and that move,
// played from its start without asking chess about each move (the moves
// were legal when they were stored); false when the game is shorter or a
// move does not fit the position.
bool recordat(const GamesRecord& r, int ply, uint64_t& key, Move& m);

int gamesyear(const std::string& tags);
int gamesrating(const std::string& tags, int& count);  // the sum of the ratings given, and their count
int gamesresult(const std::string& tags);              // 0 White won, 1 a draw, 2 Black won, 3 unknown

}  // namespace lw
