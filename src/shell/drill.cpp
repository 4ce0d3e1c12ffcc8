#include "shell/drill.h"

#include <cstdio>
#include <cstring>

#include "files/drillfile.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/text.h"
#include "rules/board.h"
#include "rules/chess.h"
#include "rules/san.h"
#include "shell/input.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- the study as positions
// Every move of the study's lines, line after line (a line starts at a node
// of a lower line), with the key and the side to move of the position it is
// played from; the positions themselves are the tree's places.
uint64_t keybefore[NODESLOTS];
bool whitebefore[NODESLOTS];
int16_t walkprev[NODESLOTS];   // the move before, NOPREV at the start of a line without one
bool walked[NODESLOTS];
int16_t firstof[LINES], lastof[LINES];  // NOPREV for a line without moves

const Chess& statebefore(int slot) { return placefrom(slot).chess; }
const Chess& afterof(int slot) { return placeof(slot).chess; }

void walkstudy() {
    placesround();
    std::memset(walked, 0, sizeof walked);
    for (int line = 0; line < LINES; ++line) {
        firstof[line] = lastof[line] = NOPREV;
        if (line > 0 && linebranch[line].inuse != -1) continue;
        for (int i = linefirstnode(nodes, line); i >= 0 && i < ENDINDEX; i = nodes[i].nextindex) {
            const NodeRecord& n = nodes[i];
            if (walked[i] || n.line != line || !onboard(n.fromsquare) || !onboard(n.tosquare)) break;
            const Place& before = placefrom(i);
            keybefore[i] = before.key;
            whitebefore[i] = before.chess.white;
            walked[i] = true;
            if (firstof[line] == NOPREV) firstof[line] = static_cast<int16_t>(i);
            lastof[line] = static_cast<int16_t>(i);
        }
    }
    // A line's first move goes on from the move it branches from, when that is one of the lines walked.
    for (int i = 0; i < ENDINDEX; ++i) {
        const int prev = walked[i] ? placebefore(i) : NOPREV;
        walkprev[i] = static_cast<int16_t>(prev >= 0 && walked[prev] ? prev : NOPREV);
    }
}

// The run of a line: its moves from a start slot to its last move, through
// the lines it branches from.
int16_t path[ENDINDEX];
int pathlen = 0;

// From the line's last move back to `start` (a slot), or back to the first
// move whose position before has the key `here` when start is NOPREV.
bool buildpath(int line, int start, uint64_t here, bool byposition) {
    pathlen = 0;
    if (lastof[line] == NOPREV) return false;
    int16_t back[ENDINDEX];
    int n = 0;
    for (int i = lastof[line]; i >= 0 && n < ENDINDEX; i = walkprev[i]) {
        back[n++] = static_cast<int16_t>(i);
        if (byposition ? keybefore[i] == here : i == start) break;
        if (walkprev[i] < 0) return false;  // the start is not on the way back
    }
    for (int k = 0; k < n; ++k) path[k] = back[n - 1 - k];
    pathlen = n;
    return true;
}

// ---------------------------------------------------------------- what is drilled
bool userwhite = true;
int16_t runstart[LINES];   // first move of each chosen line's run, NOPREV when not chosen
uint64_t herekey = 0;
bool fromhere = false;

bool pathready(int line) {
    if (runstart[line] == NOPREV) return false;
    return fromhere ? buildpath(line, NOPREV, herekey, true) : buildpath(line, runstart[line], 0, false);
}

// The positions of a run the user answers; the earliest day one is due
// (never answered: due at once), whether all have been answered before.
struct RunDue {
    int answers = 0;
    long firstdue = 0;
    bool learnt = true;  // every one answered right the last time
};

// The day each move's position is due, -1 when never answered: looked up
// once for all moves, not once per line a move lies on.
int32_t slotdue[NODESLOTS];
uint8_t slotbox[NODESLOTS];

void lookupdues() {
    for (int i = 0; i < ENDINDEX; ++i) {
        if (!walked[i]) continue;
        const int at = findposition(schedule, keybefore[i]);
        slotdue[i] = at < 0 ? -1 : schedule.records[at].due;
        slotbox[i] = at < 0 ? 0 : schedule.records[at].box;
    }
}

