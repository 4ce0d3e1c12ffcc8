#include "files/drillkeep.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/drillfile.h"
#include "files/drillplan.h"
#include "files/drillstudies.h"
#include "files/repertoire.h"
#include "files/reviewlog.h"
#include "platform/files.h"
#include "platform/platform.h"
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

// A study's schedule put into the folder's: a position held by several
// studies takes the record changed last (on one day the lower box).
void mergeschedule(Schedule& into, const Schedule& one) {
    for (int i = 0; i < one.count; ++i) {
        const DrillRecord& r = one.records[i];
        const int at = findposition(into, r.key);
        const DrillRecord* kept = at >= 0 ? &into.records[at] : nullptr;
        if (kept == nullptr || changedon(r) > changedon(*kept) ||
            (changedon(r) == changedon(*kept) && r.box < kept->box))
            setposition(into, r.key, r.box, r.due);
    }
}

// ---------------------------------------------------------------- read ahead
// The stamps of a note folder's schedule file and log, as they were when
// read ahead; `sound` when each name was there at most once, in any letter case.
struct NoteStamps {
    FileStamp drill, log;
    char drillname[16] = "", logname[16] = "";
    int drills = 0, logs = 0;
    bool sound() const { return drills <= 1 && logs <= 1; }
    bool recent() const { return drill.recent || log.recent; }
    bool operator==(const NoteStamps& o) const {
        return drill == o.drill && log == o.log && drills == o.drills && logs == o.logs;
    }
};

bool notestamps(const char* folder, NoteStamps& out) {
    out = NoteStamps{};
    return hostfolderfiles(
               folder,
               [](const char* name, const FileStamp& stamp, void* context) {
                   NoteStamps& n = *static_cast<NoteStamps*>(context);
                   if (strcasecmp(name, "DRILL.DAT") == 0) {
                       n.drill = stamp, ++n.drills;
                       std::snprintf(n.drillname, sizeof n.drillname, "%s", name);
                   }
                   if (strcasecmp(name, "REVIEW.LOG") == 0) {
                       n.log = stamp, ++n.logs;
                       std::snprintf(n.logname, sizeof n.logname, "%s", name);
                   }
               },
               &out) &&
           out.sound();
}

enum class Ahead : uint8_t { waiting, reading, ready, givenup };
Ahead ahead = Ahead::waiting;
Schedule prepared;
int preparedcount = 0, preparednext = 0;
uint32_t preparedfor = 0;  // the index's changes when the studies were listed
double retryat = -1;       // a file was recent: read again from then on
char preparedname[FOLDERMAX][GAMENAMESIZE];
bool preparednotes[FOLDERMAX];
NoteStamps preparedstamps[FOLDERMAX];
bool asprepared = false;
bool inschedule = false;  // the schedule table holds the merge, nothing having needed it since

// The folder's studies as a drill over it lists them, their note folders.
void listahead() {
    liststudies();
    preparedcount = drillstudycount();
    preparedfor = repertoirechanges();
    for (int i = 0; i < preparedcount; ++i) {
        std::snprintf(preparedname[i], sizeof preparedname[i], "%s", drillstudyname(i));
        preparednotes[i] = drillstudynotes(i);
    }
    clearschedule(prepared);
    preparednext = 0;
}

// One study's schedule read ahead and merged; false when it did not read
// whole (the drill's start reads it then, and says what is wrong).
bool readahead(int study) {
    if (!preparednotes[study]) return true;
    static Schedule one;
    // The list stays as listahead made it unless a drill came between.
    if (drillstudycount() != preparedcount || std::strcmp(drillstudyname(study), preparedname[study]) != 0)
        return false;
    NoteStamps& stamps = preparedstamps[study];
    const char* folder = drillnotesfolder(study);
    if (!notestamps(folder, stamps)) return false;
    // Read only what reads without a word: a file the error handler would
    // be asked about is left to the drill's start.
    for (const char* file : {stamps.drillname, stamps.logname}) {
        char path[FOLDERPATHMAX + 48];
        std::snprintf(path, sizeof path, "%s/%s", folder, file);
        uint8_t byte;
        if (file[0] != 0 && readquietly(path, &byte, 0) < 0) return false;
    }
    ReviewRead log = ReviewRead::missing;
    const ScheduleRead read = readschedule(preparedname[study], one, &log);
    if (read == ScheduleRead::missing) return true;
    if (read != ScheduleRead::read || (log != ReviewRead::read && log != ReviewRead::missing)) return false;
    mergeschedule(prepared, one);
    return true;
}

