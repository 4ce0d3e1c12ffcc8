// What a drill goes through: the side the user plays, the lines chosen (by
// number, those through the position shown, every one, or every line of
// the folder's studies), how deep, and the runsleft of the sitting: each line
// (of a study) once, the one due first first.
#pragma once

#include <cstdint>

#include "tree/tree.h"

namespace lw {

struct DrillPlan {
    bool white = true;        // the user plays White
    int16_t runstart[LINES];  // first move of each chosen line's run, NOPREV when not chosen
    uint64_t herekey = 0;     // the position shown, for the lines from here
    bool fromhere = false;
    int depth = 0;            // only moves up to this move number are drilled; 0: every move
    bool practise = false;    // every run chosen, due or not
    bool wholefolder = false;
};
extern DrillPlan drillplan;

// What an answer at the second question names: every line, those through
// the position shown, one line, or the whole folder; nothing with a move to
// find, or no answer that names lines (the drill is not begun).
enum class Choice : uint8_t { lines, nothing, cancelled };
Choice chooselines(const char* text);
// The depth answered: a number of moves, or anything else for all of them.
void choosedepth(const char* text);

// The run of a chosen line of the study walked, cut to the depth; false
// when the line is not chosen or its start is not on its way back.
bool pathready(int line);

// The positions of a run the user answers; the earliest day one is due
// (never answered: due at once), whether all have been answered before.
struct RunDue {
    int answers = 0;
    long firstdue = 0;
    bool learnt = true;  // every one answered right the last time
};
void lookupdues();  // the due day of each walked move's position, before rundue
RunDue rundue(int line);

// The lines of a sitting, each (of a study) drilled once.
struct Run {
    int16_t study, line;
    long firstdue;
    bool learnt;
};
constexpr int RUNMAX = 256 * LINES;  // every line of the folder's studies
struct Runs {
    Run at[RUNMAX];
    int count = 0;
    bool empty() const { return count == 0; }
    void clear() { count = 0; }
    void add(const Run& r) {
        if (count < RUNMAX) at[count++] = r;
    }
    const Run* begin() const { return at; }
    const Run* end() const { return at + count; }
};
extern Runs runsleft;  // those left, after collectruns
extern Runs runsdone;  // those drilled in this sitting

// The runsleft left, the one due first first (the lower study and line on a
// tie); due or not when practising. Leaves the last study looked at walked.
void collectruns(long day);
// In a drill over the folder, the study walked has every line chosen.
void startsofstudy();
// Whether any chosen line has a move to find for the user's side.
bool anythingtofind();

// The tally of the folder's lines against a schedule read ahead
// (drillkeep.h), for both sides, every move deep: a drill over the folder
// whose schedule is that one, unchanged, takes it in place of looking up
// each position.
struct Schedule;
void prepartally(const Schedule& s);

}  // namespace lw
