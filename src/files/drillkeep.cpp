#include "files/drillkeep.h"

#include <algorithm>
#include <cstdio>

#include "files/drillfile.h"
#include "files/drillplan.h"
#include "files/drillstudies.h"
#include "files/repertoire.h"
#include "files/reviewlog.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

DrillTrouble drilltrouble = nullptr;

namespace {

char scheduledfor[GAMENAMESIZE] = "";
bool schedulekept = false;   // the schedule in memory is the study's
bool schedulewritable = true;
bool fullsaid = false;       // the panel has said that the schedule is full
bool unwritten = false;      // the schedule has answers its file does not hold yet
bool logwritable = true;     // the review log takes the answers
bool answeredsince = false;  // answers the schedule file does not hold yet
// In a drill over the folder: the positions whose records changed since the
// schedule files were last written. Every
// study holding one has its file written, whichever study it was met in.
constexpr int CHANGEDMAX = 4096;
uint64_t changedkeys[CHANGEDMAX];
int changedcount = 0;
bool changedpast = false;  // more than the table holds: every study is written

void changedkey(uint64_t key) {
    if (changedcount < CHANGEDMAX) changedkeys[changedcount++] = key;
    else changedpast = true;
}

void trouble(const char* first, const char* second) {
    if (drilltrouble != nullptr) drilltrouble(first, second);
}

// A damaged review log is set aside as a damaged schedule file is.
void checklog(const char* study, ReviewRead log) {
    if (log != ReviewRead::damaged) return;
    const bool aside = setasidereviews(study);
    panelnotice("Review log damaged", aside ? "kept as REVIEW.BAD" : "and not set aside");
}

// The day a record was last changed: its due day less its box's interval.
long changedon(const DrillRecord& r) { return r.due - drillintervals[r.box]; }

// The schedule file of a study written again, with its answers.
void keepstudyschedule(const char* study, const Schedule& s) {
    if (study[0] == 0 || !schedulewritable) return;
    if (!writeschedule(study, s)) {
        schedulewritable = false;
        trouble("Schedule not kept:", "cannot write file");
    }
}

// The folder's record of a position put in a study's own schedule.
void putrecord(Schedule& own, uint64_t key) {
    const int at = findposition(schedule, key);
    if (at >= 0) setposition(own, key, schedule.records[at].box, schedule.records[at].due);
}

// The studies of the drill holding a position changed since (every one
// when the table ran over).
bool keepstudy[FOLDERMAX];

// Whether a study of the drill holds a position, with a move from it.
bool holds(int study, uint64_t key) {
    const RepertoirePlace* const* from = nullptr;
    const int n = repertoirefrom(key, from);
    for (int i = 0; i < n; ++i)
        if (drillstudyat(from[i]->study) == study) return true;
    return false;
}

void markkept() {
    std::fill(keepstudy, keepstudy + FOLDERMAX, changedpast);
    for (int k = 0; k < changedcount; ++k) {
        const RepertoirePlace* const* from = nullptr;
        const int n = repertoirefrom(changedkeys[k], from);
        for (int i = 0; i < n; ++i)
            if (const int s = drillstudyat(from[i]->study); s >= 0) keepstudy[s] = true;
    }
}

// One of the folder's holding a position changed since: its own file with
// the folder's records of those positions put in (of all its positions when
// the table ran over).
void keepfolderstudy(int study) {
    static Schedule own;
    const char* name = drillstudyname(study);
    if (readschedule(name, own) != ScheduleRead::read) clearschedule(own);
    if (changedpast) {
        const RepertoirePlace* const* all = nullptr;
        const int n = repertoireallfrom(all);
        for (int i = 0; i < n; ++i)
            if (drillstudyat(all[i]->study) == study) putrecord(own, all[i]->fromkey);
    } else {
        for (int k = 0; k < changedcount; ++k)
            if (holds(study, changedkeys[k])) putrecord(own, changedkeys[k]);
    }
    keepstudyschedule(name, own);
}

}  // namespace

