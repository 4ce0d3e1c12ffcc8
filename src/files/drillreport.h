// What the drill tells about itself: the statistics of a study's schedule
// and review log, and the misses (the position, the study's move and what
// was played) as text and as PGN. The study is the one whose places are
// walked (tree/places.h): the study in memory unless another is given.
#pragma once

#include <cstdint>
#include <string>

#include "files/reviewlog.h"
#include "rules/chess.h"

namespace lw {

// Per side (0 White, 1 Black).
struct DrillStats {
    int positions[2] = {};  // the study's positions the side is to move in
    int learnt[2] = {};     // answered right the last time
    int duetoday[2] = {};   // answered before and due today (or earlier)
    int dueweek[2] = {};    // answered before and due within 7 days, today's included
    int never[2] = {};      // never answered
    int right7[2] = {}, answers7[2] = {};    // answers of the last 7 days, today's included
    int right30[2] = {}, answers30[2] = {};  // and of the last 30
    int streak = 0;         // days in a row with answers, up to today (or yesterday)
    ReviewRead log = ReviewRead::missing;
};
// The schedule is the study's (read with its log); `study` names the log
// (empty: none).
void drillstats(const Schedule& s, const char* study, long day, DrillStats& out);

// The slot of the study's move from the position with this key and side
// to move, NODESLOTS when the study no longer holds the position.
int slotofposition(uint64_t key, bool white);

// The moves that lead to a slot's position, in SAN with move numbers
// ("1. e4 e5 2. Nf3"); "start" when there are none. Returns the length.
int leadingmoves(int slot, char* out, int capacity);
// A move from a position as SAN with its number ("2. Nf3", "2... Nc6").
int numberedsan(int slot, const Move& m, char* out, int capacity);
// The study's move at a slot, as numberedsan writes it.
int studymove(int slot, char* out, int capacity);

// The misses of a study's log on or after a day (hints too), each with the
// slot of the study's move (NODESLOTS: the position is no longer in the study).
using MissVisit = void (*)(const Review& r, int slot, void* context);
ReviewRead logmisses(const char* study, long since, MissVisit visit, void* context);

// One PGN game for a miss: the moves to the position and the study's move,
// the move played as a variation with a comment. The study's tables are
// used to build it and hold that game afterwards: the caller puts the study
// back before it asks for the next.
std::string misspgn(int slot, const Review& r, const char* event);

// A day as YYYY-MM-DD, and back (false when the text is no such date).
void daytext(long day, char* out, int capacity);
bool textday(const char* text, long& day);

}  // namespace lw