RunDue rundue(int line) {
    RunDue r;
    if (!pathready(line)) return r;
    for (int k = 0; k < pathlen; ++k) {
        const int i = path[k];
        if (whitebefore[i] != userwhite) continue;
        const long due = slotdue[i];
        if (due < 0 || slotbox[i] == 0) r.learnt = false;
        if (r.answers == 0 || due < r.firstdue) r.firstdue = due;
        ++r.answers;
    }
    return r;
}

// The chosen line due first: the earliest due day, the lower line on a tie;
// -1 when none is due today.
int nextdueline(long day) {
    lookupdues();
    int best = -1;
    long bestdue = 0;
    for (int line = 0; line < LINES; ++line) {
        const RunDue r = rundue(line);
        if (r.answers == 0 || r.firstdue > day) continue;
        if (best < 0 || r.firstdue < bestdue) best = line, bestdue = r.firstdue;
    }
    return best;
}

// ---------------------------------------------------------------- the schedule in memory
char scheduledfor[GAMENAMESIZE] = "";
bool schedulekept = false;   // the schedule in memory is the study's
bool schedulewritable = true;
Schedule readback;

void loadstudyschedule() {
    schedulewritable = true;
    if (gamename[0] == 0) {
        // An unnamed study keeps its schedule while the program runs.
        if (!schedulekept || scheduledfor[0] != 0) schedule.count = 0;
        scheduledfor[0] = 0;
        schedulekept = true;
        return;
    }
    const ScheduleRead r = readschedule(gamename, readback);
    switch (r) {
    case ScheduleRead::read: std::memcpy(&schedule, &readback, sizeof schedule); break;
    case ScheduleRead::missing:
        // What was drilled before the study had a name goes with it.
        if (!(schedulekept && scheduledfor[0] == 0)) schedule.count = 0;
        break;
    case ScheduleRead::damaged:
        schedule.count = 0;
        schedulewritable = setasideschedule(gamename);
        panelnotice("Drill file damaged", schedulewritable ? "kept as DRILL.BAD" : "and not set aside");
        break;
    case ScheduleRead::unreadable:
        schedule.count = 0;
        schedulewritable = false;  // never written over a file that could not be read
        break;
    }
    std::snprintf(scheduledfor, sizeof scheduledfor, "%s", gamename);
    schedulekept = true;
}

void keepschedule() {
    if (gamename[0] == 0 || !schedulewritable) return;
    if (!writeschedule(gamename, schedule)) {
        schedulewritable = false;
        panelnotice("Schedule not kept:", "cannot write file");
    }
}

// ---------------------------------------------------------------- the screen
int marked[4];
int markcount = 0;

void mark(int square) {
    if (markcount >= 4) return;
    showmarker(square);
    marked[markcount++] = square;
}

void unmarkall() {
    while (markcount > 0) showmarker(marked[--markcount]);
}

// The board shows a position: every square that differs is toggled off and on.
void showposition(const Code* pos) {
    for (int s = 11; s <= 88; ++s) {
        if (!onboard(s)) continue;
        if (!(screenboard[s] == pos[s])) {
            togglepiece(screenboard[s], s);
            togglepiece(pos[s], s);
        }
        board[s] = pos[s];
    }
}

// The drill's rows use the panel's columns 62 to 80; what column 80 showed
// before is put back at the end.
constexpr size_t PANELWIDTH = 19;
uint8_t column80[25];

void keepcolumn80() {
    for (int row = 1; row <= 24; ++row) column80[row] = static_cast<uint8_t>(screenchar(row, 80));
}

void restorecolumn80() {
    for (int row = 1; row <= 24; ++row) {
        locate(row, 80);
        writechar(column80[row]);
    }
}

void blankpanel() {
    for (int row = 1; row <= 24; ++row) {
        locate(row, 62);
        writetext("                   ");
    }
}