void loadstudyschedule() {
    schedulewritable = logwritable = true;
    if (gamename[0] == 0) {
        // An unnamed study keeps its schedule while the program runsleft.
        if (!schedulekept || scheduledfor[0] != 0) clearschedule(schedule);
        scheduledfor[0] = 0;
        schedulekept = true;
        return;
    }
    ReviewRead log = ReviewRead::missing;
    const ScheduleRead r = readschedule(gamename, schedule, &log);
    switch (r) {
    case ScheduleRead::read: break;
    case ScheduleRead::missing:
        // What was drilled before the study had a name goes with it.
        if (!(schedulekept && scheduledfor[0] == 0)) clearschedule(schedule);
        unwritten = schedule.count > 0;
        break;
    case ScheduleRead::damaged:
        clearschedule(schedule);
        schedulewritable = setasideschedule(gamename);
        panelnotice("Drill file damaged", schedulewritable ? "kept as DRILL.BAD" : "and not set aside");
        break;
    case ScheduleRead::unreadable:
        clearschedule(schedule);
        schedulewritable = false;  // never written over a file that could not be read
        break;
    }
    checklog(gamename, log);
    std::snprintf(scheduledfor, sizeof scheduledfor, "%s", gamename);
    schedulekept = true;
}

void loadfolderschedule() {
    static Schedule one;
    clearschedule(schedule);
    schedulewritable = logwritable = true;
    changedcount = 0;
    changedpast = false;
    for (int s = 0; s < drillstudycount(); ++s) {
        if (!drillstudynotes(s)) continue;  // never drilled: no schedule to read
        const char* name = drillstudyname(s);
        ReviewRead log = ReviewRead::missing;
        const ScheduleRead read = readschedule(name, one, &log);
        checklog(name, log);
        if (read != ScheduleRead::read) continue;
        for (int i = 0; i < one.count; ++i) {
            const DrillRecord& r = one.records[i];
            const int at = findposition(schedule, r.key);
            const DrillRecord* kept = at >= 0 ? &schedule.records[at] : nullptr;
            if (kept == nullptr || changedon(r) > changedon(*kept) ||
                (changedon(r) == changedon(*kept) && r.box < kept->box))
                setposition(schedule, r.key, r.box, r.due);
        }
    }
    scheduledfor[0] = 0;
    schedulekept = false;  // the study in memory reads its own again
}

void beginkeeping() {
    if (unwritten) keepschedule();
    fullsaid = false;
}

void keepschedule() {
    if (!answeredsince && !unwritten) return;
    unwritten = answeredsince = false;
    if (!drillplan.wholefolder) {
        keepstudyschedule(gamename, schedule);
        return;
    }
    markkept();
    for (int s = 0; s < drillstudycount(); ++s)
        if (keepstudy[s]) keepfolderstudy(s);
    changedcount = 0;
    changedpast = false;
}

void forgetschedule() {
    clearschedule(schedule);
    scheduledfor[0] = 0;
    schedulekept = false;
    schedulewritable = true;
    closereviewlog();
}

void grade(uint64_t key, char mark, bool grading, long day, int from, int to, char promo) {
    Review r;
    r.day = static_cast<int32_t>(day);
    r.key = key;
    r.white = drillplan.white;
    r.grade = mark;
    r.from = static_cast<uint8_t>(from);
    r.to = static_cast<uint8_t>(to);
    r.promo = promo;
    const int before = findposition(schedule, key);
    r.boxbefore = before < 0 ? NEVERBOXED : schedule.records[before].box;
    if (grading) {
        switch (answerposition(schedule, key, mark == 'R', day)) {
        case Answered::changed: r.changed = true; break;
        case Answered::unchanged: break;
        case Answered::full:
            if (!fullsaid) trouble("Schedule full:", "answers not kept");
            fullsaid = true;
            break;
        }
    }
    answeredsince = answeredsince || r.changed;
    if (r.changed && drillplan.wholefolder) changedkey(key);
    const int after = findposition(schedule, key);
    r.boxafter = after < 0 ? 0 : schedule.records[after].box;
    r.due = after < 0 ? 0 : schedule.records[after].due;
    if (drilledname[0] == 0) return;
    if (logwritable && appendreview(drilledname, r)) return;
    if (logwritable) trouble("Review log not", "kept: cannot write");
    logwritable = false;
    if (r.changed) keepschedule();  // without the log, the schedule file takes each answer
}

}  // namespace lw