// Whether the merge read ahead is the folder's as it is now.
bool preparedfits() {
    if (ahead != Ahead::ready || preparedfor != repertoirechanges() || drillstudycount() != preparedcount)
        return false;
    for (int i = 0; i < preparedcount; ++i) {
        if (std::strcmp(preparedname[i], drillstudyname(i)) != 0 || preparednotes[i] != drillstudynotes(i))
            return false;
        NoteStamps now;
        if (preparednotes[i] && (!notestamps(drillnotesfolder(i), now) || !(now == preparedstamps[i]))) return false;
    }
    return true;
}

void copyschedule(Schedule& to, const Schedule& from) {
    if (from.count < DRILLMAX / 8) {  // a few records: cheaper put in than the whole table copied
        clearschedule(to);
        for (int i = 0; i < from.count; ++i) setposition(to, from.records[i].key, from.records[i].box, from.records[i].due);
        return;
    }
    std::memcpy(to.records, from.records, sizeof(DrillRecord) * size_t(from.count));
    std::memcpy(to.index, from.index, sizeof to.index);
    to.count = from.count;
}

}  // namespace

double drillahead(double now) {
    // The index changed (or was let go) since the studies were listed: listed again.
    if ((ahead == Ahead::ready || ahead == Ahead::reading) && preparedfor != repertoirechanges())
        ahead = Ahead::waiting;
    switch (ahead) {
    case Ahead::ready:
    case Ahead::givenup: return -1;
    case Ahead::waiting:
        if (retryat >= 0 && now < retryat) return retryat - now;
        retryat = -1;
        listahead();
        ahead = Ahead::reading;
        return 0;
    case Ahead::reading: break;
    }
    for (int n = 0; n < 8 && preparednext < preparedcount; ++n, ++preparednext) {
        if (readahead(preparednext)) continue;
        ahead = Ahead::givenup;
        return -1;
    }
    if (preparednext < preparedcount) return 0;
    for (int i = 0; i < preparedcount; ++i) {
        if (!preparednotes[i] || !preparedstamps[i].recent()) continue;
        // Stamps of a file written within the last moments are no proof that it
        // has not changed since: all again once they have settled.
        ahead = Ahead::waiting;
        retryat = now + 2.5;
        return 2.5;
    }
    prepartally(prepared);
    ahead = Ahead::ready;
    // The schedule table holds no study's now: the merge goes there too, so
    // that the drill's start finds it in place.
    if (!schedulekept) {
        copyschedule(schedule, prepared);
        inschedule = true;
    }
    return -1;
}

void drillaheadagain() {
    ahead = Ahead::waiting;
    retryat = -1;
}

bool scheduleasprepared() { return asprepared; }

void loadstudyschedule() {
    asprepared = inschedule = false;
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
    schedulewritable = logwritable = true;
    changedcount = 0;
    changedpast = false;
    scheduledfor[0] = 0;
    schedulekept = false;  // the study in memory reads its own again
    asprepared = preparedfits();
    if (asprepared) {
        if (!inschedule) copyschedule(schedule, prepared);
        inschedule = false;
        return;
    }
    inschedule = false;
    clearschedule(schedule);
    for (int s = 0; s < drillstudycount(); ++s) {
        if (!drillstudynotes(s)) continue;  // never drilled: no schedule to read
        const char* name = drillstudyname(s);
        ReviewRead log = ReviewRead::missing;
        const ScheduleRead read = readschedule(name, one, &log);
        checklog(name, log);
        if (read == ScheduleRead::read) mergeschedule(schedule, one);
    }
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
    asprepared = inschedule = false;
    clearschedule(schedule);
    scheduledfor[0] = 0;
    schedulekept = false;
    schedulewritable = true;
    closereviewlog();
}

void grade(uint64_t key, char mark, bool grading, long day, int from, int to, char promo) {
    asprepared = inschedule = false;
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