void panelrow(int row, const char* text) {
    locate(row, 62);
    writetext("                   ");
    locate(row, 62);
    writetext(text, std::strlen(text) > PANELWIDTH ? PANELWIDTH : std::strlen(text));
}

int drilledline = 0;
int linemisses = 0;

void drillrows(const char* status) {
    panelrow(1, userwhite ? "Drill for White" : "Drill for Black");
    char text[48];
    std::snprintf(text, sizeof text, "Line %d", drilledline);
    panelrow(3, text);
    panelrow(5, status);
    std::snprintf(text, sizeof text, "Misses: %d", linemisses);
    panelrow(7, text);
    panelrow(20, "H  hint");
    panelrow(21, "Q  end the drill");
}

void news(const char* first, const char* second = "") {
    panelrow(9, first);
    panelrow(10, second);
}

// A short wait the user can see, the clock carried across midnight.
void visiblepause(double seconds) {
    double start = timer();
    for (;;) {
        const double now = timer();
        if (now < start) start -= 86400;
        if (now - start >= seconds) return;
    }
}

// ---------------------------------------------------------------- one answer
enum class Answer : uint8_t { drop, hint, quit };

Answer nextanswer(int& from, int& to) {
    for (;;) {
        const Key k = inkey();
        if (!k.none() && !k.extended()) {
            const char c = static_cast<char>(k.code());
            if (c == 'q' || c == 'Q' || c == 27) return Answer::quit;
            if (c == 'h' || c == 'H') return Answer::hint;
        }
        if (closerequested()) return Answer::quit;  // the main loop asks about closing
        if (boardgesture(from, to)) return Answer::drop;
    }
}

// The squares the notebook allows the piece on `from` to go to, marked for 3 seconds.
void flashallowed(const Chess& c, int lastfrom, int lastto, int from) {
    int squares[64];
    int n = 0;
    for (int t = 11; t <= 88; ++t)
        if (onboard(t) && notebookallows(c.pos, c.white, lastfrom, lastto, from, t)) squares[n++] = t;
    for (int i = 0; i < n; ++i) showmarker(squares[i]);
    waitseconds(3);
    for (int i = 0; i < n; ++i) showmarker(squares[i]);
}

// The move the study holds at a position for from and to; NODESLOTS for none.
int heldmove(uint64_t key, int from, int to, int prefer) {
    if (prefer >= 0 && nodes[prefer].fromsquare == from && nodes[prefer].tosquare == to) return prefer;
    for (int i = 0; i < ENDINDEX; ++i)
        if (walked[i] && keybefore[i] == key && nodes[i].fromsquare == from && nodes[i].tosquare == to) return i;
    return NODESLOTS;
}

// Another move the study holds at the position besides `played`, in SAN; false when none.
bool othermove(uint64_t key, int played, char* san) {
    const Move m = moveofnode(played);
    for (int i = 0; i < ENDINDEX; ++i) {
        if (!walked[i] || keybefore[i] != key) continue;
        const Move o = moveofnode(i);
        if (o.from == m.from && o.to == m.to) continue;
        writesan(statebefore(i), o, san);
        return true;
    }
    return false;
}

void sanof(int slot, char* san) { writesan(statebefore(slot), moveofnode(slot), san); }

void lastmoveof(int slot, int& from, int& to) {
    const int prev = walkprev[slot];
    from = prev >= 0 ? nodes[prev].fromsquare : 0;
    to = prev >= 0 ? nodes[prev].tosquare : 0;
}

