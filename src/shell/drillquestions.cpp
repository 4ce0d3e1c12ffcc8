// The questions at a drill's start: the side, the lines, how deep.
#include "files/drillkeep.h"
#include "files/drillplan.h"
#include "files/drillstudies.h"
#include "platform/display.h"
#include "platform/input.h"
#include "shell/drillparts.h"

namespace lw {

// W or B; false for Q or Esc. S shows the statistics first.
bool askside() {
    for (;;) {
        blankpanel();
        panelrow(2, "White or Black");
        panelrow(3, "(W/B)");
        panelrow(22, "S  statistics");
        locate(3, 68);
        for (;;) {
            const char c = upper(waitkey());
            if (c == 'W' || c == 'B') {
                drillplan.white = c == 'W';
                panelrow(22, "");
                return true;
            }
            if (c == 'Q' || c == 27) return false;
            if (c == 'S') break;
        }
        loadstudyschedule();
        drillstudyof(-1);
        showstats();
    }
}

namespace {

// A short answer typed after "? " on the panel's row; false for Esc.
bool readanswer(int row, char* text, int capacity) {
    locate(row, 62);
    writetext("? ");
    bool escaped = false;
    readline(text, capacity, escaped);
    return !escaped;
}

}  // namespace

Choice asklines() {
    panelrow(5, "Line number,");
    panelrow(6, "Enter for all,");
    panelrow(7, "H for here,");
    panelrow(8, "R the repertoire");
    char text[8];
    return readanswer(9, text, sizeof text) ? chooselines(text) : Choice::cancelled;
}

// The depth: only the first N moves of each line (Enter: all of them);
// false for Esc, which leaves the drill.
bool askdepth() {
    panelrow(11, "Moves deep,");
    panelrow(12, "Enter for all");
    char text[8];
    if (!readanswer(13, text, sizeof text)) return false;
    choosedepth(text);
    return true;
}

}  // namespace lw
