#include "files/drillplan.h"

#include <algorithm>

#include "files/drillfile.h"
#include "files/drillstudies.h"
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
        for (int s = 0; s < drillstudycount(); ++s) {
            drillstudyof(s);
            startsofstudy();
            addruns(s, day);
        }
    }
    std::sort(runsleft.at, runsleft.at + runsleft.count, [](const Run& a, const Run& b) {
        if (a.firstdue != b.firstdue) return a.firstdue < b.firstdue;
        return a.study != b.study ? a.study < b.study : a.line < b.line;
    });
}

bool anythingtofind() {
    if (!drillplan.wholefolder) {
        lookupdues();
        for (int line = 0; line < LINES; ++line)
            if (drillplan.runstart[line] != NOPREV && rundue(line).answers > 0) return true;
        return false;
    }
    const bool keep = drillplan.practise;
    drillplan.practise = true;
    collectruns(0);
    drillplan.practise = keep;
    return !runsleft.empty();
}

}  // namespace lw
