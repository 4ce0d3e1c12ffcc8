// The drill's own screens in the panel: the misses of a sitting (page by
// page, or printed), the statistics, and "Nothing due today".
#include <cstdio>
#include <string>

#include "files/drillfile.h"
#include "files/drillplan.h"
#include "files/drillqueue.h"
#include "files/drillreport.h"
#include "files/drillstudies.h"
#include "files/listing.h"
#include "platform/clock.h"
#include "rules/san.h"
#include "shell/drillparts.h"

namespace lw {

namespace {

// "played: Nc3", or a hint.
void playedtext(const SittingMiss& m, char* out, size_t capacity) {
    if (m.review.grade == 'H') {
        std::snprintf(out, capacity, "a hint");
        return;
    }
    numberedsan(m.slot, Move{m.review.from, m.review.to, 0}, out, static_cast<int>(capacity));
}

// The rows of one miss of the sitting: the moves to the position (the last
// of them, after "...", where they do not all fit: those lead to it), the
// study's move, what was played.
int missrows(const SittingMiss& m, char rows[][DRILLWIDTH + 1], int max) {
    drillstudyof(m.study);
    char moves[1200], text[64], move[SANSIZE + 12];
    leadingmoves(m.slot, moves, sizeof moves);
    static char all[sizeof moves / 2][DRILLWIDTH + 1];
    const int rowsof = wrap(moves, all, static_cast<int>(sizeof moves / 2));
    int n = 0;
    const int fit = max - 2;
    if (rowsof > fit) std::snprintf(rows[n++], DRILLWIDTH + 1, "...");
    for (int r = rowsof > fit ? rowsof - (fit - 1) : 0; r < rowsof; ++r) std::snprintf(rows[n++], DRILLWIDTH + 1, "%s", all[r]);
    studymove(m.slot, move, sizeof move);
    std::snprintf(text, sizeof text, "study: %s", move);
    if (n < max) std::snprintf(rows[n++], DRILLWIDTH + 1, "%.19s", text);
    playedtext(m, move, sizeof move);
    std::snprintf(text, sizeof text, "played: %s", move);
    if (n < max) std::snprintf(rows[n++], DRILLWIDTH + 1, "%.19s", text);
    return n;
}

// The misses of the sitting, page by page (rows 1 to 21), until Q or the last.
void showmisses() {
    const int shown = sittingshown();
    int row = 1;
    blankpanel();
    for (int i = 0; i < shown; ++i) {
        char rows[24][DRILLWIDTH + 1];
        const int n = missrows(sittingmisses[i], rows, 20);
        if (row + n > 22) {
            if (upper(closingkey("Any key: more", "Q  ends the list")) == 'Q') return;
            blankpanel();
            row = 1;
        }
        for (int r = 0; r < n; ++r) panelrow(row++, rows[r]);
        ++row;
    }
    if (sittingcount > shown) {
        char text[32];
        std::snprintf(text, sizeof text, "and %d more", sittingcount - shown);
        panelrow(row < 22 ? row : 22, text);
    }
    closingkey("Press Any Key To", "Go On");
}

// The misses as the listing prints them: one row each part.
void printmisses() {
    std::string text = "Drill misses\n";
    for (int i = 0; i < sittingshown(); ++i) {
        const SittingMiss& m = sittingmisses[i];
        drillstudyof(m.study);
        char moves[1200], move[SANSIZE + 12], row[1300];
        leadingmoves(m.slot, moves, sizeof moves);
        text += std::string(moves) + "\n";
        studymove(m.slot, move, sizeof move);
        std::snprintf(row, sizeof row, "  study: %s", move);
        text += row;
        playedtext(m, move, sizeof move);
        text += std::string("   played: ") + move + "\n";
    }
    printrows(text.c_str());
}

// A share of right answers, "-" for none.
void percent(int right, int all, char* out) {
    if (all == 0) std::snprintf(out, 8, "-");
    else std::snprintf(out, 8, "%d%%", (right * 100 + all / 2) / all);
}

void sharerow(int row, const char* label, const int* right, const int* all) {
    char w[8], b[8], text[40];
    percent(right[0], all[0], w);
    percent(right[1], all[1], b);
    std::snprintf(text, sizeof text, "%-9s%5s%5s", label, w, b);
    panelrow(row, text);
}

}  // namespace

// The statistics of the study in memory (or, over the folder, of the
// study drilled last), until a key.
void showstats() {
    DrillStats st;
    drillstats(schedule, drilledname, today(), st);
    blankpanel();
    panelrow(1, "Drill statistics");
    panelrow(3, "             W    B");
    struct Row {
        const char* label;
        const int* values;
    };
    const Row rows[] = {{"positions", st.positions}, {"learnt", st.learnt}, {"due today", st.duetoday},
                        {"this week", st.dueweek},    {"never", st.never}};
    char text[40];
    int at = 4;
    for (const Row& r : rows) {
        std::snprintf(text, sizeof text, "%-9s%5d%5d", r.label, r.values[0], r.values[1]);
        panelrow(at++, text);
    }
    panelrow(10, "right answers:");
    sharerow(11, "7 days", st.right7, st.answers7);
    sharerow(12, "30 days", st.right30, st.answers30);
    std::snprintf(text, sizeof text, "streak: %d day%s", st.streak, st.streak == 1 ? "" : "s");
    panelrow(14, text);
    closingkey("Press Any Key To", "Go On");
}

// At the end of a drill with misses: the list, printed, or the statistics.
void endofsitting() {
    for (;;) {
        if (sittingcount == 0) return;
        blankpanel();
        char text[32];
        std::snprintf(text, sizeof text, "Misses: %d", sittingcount);
        panelrow(2, text);
        panelrow(4, "M  show them");
        panelrow(5, "D  print them");
        panelrow(6, "S  statistics");
        const char c = upper(closingkey("Any other key", "ends the drill"));
        if (c == 'M') showmisses();
        else if (c == 'D') printmisses();
        else if (c == 'S') showstats();
        else return;
    }
}

namespace {

// Every chosen line, those drilled in this sitting too: how many are
// learnt, and the day the next is due (-1 for none).
int learntlines(long day, long& next) {
    const int drilled = runsdone.count;
    runsdone.clear();  // the table keeps them: they are counted back
    drillplan.practise = true;
    collectruns(day);
    drillplan.practise = false;
    runsdone.count = drilled;
    int learnt = 0;
    next = -1;
    for (const Run& r : runsleft) {
        if (r.learnt) ++learnt;
        if (next < 0 || r.firstdue < next) next = r.firstdue;
    }
    return learnt;
}

}  // namespace

// "Nothing due today": how many chosen lines are learnt, when the next is
// due; A drills them all, S shows the statistics. True after A.
bool nothingdue(long day) {
    for (;;) {
        long next = -1;
        const int learnt = learntlines(day, next);
        blankpanel();
        panelrow(5, "Nothing due today:");
        char text[48];
        std::snprintf(text, sizeof text, "%d line%s learnt,", learnt, learnt == 1 ? "" : "s");
        panelrow(6, text);
        const long in = next - day;
        std::snprintf(text, sizeof text, "next due in %ld day%s", in, in == 1 ? "" : "s");
        if (next > day) panelrow(7, text);
        panelrow(9, "A  all of them now");
        panelrow(10, "S  statistics");
        const char c = upper(closingkey("Press Any Key To", "End The Drill"));
        if (c == 'A') return true;
        if (c != 'S') return false;
        showstats();
    }
}

}  // namespace lw
