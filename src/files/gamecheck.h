// Games against the repertoire: each game of a PGN file replayed along its
// main line (variations and comments passed over), and the position after
// which it left the folder's studies for good, transpositions included: a
// game that reaches a study's position by another order of moves is still
// in the repertoire there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/pgnlexer.h"
#include "rules/chess.h"

namespace lw {

// One game's main line as chess replays it.
struct PgnGame {
    int number = 0;  // in the file, from 1
    std::string white, black, event, site, date, round, result;
    std::vector<Move> moves;  // the main line, as far as it replays
    bool setup = false;       // from a set-up position or of a variant: not checked
    std::string error;        // why the moves stop replaying ("12... Qxh2 is not a legal move"), "" when they do not
};

// Calls `each` for every game of the text, read a piece at a time (one game
// in memory). False with `error` when the text cannot be read on; a game
// whose moves do not replay comes with its error and the rest goes on.
bool readgames(const PgnSource& source, const std::function<void(const PgnGame&)>& each, std::string& error);

// Where a game left the repertoire as last refreshed (files/repertoire.h).
struct Departure {
    bool entered = false;  // its first position is one of the repertoire's
    bool left = false;     // it left: false when it stayed in it to its end
    int ply = 0;           // half-moves played before the position it left after
    uint64_t key = 0;      // that position
    bool whitetomove = true;
};
Departure departureof(const PgnGame& game);

// Whether a name is a game's player: its White or Black, letter case aside.
bool playerof(const PgnGame& game, const std::string& player, bool& white);

// Positions of the games' departures, counted (the analysis panel's "your
// games left here 7 times"): the games of a file read once, counted by the
// key of the position each game left the repertoire after.
struct DepartureCount {
    uint64_t key;
    int games;
};
// False with `error` when the file cannot be read; counts sorted by key.
bool countdepartures(const PgnSource& source, const std::string& player, std::vector<DepartureCount>& counts,
                     std::string& error);

}  // namespace lw
