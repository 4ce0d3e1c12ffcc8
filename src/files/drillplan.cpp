#include "files/drillplan.h"

#include <algorithm>
#include <cstring>

#include "files/drillfile.h"
#include "files/drillkeep.h"
#include "files/drillstudies.h"
#include "files/repertoire.h"
#include "platform/text.h"
#include "tree/drillwalk.h"
#include "tree/places.h"

namespace lw {

static_assert(RUNMAX == FOLDERMAX * LINES, "a run for every line of the folder's studies");

DrillPlan drillplan;
Runs runsleft;
Runs runsdone;

namespace {

// The day each move's position is due, -1 when never answered: looked up
// once for all moves, not once per line a move lies on.
int32_t slotdue[NODESLOTS];
uint8_t slotbox[NODESLOTS];

bool drilledalready(int study, int line) {
    for (const Run& r : runsdone)
        if (r.study == study && r.line == line) return true;
    return false;
}

// The runsleft of the study walked (and its lines chosen) not drilled yet, with their dues.
void addruns(int study, long day) {
    lookupdues();
    for (int line = 0; line < LINES; ++line) {
        if (drilledalready(study, line)) continue;
        const RunDue r = rundue(line);
        if (r.answers == 0) continue;
        if (!drillplan.practise && r.firstdue > day) continue;
        runsleft.add(Run{static_cast<int16_t>(study), static_cast<int16_t>(line), r.firstdue, r.learnt});
    }
}

// Every line through the position shown, from there on.
void choosehere() {
    if (nodenum == 0)
        drillplan.herekey = placeof(ROOTPLACE).key;
    else if (curindex >= 0 && curindex < ENDINDEX && drillwalk.walked[curindex])
        drillplan.herekey = placeof(curindex).key;
    else
        drillplan.herekey = linestartplace(linenum).key;
    drillplan.fromhere = true;
    for (int line = 0; line < LINES; ++line)
        if (drillwalk.lastof[line] != NOPREV && buildpath(line, NOPREV, drillplan.herekey, true)) drillplan.runstart[line] = drillrun.at[0];
}

// Over the folder, from the index's places without walking each study:
// per study and line, the positions the user answers there (the line's own
// moves for the user's side up to the depth), the day the first is due and
// whether all are learnt.
struct LineDue {
    int16_t answers;
    int32_t firstdue;
    bool learnt;
};
LineDue linedues[FOLDERMAX][LINES];
bool drilledthen[FOLDERMAX][LINES];
LineDue prepared[2][FOLDERMAX][LINES];  // for White, for Black
uint32_t preparedfor = 0;               // the index's changes then
bool preparedmade = false;

// Whether a place holds a position the user answers: the user's side, in a
// study drilled, up to the depth; its study's place in the drill, or -1.
int answeredat(const RepertoirePlace& p) {
    if (p.line < 0 || p.line >= LINES) return -1;
    if (drillplan.depth > 0 && (p.number + 1) / 2 > drillplan.depth) return -1;
    return drillstudyat(p.study);
}

// The places in the order they lie in memory, one schedule look-up each.
void tallyinto(const Schedule& from, bool white, LineDue (*out)[LINES]) {
    std::memset(out, 0, sizeof(LineDue) * FOLDERMAX * LINES);
    const RepertoirePlace* all = nullptr;
    const int n = repertoireplaces(all);
    const bool none = from.count == 0;
    for (int i = 0; i < n; ++i) {
        const RepertoirePlace& p = all[i];
        if (p.white != white) continue;
        const int s = answeredat(p);
        if (s < 0) continue;
        const int at = none ? -1 : findposition(from, p.fromkey);
        const int32_t due = at < 0 ? -1 : from.records[at].due;
        const uint8_t box = at < 0 ? 0 : from.records[at].box;
        LineDue& d = out[s][p.line];
        if (d.answers == 0) d.learnt = true;
        if (due < 0 || box == 0) d.learnt = false;
        if (d.answers == 0 || due < d.firstdue) d.firstdue = due;
        ++d.answers;
    }
}

void tallyplaces() {
    if (preparedmade && preparedfor == repertoirechanges() && scheduleasprepared() && drillplan.depth == 0)
        std::memcpy(linedues, prepared[drillplan.white ? 0 : 1], sizeof linedues);
    else
        tallyinto(schedule, drillplan.white, linedues);
}

// Whether a line of the folder not drilled yet in the sitting has a position to answer.
bool anyfolderrun() {
    const RepertoirePlace* all = nullptr;
    const int n = repertoireplaces(all);
    for (int i = 0; i < n; ++i) {
        const int s = all[i].white == drillplan.white ? answeredat(all[i]) : -1;
        if (s >= 0 && !drilledalready(s, all[i].line)) return true;
    }
    return false;
}

void addfolderruns(long day) {
    tallyplaces();
    std::memset(drilledthen, 0, sizeof drilledthen);
    for (const Run& r : runsdone)
        if (r.study >= 0) drilledthen[r.study][r.line] = true;
    for (int s = 0; s < drillstudycount(); ++s)
        for (int line = 0; line < LINES; ++line) {
            const LineDue& d = linedues[s][line];
            if (d.answers == 0 || drilledthen[s][line]) continue;
            if (!drillplan.practise && d.firstdue > day) continue;
            runsleft.add(Run{static_cast<int16_t>(s), static_cast<int16_t>(line), d.firstdue, d.learnt});
        }
}

}  // namespace

Choice chooselines(const char* text) {
    for (int16_t& s : drillplan.runstart) s = NOPREV;
    drillplan.fromhere = false;
    drillplan.practise = true;
    drillplan.wholefolder = false;
    const char first = text[0];
    if (first == 0) {
        drillplan.practise = false;
        startsofstudy();
    } else if (first == 'r' || first == 'R') {
        drillplan.practise = false;
        drillplan.wholefolder = true;
        if (!readrepertoire()) return Choice::nothing;
    } else if (first == 'h' || first == 'H') {
        choosehere();
    } else {
        const char* p = text;
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') return Choice::cancelled;
        const long line = roundeven(numericvalue(p));
        if (line < 0 || line >= LINES) return Choice::nothing;
        drillplan.runstart[line] = drillwalk.firstof[line];
    }
    return Choice::lines;
}

void choosedepth(const char* text) {
    const char* p = text;
    while (*p == ' ') ++p;
    const long n = *p >= '0' && *p <= '9' ? roundeven(numericvalue(p)) : 0;
    drillplan.depth = n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

bool pathready(int line) {
    if (drillplan.runstart[line] == NOPREV) return false;
    const bool ok = drillplan.fromhere ? buildpath(line, NOPREV, drillplan.herekey, true)
                                  : buildpath(line, drillplan.runstart[line], 0, false);
    if (ok) cuttodepth(drillplan.depth);
    return ok;
}

void lookupdues() {
    for (int i = 0; i < ENDINDEX; ++i) {
        if (!drillwalk.walked[i]) continue;
        const int at = findposition(schedule, drillwalk.keybefore[i]);
        slotdue[i] = at < 0 ? -1 : schedule.records[at].due;
        slotbox[i] = at < 0 ? 0 : schedule.records[at].box;
    }
}

RunDue rundue(int line) {
    RunDue r;
    if (!pathready(line)) return r;
    for (int k = 0; k < drillrun.len; ++k) {
        const int i = drillrun.at[k];
        if (drillwalk.whitebefore[i] != drillplan.white) continue;
        const long due = slotdue[i];
        if (due < 0 || slotbox[i] == 0) r.learnt = false;
        if (r.answers == 0 || due < r.firstdue) r.firstdue = due;
        ++r.answers;
    }
    return r;
}

void startsofstudy() {
    for (int line = 0; line < LINES; ++line) drillplan.runstart[line] = drillwalk.firstof[line];
}

void collectruns(long day) {
    runsleft.clear();
    if (!drillplan.wholefolder) {
        if (drilledstudy != -1) drillstudyof(-1);
        addruns(-1, day);
    } else {
        addfolderruns(day);
    }
    std::sort(runsleft.at, runsleft.at + runsleft.count, [](const Run& a, const Run& b) {
        if (a.firstdue != b.firstdue) return a.firstdue < b.firstdue;
        return a.study != b.study ? a.study < b.study : a.line < b.line;
    });
}

void prepartally(const Schedule& s) {
    const int depth = drillplan.depth;
    drillplan.depth = 0;
    tallyinto(s, true, prepared[0]);
    tallyinto(s, false, prepared[1]);
    drillplan.depth = depth;
    preparedfor = repertoirechanges();
    preparedmade = true;
}

bool anythingtofind() {
    if (!drillplan.wholefolder) {
        lookupdues();
        for (int line = 0; line < LINES; ++line)
            if (drillplan.runstart[line] != NOPREV && rundue(line).answers > 0) return true;
        return false;
    }
    return anyfolderrun();
}

}  // namespace lw
