// What the games database's reader and its indexer share: the encoding of
// its rows and the store's options.
#pragma once

#include <rocksdb/db.h>
#include <rocksdb/options.h>

#include <cstdint>
#include <string>

#include "files/gamesdb.h"

namespace lw {

constexpr const char* GAMESFORMAT = "LINEWISE GAMES 1 ";  // then one byte: the depth indexed

void putbe(std::string& s, uint64_t v, int bytes);
uint64_t getbe(const char* p, int bytes);
void putvarint(std::string& s, uint64_t v);
bool getvarint(const char*& p, const char* end, uint64_t& v);

rocksdb::Options gamesoptions();
// The database's own row is there; false with a message otherwise.
bool gamesformat(rocksdb::DB* db, std::string& error, int* depth);
bool splitrecord(const std::string& value, GamesRecord& r);
int gamesyear(const std::string& tags);
int gamesrating(const std::string& tags, int& count);  // the sum of the ratings given, and their count
int gamesresult(const std::string& tags);              // 0 White won, 1 a draw, 2 Black won, 3 unknown

}  // namespace lw
