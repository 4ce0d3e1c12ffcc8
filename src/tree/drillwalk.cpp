/*
 * Flattens a study's lines into per-slot tables and cuts single runs out of them. walktables must
 * come first: it chooses the tables, walks each line in use and links every walked move to the one
 * before it. buildpath then follows those links back from a line's end, and cuttodepth shortens
 * the run it left.
 */
#include "tree/drillwalk.h"

#include <cstring>

#include "rules/board.h"

namespace lw {

DrillWalk drillwalk{nodes, linebranch, {}, {}, {}, {}, {}, {}};
DrillRun drillrun;

namespace {

void walklines() {
    placesround();
    std::memset(drillwalk.walked, 0, sizeof drillwalk.walked);
    const NodeRecord* dn = drillwalk.nodes;
    for (int line = 0; line < LINES; ++line) {
        drillwalk.firstof[line] = drillwalk.lastof[line] = NOPREV;
        if (line > 0 && drillwalk.branches[line].inuse != -1) continue;
        for (int i = linefirstnode(dn, line); i >= 0 && i < ENDINDEX; i = dn[i].nextindex) {
            const NodeRecord& n = dn[i];
            // A slot already walked, one of another line or one with a square off the board ends
            // the line here, keeping the moves before it; the walked test also stops a circular
            // chain.
            if (drillwalk.walked[i] || n.line != line || !onboard(n.fromsquare) || !onboard(n.tosquare)) break;
            const Place& before = placefrom(i);
            drillwalk.keybefore[i] = before.key;
            drillwalk.whitebefore[i] = before.chess.white;
            drillwalk.walked[i] = true;
            if (drillwalk.firstof[line] == NOPREV) drillwalk.firstof[line] = static_cast<int16_t>(i);
            drillwalk.lastof[line] = static_cast<int16_t>(i);
        }
    }
    // A line's first move goes on from the move it branches from, when that is one of the lines walked.
    for (int i = 0; i < ENDINDEX; ++i) {
        // Done in a second pass, when the walked marks of all lines are final.
        const int prev = drillwalk.walked[i] ? placebefore(i) : NOPREV;
        drillwalk.prev[i] = static_cast<int16_t>(prev >= 0 && drillwalk.walked[prev] ? prev : NOPREV);
    }
}

}  // namespace

// The table pointers are kept, and movenumber reads through them later, so the tables given must
// outlive their use here.
void walktables(const StudyTables* t) {
    placesover(t);
    drillwalk.nodes = t != nullptr ? t->nodes : nodes;
    drillwalk.branches = t != nullptr ? t->linebranch : linebranch;
    walklines();
}

const Chess& positionbefore(int slot) { return placefrom(slot).chess; }
const Chess& positionafter(int slot) { return placeof(slot).chess; }
// Half-moves 1 and 2 give move 1, 3 and 4 give move 2.
int movenumber(int slot) { return (drillwalk.nodes[slot].number + 1) / 2; }

// On false the run is left empty. By position, the match nearest the line's end wins.
bool buildpath(int line, int start, uint64_t here, bool byposition) {
    drillrun.len = 0;
    if (drillwalk.lastof[line] == NOPREV) return false;
    int16_t back[ENDINDEX];
    int n = 0;
    for (int i = drillwalk.lastof[line]; i >= 0 && n < ENDINDEX; i = drillwalk.prev[i]) {
        back[n++] = static_cast<int16_t>(i);
        if (byposition ? drillwalk.keybefore[i] == here : i == start) break;
        if (drillwalk.prev[i] < 0) return false;  // the start is not on the way back
    }
    // Collected from the end backwards, so slots 9, 7, 4 become 4, 7, 9.
    for (int k = 0; k < n; ++k) drillrun.at[k] = back[n - 1 - k];
    drillrun.len = n;
    return true;
}

void cuttodepth(int depth) {
    if (depth <= 0) return;
    int k = 0;
    while (k < drillrun.len && movenumber(drillrun.at[k]) <= depth) ++k;
    drillrun.len = k;
}

}  // namespace lw
