// What the games database's reader and its indexer share: the encoding of
// its rows' keys and values. Every decoder here checks the bytes it is given
// and reads nothing beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/gamesdb.h"

namespace lw {

constexpr const char* GAMESFORMAT = "LINEWISE GAMES 1 ";  // then one byte: the depth indexed

void putbe(std::string& s, uint64_t v, int bytes);
uint64_t getbe(const char* p, int bytes);
void putvarint(std::string& s, uint64_t v);
bool getvarint(const char*& p, const char* end, uint64_t& v);

// The V row: the format's name and the depth; false when it is not ours.
std::string formatvalue(int depth);
bool readformat(const char* p, size_t n, int& depth);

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

// A P row: the game and the ply of the position, and whether its batch counted it in M rows.
struct GamesPosting {
    uint32_t id = 0;
    int ply = 0;
    bool counted = false;
};
bool readposting(const char* key, size_t keylen, const char* value, size_t valuelen, GamesPosting& p);

// An F row's value.
std::string filevalue(const GamesFile& f);
bool readfilevalue(const char* p, size_t n, GamesFile& f);

// A G row's value: tags, a blank line, moves.
bool splitrecord(const char* p, size_t n, GamesRecord& r);
// The next move of a record's moves (SAN, one blank between) into `san`;
// false after the last. A move too long for `san` is cut, and does not read.
bool nextsan(const std::string& moves, size_t& at, char* san, size_t size);

int gamesyear(const std::string& tags);
int gamesrating(const std::string& tags, int& count);  // the sum of the ratings given, and their count
int gamesresult(const std::string& tags);              // 0 White won, 1 a draw, 2 Black won, 3 unknown

}  // namespace lw