// The user's answer at path[k]; false when the drill ends. On a right
// answer that is another move of the study the run goes on along its line.
bool answer(int& k, long day) {
    const int slot = path[k];
    const Chess& before = statebefore(slot);
    const uint64_t key = keybefore[slot];
    int lastfrom = 0, lastto = 0;
    lastmoveof(slot, lastfrom, lastto);
    int misses = 0;
    bool graded = false;
    drillrows("Your move");
    for (;;) {
        int from = 0, to = 0;
        const Answer a = nextanswer(from, to);
        if (a == Answer::quit) return false;
        if (a == Answer::hint) {
            if (markcount == 0) mark(nodes[slot].fromsquare);
            ++misses, ++linemisses;
            news("Hint: the piece on", "the marked square");
        } else if (!notebookallows(before.pos, before.white, lastfrom, lastto, from, to)) {
            flashallowed(before, lastfrom, lastto, from);
            continue;
        } else {
            const int held = heldmove(key, from, to, slot);
            if (held < NODESLOTS) {
                if (!graded) answerposition(schedule, key, misses == 0, day);
                unmarkall();
                char other[SANSIZE], text[48];
                if (othermove(key, held, other)) {
                    std::snprintf(text, sizeof text, "also holds %s", other);
                    news("Right; the study", text);
                } else {
                    news("Right", "");
                }
                showposition(afterof(held).pos);
                if (held != slot) {
                    // Another line of the study goes on from here.
                    drilledline = nodes[held].line;
                    buildpath(drilledline, held, 0, false);
                    k = 0;
                }
                return true;
            }
            ++misses, ++linemisses;
            news("Not in the study", misses >= 2 ? "the move is marked" : "try again");
            if (misses >= 2 && markcount < 2) {
                unmarkall();
                mark(nodes[slot].fromsquare);
                mark(nodes[slot].tosquare);
            }
        }
        if (!graded) {
            answerposition(schedule, key, false, day);
            graded = true;
        }
        char san[SANSIZE], text[48];
        if (misses >= 2) {
            sanof(slot, san);
            std::snprintf(text, sizeof text, "Find: %s", san);
        } else {
            std::snprintf(text, sizeof text, "Your move");
        }
        drillrows(text);
    }
}

// One line from its run's start to its end; false when the drill ends.
bool playrun(int line, long day) {
    drilledline = line;
    linemisses = 0;
    if (!pathready(line) || pathlen == 0) return true;
    showposition(statebefore(path[0]).pos);
    news("", "");
    for (int k = 0; k < pathlen; ++k) {
        const int slot = path[k];
        if (whitebefore[slot] != userwhite) {
            drillrows("Notebook to move");
            visiblepause(DRILLPAUSE);
            showposition(afterof(slot).pos);
            continue;
        }
        if (!answer(k, day)) return false;
    }
    char text[48], count[24];
    std::snprintf(text, sizeof text, "Line %d done:", drilledline);
    std::snprintf(count, sizeof count, "%d miss%s", linemisses, linemisses == 1 ? "" : "es");
    drillrows("");
    // On one row where it fits, else the count on the next.
    const size_t both = std::strlen(text) + 1 + std::strlen(count);
    if (both <= PANELWIDTH) {
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %s", count);
        count[0] = 0;
    }
    news(text, count);
    keepschedule();
    waitseconds(2);
    return true;
}

// "Nothing due today": how many chosen lines are learnt, when the next is due.
void nothingdue(long day) {
    lookupdues();
    int learnt = 0;
    long next = -1;
    for (int line = 0; line < LINES; ++line) {
        const RunDue r = rundue(line);
        if (r.answers == 0) continue;
        if (r.learnt) ++learnt;
        if (next < 0 || r.firstdue < next) next = r.firstdue;
    }
    blankpanel();
    panelrow(5, "Nothing due today:");
    char text[48];
    std::snprintf(text, sizeof text, "%d line%s learnt,", learnt, learnt == 1 ? "" : "s");
    panelrow(6, text);
    const long in = next - day;
    std::snprintf(text, sizeof text, "next due in %ld day%s", in, in == 1 ? "" : "s");
    if (next > day) panelrow(7, text);
    panelrow(23, "Press Any Key To");
    panelrow(24, "End The Drill");
    waitkey();
}

// ---------------------------------------------------------------- the questions
// W or B; false for Q or Esc.
bool askside() {
    blankpanel();
    panelrow(2, "White or Black");
    panelrow(3, "(W/B)");
    locate(3, 68);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;
        const char c = static_cast<char>(k.code());
        if (c == 'w' || c == 'W' || c == 'b' || c == 'B') {
            userwhite = c == 'w' || c == 'W';
            return true;
        }
        if (c == 'q' || c == 'Q' || c == 27) return false;
    }
}

