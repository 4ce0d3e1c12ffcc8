#include "shell/drill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/drillfile.h"
#include "files/drillreport.h"
#include "files/listing.h"
#include "files/reviewlog.h"
#include "files/studyfolder.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "platform/text.h"
#include "rules/board.h"
#include "rules/chess.h"
#include "rules/san.h"
#include "rules/words.h"
#include "shell/input.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- the study drilled
// The study in memory, or in a drill over the folder another study read
// into tables of its own: its tables are the places' (tree/places.h).
const NodeRecord* dn = nodes;
const BranchRecord* db = linebranch;
char drilledname[GAMENAMESIZE] = "";  // the study whose log takes the answers ("" for none)
int drilledstudy = -1;                // in a drill over the folder: the study's place there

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
        if (line > 0 && db[line].inuse != -1) continue;
        for (int i = linefirstnode(dn, line); i >= 0 && i < ENDINDEX; i = dn[i].nextindex) {
            const NodeRecord& n = dn[i];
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

// The study in memory (-1) or one of the folder's, walked.
std::vector<FolderStudy> folder;
void drillstudyof(int index) {
    drilledstudy = index;
    if (index < 0) {
        placesover(nullptr);
        dn = nodes;
        db = linebranch;
        std::snprintf(drilledname, sizeof drilledname, "%s", gamename);
    } else {
        const Study& s = folder[static_cast<size_t>(index)].study;
        const StudyTables t{s.nodes, s.linestart, s.linebranch};
        placesover(&t);
        dn = s.nodes;
        db = s.linebranch;
        std::snprintf(drilledname, sizeof drilledname, "%s", folder[static_cast<size_t>(index)].name);
    }
    walkstudy();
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
int depthlimit = 0;        // only moves up to this move number are drilled; 0: every move

int movenumber(int slot) { return (dn[slot].number + 1) / 2; }

// A run stops at the depth limit: the moves beyond it are left out.
void cuttodepth() {
    if (depthlimit <= 0) return;
    int k = 0;
    while (k < pathlen && movenumber(path[k]) <= depthlimit) ++k;
    pathlen = k;
}

bool pathready(int line) {
    if (runstart[line] == NOPREV) return false;
    const bool ok = fromhere ? buildpath(line, NOPREV, herekey, true) : buildpath(line, runstart[line], 0, false);
    if (ok) cuttodepth();
    return ok;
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

// ---------------------------------------------------------------- the lines of a sitting
// Each line (of a study) is drilled once in a sitting; those asked for by
// number or by H are drilled whether due or not, Enter keeps to what is due.
struct Run {
    int16_t study, line;
    long firstdue;
    bool learnt;
};
// A fixed table: a drill allocates nothing. It holds every line of the
// folder's studies (FOLDERMAX of them).
constexpr int FOLDERMAX = 256;
constexpr int RUNMAX = FOLDERMAX * LINES;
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
Runs runs;
Runs done;  // the runs drilled in this sitting
bool practise = false;  // every run chosen, due or not
bool wholefolder = false;

bool drilledalready(int study, int line) {
    for (const Run& r : done)
        if (r.study == study && r.line == line) return true;
    return false;
}

// A line's start in a study of the folder: its first move there.
void startsofstudy() {
    for (int line = 0; line < LINES; ++line) runstart[line] = firstof[line];
}

// The runs of the study walked (and its lines chosen) not drilled yet, with their dues.
void addruns(int study, long day) {
    lookupdues();
    for (int line = 0; line < LINES; ++line) {
        if (drilledalready(study, line)) continue;
        const RunDue r = rundue(line);
        if (r.answers == 0) continue;
        if (!practise && r.firstdue > day) continue;
        runs.add(Run{static_cast<int16_t>(study), static_cast<int16_t>(line), r.firstdue, r.learnt});
    }
}

// The runs left, the one due first first (the lower study and line on a tie).
void collectruns(long day) {
    runs.clear();
    if (!wholefolder) {
        if (drilledstudy != -1) drillstudyof(-1);
        addruns(-1, day);
    } else {
        for (int s = 0; s < static_cast<int>(folder.size()); ++s) {
            drillstudyof(s);
            startsofstudy();
            addruns(s, day);
        }
    }
    std::sort(runs.at, runs.at + runs.count, [](const Run& a, const Run& b) {
        if (a.firstdue != b.firstdue) return a.firstdue < b.firstdue;
        return a.study != b.study ? a.study < b.study : a.line < b.line;
    });
}

// ---------------------------------------------------------------- the schedule in memory
char scheduledfor[GAMENAMESIZE] = "";
bool schedulekept = false;   // the schedule in memory is the study's
bool schedulewritable = true;
bool fullsaid = false;       // the panel has said that the schedule is full
bool unwritten = false;      // the schedule has answers its file does not hold yet
bool logwritable = true;     // the review log takes the answers
bool answeredsince = false;  // answers the schedule file does not hold yet

void drillnotice(const char* first, const char* second);

// A damaged review log is set aside as a damaged schedule file is.
void checklog(const char* study, ReviewRead log) {
    if (log != ReviewRead::damaged) return;
    const bool aside = setasidereviews(study);
    panelnotice("Review log damaged", aside ? "kept as REVIEW.BAD" : "and not set aside");
}

void loadstudyschedule() {
    schedulewritable = logwritable = true;
    if (gamename[0] == 0) {
        // An unnamed study keeps its schedule while the program runs.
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

// The day a record was last changed: its due day less its box's interval.
long changedon(const DrillRecord& r) { return r.due - drillintervals[r.box]; }

// One schedule for the folder: each study's (with its log), a position held
// by several taking the one changed last (the lower box on the same day).
void loadfolderschedule() {
    static Schedule one;
    clearschedule(schedule);
    schedulewritable = logwritable = true;
    for (const FolderStudy& f : folder) {
        ReviewRead log = ReviewRead::missing;
        if (readschedule(f.name, one, &log) != ScheduleRead::read) clearschedule(one);
        checklog(f.name, log);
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

// The schedule file of a study written again, with its answers: for the
// study in memory the schedule whole; for one of the folder's, its own file
// with the folder's records of its positions put in.
void keepstudyschedule(const char* study, const Schedule& s) {
    if (study[0] == 0 || !schedulewritable) return;
    if (!writeschedule(study, s)) {
        schedulewritable = false;
        drillnotice("Schedule not kept:", "cannot write file");
    }
}

std::vector<uint8_t> answeredin;  // in a drill over the folder: the studies answered in

void keepschedule() {
    if (!answeredsince && !unwritten) return;
    unwritten = answeredsince = false;
    if (!wholefolder) {
        keepstudyschedule(gamename, schedule);
        return;
    }
    static Schedule own;
    for (int s = 0; s < static_cast<int>(folder.size()); ++s) {
        if (answeredin.empty() || answeredin[static_cast<size_t>(s)] == 0) continue;
        drillstudyof(s);
        if (readschedule(drilledname, own) != ScheduleRead::read) clearschedule(own);
        for (int i = 0; i < ENDINDEX; ++i) {
            if (!walked[i]) continue;
            const int at = findposition(schedule, keybefore[i]);
            if (at >= 0) setposition(own, keybefore[i], schedule.records[at].box, schedule.records[at].due);
        }
        keepstudyschedule(drilledname, own);
    }
}

// An answer goes into the schedule (the first answer at a position in a
// run: `grading`) and to the study's review log before the drill goes on.
void grade(uint64_t key, char mark, bool grading, long day, int from, int to, char promo) {
    Review r;
    r.day = static_cast<int32_t>(day);
    r.key = key;
    r.white = userwhite;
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
            if (!fullsaid) drillnotice("Schedule full:", "answers not kept");
            fullsaid = true;
            break;
        }
    }
    answeredsince = answeredsince || r.changed;
    const int after = findposition(schedule, key);
    r.boxafter = after < 0 ? 0 : schedule.records[after].box;
    r.due = after < 0 ? 0 : schedule.records[after].due;
    if (drilledname[0] == 0) return;
    if (drilledstudy >= 0) answeredin[static_cast<size_t>(drilledstudy)] = 1;
    if (logwritable && appendreview(drilledname, r)) return;
    if (logwritable) drillnotice("Review log not", "kept: cannot write");
    logwritable = false;
    if (r.changed) keepschedule();  // without the log, the schedule file takes each answer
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
    char text[96];
    if (drilledstudy >= 0) {
        const char* name = folder[static_cast<size_t>(drilledstudy)].name;
        const char* leaf = std::strrchr(name, '\\');
        std::snprintf(text, sizeof text, "%s line %d", leaf != nullptr ? leaf + 1 : name, drilledline);
    } else {
        std::snprintf(text, sizeof text, "Line %d", drilledline);
    }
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

// What the drill cannot do for the rest of it, below the news.
void drillnotice(const char* first, const char* second) {
    panelrow(12, first);
    panelrow(13, second);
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

// Rows 23 and 24, then a key.
Key closingkey(const char* first, const char* second) {
    panelrow(23, first);
    panelrow(24, second);
    return waitkey();
}

char upper(Key k) {
    if (k.extended() || k.none()) return 0;
    const char c = static_cast<char>(k.code());
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// ---------------------------------------------------------------- the misses of the sitting
struct SittingMiss {
    int16_t study, slot;
    Review review;
};
constexpr int SITTINGMISSES = 512;
SittingMiss sittingmisses[SITTINGMISSES];
int sittingcount = 0;  // all of them, also those past the table

void keepmiss(int slot, const Review& r) {
    if (sittingcount < SITTINGMISSES)
        sittingmisses[sittingcount] = SittingMiss{static_cast<int16_t>(drilledstudy), static_cast<int16_t>(slot), r};
    ++sittingcount;
}

// ---------------------------------------------------------------- one answer
enum class Answer : uint8_t { drop, hint, quit };

Answer nextanswer(int& from, int& to) {
    for (;;) {
        const Key k = inkey();
        const char c = upper(k);
        if (c == 'Q' || c == 27) return Answer::quit;
        if (c == 'H') return Answer::hint;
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
    if (prefer >= 0 && dn[prefer].fromsquare == from && dn[prefer].tosquare == to) return prefer;
    for (int i = 0; i < ENDINDEX; ++i)
        if (walked[i] && keybefore[i] == key && dn[i].fromsquare == from && dn[i].tosquare == to) return i;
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
    from = prev >= 0 ? dn[prev].fromsquare : 0;
    to = prev >= 0 ? dn[prev].tosquare : 0;
}

void say(const char* first, const char* second = "") {
    char words[64];
    std::snprintf(words, sizeof words, "%s%s%s", first, second[0] != 0 ? " " : "", second);
    speak(words);
}

// How an answer at a position went: right at once, right after a miss or a
// hint, or the drill ends.
enum class Outcome : uint8_t { right, missed, quit };

// The user's answer to the position before `slot`'s move. `played` is the
// move of the study the user played (another line's, maybe).
Outcome answer(int slot, long day, int& played) {
    const Chess& before = statebefore(slot);
    const uint64_t key = keybefore[slot];
    int lastfrom = 0, lastto = 0;
    lastmoveof(slot, lastfrom, lastto);
    int misses = 0;
    for (;;) {
        int from = 0, to = 0;
        const Answer a = nextanswer(from, to);
        if (a == Answer::quit) return Outcome::quit;
        if (a == Answer::hint) {
            if (markcount == 0) mark(dn[slot].fromsquare);
            ++misses, ++linemisses;
            news("Hint: the piece on", "the marked square");
            char square[16];
            std::snprintf(square, sizeof square, "%c%d", 'a' + dn[slot].fromsquare % 10 - 1, dn[slot].fromsquare / 10);
            say("hint: the piece on", square);
            grade(key, 'H', misses == 1, day, 0, 0, 0);
            keepmiss(slot, Review{static_cast<int32_t>(day), key, userwhite, 'H'});
        } else if (!notebookallows(before.pos, before.white, lastfrom, lastto, from, to)) {
            flashallowed(before, lastfrom, lastto, from);
            continue;
        } else {
            const int held = heldmove(key, from, to, slot);
            const char promo = held < NODESLOTS ? moveofnode(held).promo : 0;
            grade(key, held < NODESLOTS ? 'R' : 'M', misses == 0, day, from, to, promo);
            if (held < NODESLOTS) {
                unmarkall();
                char other[SANSIZE], text[48];
                if (othermove(key, held, other)) {
                    std::snprintf(text, sizeof text, "also holds %s", other);
                    news("Right; the study", text);
                } else {
                    news("Right", "");
                }
                say("right");
                showposition(afterof(held).pos);
                played = held;
                return misses == 0 ? Outcome::right : Outcome::missed;
            }
            ++misses, ++linemisses;
            Review r{static_cast<int32_t>(day), key, userwhite, 'M'};
            r.from = static_cast<uint8_t>(from), r.to = static_cast<uint8_t>(to);
            keepmiss(slot, r);
            news("Not in the study", misses >= 2 ? "the move is marked" : "try again");
            say("not in the study");
            if (misses >= 2 && markcount < 2) {
                unmarkall();
                mark(dn[slot].fromsquare);
                mark(dn[slot].tosquare);
            }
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

// ---------------------------------------------------------------- misses again in the sitting
// A position missed (or hinted) comes back after two other positions of
// the line, or at its end, until it is answered right without a hint.
struct Again {
    int16_t slot;
    int8_t wait;  // positions to answer before it comes back
};
Again again[ENDINDEX];
int againcount = 0;
constexpr int8_t AGAINAFTER = 2;

void askagainlater(int slot) {
    if (againcount < ENDINDEX) again[againcount++] = Again{static_cast<int16_t>(slot), AGAINAFTER};
}

// The positions whose wait is over (all of them at the line's end) asked
// again, each from its own position; then the board shows `back` again.
// False when the drill ends.
bool askagain(long day, bool all, const Code* back) {
    bool asked = false;
    for (int i = 0; i < againcount;) {
        if (!all && again[i].wait > 0) {
            ++i;
            continue;
        }
        const int slot = again[i].slot;
        for (int j = i; j + 1 < againcount; ++j) again[j] = again[j + 1];
        --againcount;
        showposition(statebefore(slot).pos);
        drillrows("Again: your move");
        int played = slot;
        const Outcome o = answer(slot, day, played);
        if (o == Outcome::quit) return false;
        if (o == Outcome::missed) askagainlater(slot);
        if (all && o == Outcome::missed) again[againcount - 1].wait = 0;
        asked = true;
        i = 0;
    }
    if (asked && back != nullptr) showposition(back);
    return true;
}

// One answer of the line given: the positions waiting come one nearer.
void oneanswered() {
    for (int i = 0; i < againcount; ++i)
        if (again[i].wait > 0) --again[i].wait;
}

// ---------------------------------------------------------------- one line
void speaknotebookmove(int slot) {
    const Chess& before = statebefore(slot);
    char words[WORDSSIZE];
    movewords(before.pos[dn[slot].fromsquare], dn[slot].tosquare, dn[slot].material, dn[slot].special, words,
              sizeof words);
    speak(words);
}

void linedone() {
    char text[48], count[24];
    std::snprintf(text, sizeof text, "Line %d done:", drilledline);
    std::snprintf(count, sizeof count, "%d miss%s", linemisses, linemisses == 1 ? "" : "es");
    drillrows("");
    char words[64];
    std::snprintf(words, sizeof words, "line %d done, %s", drilledline, count);
    speak(words);
    // On one row where it fits, else the count on the next.
    const size_t both = std::strlen(text) + 1 + std::strlen(count);
    if (both <= PANELWIDTH) {
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %s", count);
        count[0] = 0;
    }
    news(text, count);
    waitseconds(2);
}

// One line from its run's start to its end; false when the drill ends.
bool playrun(int line, long day) {
    drilledline = line;
    linemisses = 0;
    againcount = 0;
    if (!pathready(line) || pathlen == 0) return true;
    showposition(statebefore(path[0]).pos);
    news("", "");
    for (int k = 0; k < pathlen; ++k) {
        const int slot = path[k];
        if (whitebefore[slot] != userwhite) {
            drillrows("Notebook to move");
            visiblepause(DRILLPAUSE);
            showposition(afterof(slot).pos);
            speaknotebookmove(slot);
            continue;
        }
        drillrows("Your move");
        int played = slot;
        const Outcome o = answer(slot, day, played);
        if (o == Outcome::quit) return false;
        oneanswered();
        if (o == Outcome::missed) askagainlater(slot);
        if (played != slot) {
            // Another line of the study goes on from here.
            drilledline = dn[played].line;
            buildpath(drilledline, played, 0, false);
            cuttodepth();
            k = 0;
        }
        if (!askagain(day, false, afterof(played).pos)) return false;
    }
    if (!askagain(day, true, nullptr)) return false;
    linedone();
    return true;
}

// ---------------------------------------------------------------- pages of the panel
// Text in rows of the panel's width, broken at blanks.
int wrap(const char* text, char rows[][PANELWIDTH + 1], int max) {
    int n = 0;
    const char* p = text;
    while (*p != 0 && n < max) {
        while (*p == ' ') ++p;
        size_t len = std::strlen(p);
        if (len > PANELWIDTH) {
            len = PANELWIDTH;
            while (len > 0 && p[len] != ' ') --len;
            if (len == 0) len = PANELWIDTH;
        }
        std::snprintf(rows[n++], PANELWIDTH + 1, "%.*s", static_cast<int>(len), p);
        p += len;
    }
    return n;
}

// The rows of one miss of the sitting: the moves to the position, the
// study's move, what was played.
int missrows(const SittingMiss& m, char rows[][PANELWIDTH + 1], int max) {
    drillstudyof(m.study);
    char moves[1200], text[64], move[SANSIZE + 12];
    leadingmoves(m.slot, moves, sizeof moves);
    int n = wrap(moves, rows, max - 2);
    studymove(m.slot, move, sizeof move);
    std::snprintf(text, sizeof text, "study: %s", move);
    if (n < max) std::snprintf(rows[n++], PANELWIDTH + 1, "%.19s", text);
    if (m.review.grade == 'H') {
        std::snprintf(text, sizeof text, "played: a hint");
    } else {
        numberedsan(m.slot, Move{m.review.from, m.review.to, 0}, move, sizeof move);
        std::snprintf(text, sizeof text, "played: %s", move);
    }
    if (n < max) std::snprintf(rows[n++], PANELWIDTH + 1, "%.19s", text);
    return n;
}

// The misses of the sitting, page by page (rows 1 to 21); false after Q.
void showmisses() {
    const int shown = sittingcount < SITTINGMISSES ? sittingcount : SITTINGMISSES;
    int row = 1;
    blankpanel();
    for (int i = 0; i < shown; ++i) {
        char rows[24][PANELWIDTH + 1];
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
    const int shown = sittingcount < SITTINGMISSES ? sittingcount : SITTINGMISSES;
    for (int i = 0; i < shown; ++i) {
        const SittingMiss& m = sittingmisses[i];
        drillstudyof(m.study);
        char moves[1200], move[SANSIZE + 12], row[1300];
        leadingmoves(m.slot, moves, sizeof moves);
        text += std::string(moves) + "\n";
        studymove(m.slot, move, sizeof move);
        std::snprintf(row, sizeof row, "  study: %s", move);
        text += row;
        if (m.review.grade == 'H') {
            text += "   played: a hint\n";
        } else {
            numberedsan(m.slot, Move{m.review.from, m.review.to, 0}, move, sizeof move);
            text += std::string("   played: ") + move + "\n";
        }
    }
    printrows(text.c_str());
}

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
    auto percent = [](int right, int all, char* out) {
        if (all == 0) std::snprintf(out, 8, "-");
        else std::snprintf(out, 8, "%d%%", (right * 100 + all / 2) / all);
    };
    char w[8], b[8];
    percent(st.right7[0], st.answers7[0], w);
    percent(st.right7[1], st.answers7[1], b);
    std::snprintf(text, sizeof text, "%-9s%5s%5s", "7 days", w, b);
    panelrow(11, text);
    percent(st.right30[0], st.answers30[0], w);
    percent(st.right30[1], st.answers30[1], b);
    std::snprintf(text, sizeof text, "%-9s%5s%5s", "30 days", w, b);
    panelrow(12, text);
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

// "Nothing due today": how many chosen lines are learnt, when the next is
// due; A drills them all, S shows the statistics. True after A.
bool nothingdue(long day) {
    for (;;) {
        // Every chosen line, those drilled in this sitting too.
        const int drilled = done.count;
        done.clear();  // the table keeps them: they are counted back
        practise = true;
        collectruns(day);
        practise = false;
        done.count = drilled;
        int learnt = 0;
        long next = -1;
        for (const Run& r : runs) {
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
        panelrow(9, "A  all of them now");
        panelrow(10, "S  statistics");
        const char c = upper(closingkey("Press Any Key To", "End The Drill"));
        if (c == 'A') return true;
        if (c != 'S') return false;
        showstats();
    }
}

// ---------------------------------------------------------------- the questions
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
                userwhite = c == 'W';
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

// The lines to drill: some, none with a move to find, or no answer that
// names lines (the drill is not begun).
enum class Choice : uint8_t { lines, nothing, cancelled };

// The folder's studies, the study in memory's own folder and the
// repertoire's; false when there are none.
bool readrepertoire() {
    folder.clear();
    int skipped = 0;
    readfolderstudies("", folder, skipped);
    if (const char* more = hostsetting("LINEWISE_REPERTOIRE")) readfolderstudies(more, folder, skipped);
    if (folder.size() > static_cast<size_t>(FOLDERMAX)) {
        folder.resize(FOLDERMAX);
        panelnotice("Repertoire: only", "the first 256 studies");
    }
    answeredin.assign(folder.size(), 0);
    if (skipped > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%d not read", skipped);
        panelnotice("Studies left out:", text);
    }
    return !folder.empty();
}

// What the answer names: every line, those through the position shown, one
// line, or the whole folder.
Choice chooselines(const char* text) {
    for (int16_t& s : runstart) s = NOPREV;
    fromhere = false;
    practise = true;
    wholefolder = false;
    const char first = text[0];
    if (first == 0) {
        practise = false;
        for (int line = 0; line < LINES; ++line) runstart[line] = firstof[line];
    } else if (first == 'r' || first == 'R') {
        practise = false;
        wholefolder = true;
        if (!readrepertoire()) return Choice::nothing;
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
    return Choice::lines;
}

Choice asklines() {
    panelrow(5, "Line number,");
    panelrow(6, "Enter for all,");
    panelrow(7, "H for here,");
    panelrow(8, "R the repertoire");
    locate(9, 62);
    writetext("? ");
    char text[8];
    readline(text, sizeof text);
    return chooselines(text);
}

// The depth: only the first N moves of each line (Enter: all of them).
void askdepth() {
    panelrow(11, "Moves deep,");
    panelrow(12, "Enter for all");
    locate(13, 62);
    writetext("? ");
    char text[8];
    readline(text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    const long n = *p >= '0' && *p <= '9' ? roundeven(numericvalue(p)) : 0;
    depthlimit = n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

// Whether any chosen line has a move to find for the user's side.
bool anythingtofind() {
    if (!wholefolder) {
        lookupdues();
        for (int line = 0; line < LINES; ++line)
            if (runstart[line] != NOPREV && rundue(line).answers > 0) return true;
        return false;
    }
    const bool keep = practise;
    practise = true;
    collectruns(0);
    practise = keep;
    return !runs.empty();
}

// The lines of the sitting, the one due first each time, each once; false
// when the drill ends before they are done.
bool playruns(long day) {
    for (;;) {
        collectruns(day);
        if (runs.empty()) return true;
        const Run r = runs.at[0];
        drillstudyof(r.study);
        if (wholefolder) startsofstudy();
        const bool ended = !playrun(r.line, day);
        // The line played to its end is done (the user's move may have led into another).
        done.add(Run{r.study, static_cast<int16_t>(drilledline), 0, false});
        if (ended) return false;
        keepschedule();
    }
}

void sitting(long day) {
    blankpanel();
    if (wholefolder) loadfolderschedule();
    else loadstudyschedule();
    if (unwritten) keepschedule();
    fullsaid = false;
    done.clear();
    if (!playruns(day)) return;
    if (practise) return;  // the lines asked for are done
    if (!nothingdue(day)) return;
    practise = true;
    done.clear();
    playruns(day);
}

}  // namespace

void drill() {
    static Code savedboard[100], savedscreen[100];
    std::memcpy(savedboard, board, sizeof savedboard);
    std::memcpy(savedscreen, screenboard, sizeof savedscreen);
    const Code savedcaptured = captured;
    const bool turned = boardturned;
    keepcolumn80();
    mousecall(1);  // the pointer shows while the user drags
    sittingcount = 0;
    done.clear();
    if (askside()) {
        drillstudyof(-1);
        Choice choice = asklines();
        if (choice == Choice::lines) {
            askdepth();
            if (!anythingtofind()) choice = Choice::nothing;
        }
        if (choice == Choice::nothing) {
            panelnotice("No moves to find", "for that side here");
        } else if (choice == Choice::lines) {
            putbackheld();
            turnboard(!userwhite);  // the board from the user's side
            sitting(today());
            keepschedule();
            closereviewlog();
            unmarkall();
            endofsitting();
        }
    }
    putbackheld();
    unmarkall();
    drillstudyof(-1);
    if (folder.capacity() > 0) std::vector<FolderStudy>().swap(folder);  // the folder's studies let go
    wholefolder = false;
    showposition(savedboard);
    std::memcpy(board, savedboard, sizeof savedboard);
    turnboard(turned);
    std::memcpy(screenboard, savedscreen, sizeof savedscreen);
    captured = savedcaptured;
    blanksidepanel(24);
    restorecolumn80();
    mousecall(2);
}

void drillload() {
    clearschedule(schedule);
    scheduledfor[0] = 0;
    schedulekept = false;
    schedulewritable = true;
    markcount = 0;
    boardturned = false;
    closereviewlog();
}

bool drillduelines(uint8_t* sides) {
    for (int line = 0; line < LINES; ++line) sides[line] = 0;
    loadstudyschedule();
    if (schedule.count == 0) return false;
    drillstudyof(-1);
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
    return true;
}

}  // namespace lw
