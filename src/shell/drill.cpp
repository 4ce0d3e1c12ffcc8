#include "shell/drill.h"

#include "files/drillfile.h"
#include "files/drillkeep.h"
#include "files/drillplan.h"
#include "files/drillqueue.h"
#include "files/drillstudies.h"
#include "files/reviewlog.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/drillparts.h"
#include "shell/input.h"
#include "tree/drillwalk.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

// The questions answered and lines to drill: the sitting, from the user's
// side of the board, and what it missed.
void drilllines() {
    putbackheld();
    turnforside();
    sitting(today());
    keepschedule();
    closereviewlog();
    unmarkall();
    endofsitting();
}

// The questions, then the sitting when they name something to find.
void askanddrill() {
    if (!askside()) return;
    drillstudyof(-1);
    Choice choice = asklines();
    if (choice == Choice::lines) {
        if (!askdepth()) return;
        if (!anythingtofind()) choice = Choice::nothing;
    }
    if (choice == Choice::nothing) panelnotice("No moves to find", "for that side here");
    else if (choice == Choice::lines) drilllines();
}

}  // namespace

void drill() {
    keepboard();
    keepcolumn80();
    drilltrouble = drillnotice;
    mousecall(1);  // the pointer shows while the user drags
    sittingcount = 0;
    runsdone.clear();
    askanddrill();
    putbackheld();
    unmarkall();
    drillstudyof(-1);
    letgostudies();
    drillplan.wholefolder = false;
    restoreboard();
    blanksidepanel(24);
    restorecolumn80();
    mousecall(2);
}

void drillload() {
    forgetschedule();
    forgetdrillmarks();
    boardturned = false;
}

bool drillduelines(uint8_t* sides) {
    for (int line = 0; line < LINES; ++line) sides[line] = 0;
    loadstudyschedule();
    if (schedule.count == 0) return false;
    drillstudyof(-1);
    const long day = today();
    for (int line = 0; line < LINES; ++line) {
        if (drillwalk.firstof[line] == NOPREV) continue;
        // Every position the line's own moves start from, for the side to move there.
        bool drilled[2] = {false, false}, due[2] = {false, false};
        for (int i = drillwalk.lastof[line]; i >= 0 && nodes[i].line == line; i = drillwalk.prev[i]) {
            const int side = drillwalk.whitebefore[i] ? 0 : 1;
            const int at = findposition(schedule, drillwalk.keybefore[i]);
            if (at >= 0) drilled[side] = true;
            if (at < 0 || schedule.records[at].due <= day) due[side] = true;
            if (i == drillwalk.firstof[line]) break;
        }
        for (int side = 0; side < 2; ++side)
            if (drilled[side] && due[side]) sides[line] = static_cast<uint8_t>(sides[line] | (1 << side));
    }
    return true;
}

}  // namespace lw