// The lines to drill: some, none with a move to find, or no answer that
// names lines (the drill is not begun).
enum class Choice : uint8_t { lines, nothing, cancelled };

Choice asklines() {
    panelrow(5, "Line number,");
    panelrow(6, "Enter for all,");
    panelrow(7, "H for here");
    locate(8, 62);
    writetext("? ");
    char text[8];
    readline(text, sizeof text);
    for (int16_t& s : runstart) s = NOPREV;
    fromhere = false;
    const char first = text[0];
    if (first == 0) {
        for (int line = 0; line < LINES; ++line) runstart[line] = firstof[line];
    } else if (first == 'h' || first == 'H') {
        // Every line through the position shown, from there on.
        if (nodenum == 0)
            herekey = placeof(ROOTPLACE).key;
        else if (curindex >= 0 && curindex < ENDINDEX && walked[curindex])
            herekey = placeof(curindex).key;
        else
            herekey = linestartplace(linenum).key;
        fromhere = true;
        for (int line = 0; line < LINES; ++line)
            if (lastof[line] != NOPREV && buildpath(line, NOPREV, herekey, true)) runstart[line] = path[0];
    } else {
        const char* p = text;
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') return Choice::cancelled;
        const long line = roundeven(numericvalue(p));
        if (line < 0 || line >= LINES) return Choice::nothing;
        runstart[line] = firstof[line];
    }
    for (int line = 0; line < LINES; ++line)
        if (runstart[line] != NOPREV && rundue(line).answers > 0) return Choice::lines;
    return Choice::nothing;
}

}  // namespace

void drill() {
    static Code savedboard[100], savedscreen[100];
    std::memcpy(savedboard, board, sizeof savedboard);
    std::memcpy(savedscreen, screenboard, sizeof savedscreen);
    const Code savedcaptured = captured;
    keepcolumn80();
    mousecall(1);  // the pointer shows while the user drags
    if (askside()) {
        walkstudy();
        const Choice choice = asklines();
        if (choice == Choice::nothing) {
            panelnotice("No moves to find", "for that side here");
        } else if (choice == Choice::lines) {
            loadstudyschedule();
            const long day = today();
            blankpanel();
            for (;;) {
                const int line = nextdueline(day);
                if (line < 0) {
                    nothingdue(day);
                    break;
                }
                if (!playrun(line, day)) break;
            }
            keepschedule();
        }
    }
    putbackheld();
    unmarkall();
    showposition(savedboard);
    std::memcpy(board, savedboard, sizeof savedboard);
    std::memcpy(screenboard, savedscreen, sizeof savedscreen);
    captured = savedcaptured;
    blanksidepanel(24);
    restorecolumn80();
    mousecall(2);
}

void drillload() {
    schedule.count = 0;
    scheduledfor[0] = 0;
    schedulekept = false;
    schedulewritable = true;
    markcount = 0;
}

void drillduelines(uint8_t* sides) {
    for (int line = 0; line < LINES; ++line) sides[line] = 0;
    loadstudyschedule();
    walkstudy();
    const long day = today();
    for (int line = 0; line < LINES; ++line) {
        if (firstof[line] == NOPREV) continue;
        // Every position the line's own moves start from, for the side to move there.
        bool drilled[2] = {false, false}, due[2] = {false, false};
        for (int i = lastof[line]; i >= 0 && nodes[i].line == line; i = walkprev[i]) {
            const int side = whitebefore[i] ? 0 : 1;
            const int at = findposition(schedule, keybefore[i]);
            if (at >= 0) drilled[side] = true;
            if (at < 0 || schedule.records[at].due <= day) due[side] = true;
            if (i == firstof[line]) break;
        }
        for (int side = 0; side < 2; ++side)
            if (drilled[side] && due[side]) sides[line] = static_cast<uint8_t>(sides[line] | (1 << side));
    }
}

}  // namespace lw
