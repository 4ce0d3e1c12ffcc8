/*
 * Turns the schedule, the review log and the walked study into figures, move texts and a PGN game.
 * The counts and texts read nodes through placenodes and placefrom, after placesround where the
 * whole study is searched. Log answers arrive one at a time through callbacks that carry their
 * state in a context pointer. misspgn differs from the rest: it copies what it needs out of the
 * study, then overwrites the shared tables with one small game and exports that. The static sets
 * and paths are reused from call to call, so calls must not overlap.
 */
#include "files/drillreport.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/pgn.h"
#include "rules/san.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace lw {

namespace {

bool usedslot(int slot) {
    const NodeRecord& n = placenodes()[slot];
    return n.line >= 0 && n.number > 0;
}

// The study's positions, each once: an open-addressed set of keys.
constexpr uint32_t SETSIZE = 4096;  // a power of two above twice the slots
static_assert(SETSIZE >= 2 * NODESLOTS, "room for every position");
uint64_t seen[SETSIZE];
bool seenused[SETSIZE];

// Returns true only the first time a key comes after seenused was cleared. The probe steps on from
// the folded key, wrapping from 4095 to 0, and ends because at most NODESLOTS keys go in, which
// leaves at least half the set empty.
bool firstsight(uint64_t key) {
    uint32_t at = static_cast<uint32_t>(key ^ (key >> 32)) & (SETSIZE - 1);
    while (seenused[at]) {
        if (seen[at] == key) return false;
        at = (at + 1) & (SETSIZE - 1);
    }
    seenused[at] = true;
    seen[at] = key;
    return true;
}

// Days with answers, for the streak: the 65,536 days up to today.
constexpr long STREAKDAYS = 1L << 16;
uint8_t drilled[STREAKDAYS / 8];

struct Tally {
    DrillStats* out;
    long day;
};

void countanswer(const Review& r, void* context) {
    Tally& t = *static_cast<Tally*>(context);
    const int side = r.white ? 0 : 1;
    const long ago = t.day - r.day;
    // Any grade but R counts as an answer but not as a right one; a day after today gives a
    // negative ago and counts nowhere.
    const bool right = r.grade == 'R';
    if (ago >= 0 && ago < 7) ++t.out->answers7[side], t.out->right7[side] += right ? 1 : 0;
    if (ago >= 0 && ago < 30) ++t.out->answers30[side], t.out->right30[side] += right ? 1 : 0;
    if (ago >= 0 && ago < STREAKDAYS) {
        // Today is the last bit: ago 0 gives i 65535, byte 8191, bit 7, and yesterday is bit 6 of
        // the same byte.
        const long i = STREAKDAYS - 1 - ago;
        drilled[i / 8] = static_cast<uint8_t>(drilled[i / 8] | (1 << (i % 8)));
    }
}

bool drilledago(long ago) {
    const long i = STREAKDAYS - 1 - ago;
    return ago >= 0 && ago < STREAKDAYS && (drilled[i / 8] & (1 << (i % 8))) != 0;
}

}  // namespace

void drillstats(const Schedule& s, const char* study, long day, DrillStats& out) {
    out = DrillStats{};
    placesround();
    std::memset(seenused, 0, sizeof seenused);
    for (int slot = 0; slot < NODESLOTS; ++slot) {
        if (!usedslot(slot)) continue;
        const Place& before = placefrom(slot);
        if (!firstsight(before.key)) continue;
        const int side = before.chess.white ? 0 : 1;
        ++out.positions[side];
        const int at = findposition(s, before.key);
        if (at < 0) {
            ++out.never[side];
            continue;
        }
        const DrillRecord& r = s.records[at];
        if (r.box > 0) ++out.learnt[side];
        // A record due today counts here and in the week too; with day 100 the week takes due days
        // up to 106, overdue ones included.
        if (r.due <= day) ++out.duetoday[side];
        if (r.due <= day + 6) ++out.dueweek[side];
    }
    std::memset(drilled, 0, sizeof drilled);
    Tally t{&out, day};
    if (study != nullptr && study[0] != 0) out.log = readreviews(study, countanswer, &t);
    // With answers yesterday and the day before but none today, from is 1 and the streak comes to
    // 2.
    const long from = drilledago(0) ? 0 : 1;  // a day not drilled yet does not end the streak
    while (drilledago(from + out.streak)) ++out.streak;
}

int slotofposition(uint64_t key, bool white) {
    placesround();
    for (int slot = 0; slot < NODESLOTS; ++slot) {
        if (!usedslot(slot)) continue;
        const Place& before = placefrom(slot);
        if (before.key == key && before.chess.white == white) return slot;
    }
    return NODESLOTS;
}

int numberedsan(int slot, const Move& m, char* out, int capacity) {
    const Place& before = placefrom(slot);
    // Node numbers count half-moves from 1: 3 and 4 both give move 2, White's and Black's.
    const int number = (placenodes()[slot].number + 1) / 2;
    char san[SANSIZE + 8];
    if (before.legal && before.known && islegal(before.chess, m)) {
        writesan(before.chess, m, san);
    } else {
        // A move that cannot be put in SAN is written by its squares, with the tens for the rank
        // and the units for the file: 52 becomes b5.
        std::snprintf(san, sizeof san, "%c%d%c%d", 'a' + (m.from % 10 + 9) % 10, (m.from / 10) % 10, 'a' + (m.to % 10 + 9) % 10,
                      (m.to / 10) % 10);
    }
    const int n = std::snprintf(out, static_cast<size_t>(capacity), before.chess.white ? "%d. %s" : "%d... %s", number, san);
    // snprintf returns the length the whole text would need, so a cut text is reported as what
    // fits.
    return n < capacity ? n : capacity - 1;
}

int studymove(int slot, char* out, int capacity) { return numberedsan(slot, moveofnode(slot), out, capacity); }

int leadingmoves(int slot, char* out, int capacity) {
    static int16_t path[NODESLOTS];
    const int n = placepath(slot, path, NODESLOTS);
    int len = 0;
    out[0] = 0;
    if (n < 0) return std::snprintf(out, static_cast<size_t>(capacity), "(its line's start)");
    // The path's last entry is the slot's own move, which is left out.
    for (int i = 0; i + 1 < n && len < capacity - 1; ++i) {
        char move[SANSIZE + 12];
        const int s = path[i];
        const bool white = placefrom(s).chess.white;
        if (white || i == 0) {
            numberedsan(s, moveofnode(s), move, sizeof move);
        } else {
            char san[SANSIZE + 12];
            numberedsan(s, moveofnode(s), san, sizeof san);
            std::snprintf(move, sizeof move, "%s", std::strchr(san, ' ') + 1);  // no number after White's move
        }
        len += std::snprintf(out + len, static_cast<size_t>(capacity - len), "%s%s", len == 0 ? "" : " ", move);
    }
    if (len >= capacity) len = capacity - 1;
    if (n <= 1) len = std::snprintf(out, static_cast<size_t>(capacity), "start");
    return len;
}

namespace {

struct MissFilter {
    long since;
    MissVisit visit;
    void* context;
};

}  // namespace

ReviewRead logmisses(const char* study, long since, MissVisit visit, void* context) {
    MissFilter f{since, visit, context};
    return readreviews(
        study,
        [](const Review& r, void* c) {
            const MissFilter& f = *static_cast<MissFilter*>(c);
            if (r.grade == 'R' || r.day < f.since) return;
            f.visit(r, slotofposition(r.key, r.white), f.context);
        },
        &f);
}

namespace {

// The tables emptied: no move, no line but line 0 at the initial position.
void emptystudy() {
    for (NodeRecord& n : nodes) {
        std::memset(&n, 0, sizeof n);
        n.line = -1;
        n.previndex = NOPREV;
        n.nextindex = ENDINDEX;
    }
    makeroot(nodes[0]);
    linetableinit();
    for (int line = 1; line < LINES; ++line) linebranch[line] = BranchRecord{0, 0, 0};
    linebranch[0] = BranchRecord{-1, -1, -1};
    highline = 0;
}

// A move appended to the tables as slot `slot`, played on `pos`.
void putmove(int slot, int line, int number, const Move& m, int prev, Code* pos, int lastfrom, int lastto) {
    NodeRecord& r = nodes[slot];
    Code material;
    const Code kind = notebookplay(pos, m.from, m.to, m.promo, lastfrom, lastto, material);
    r.number = number;
    r.line = line;
    r.fromsquare = m.from;
    r.tosquare = m.to;
    r.material = material;
    r.special = kind;
    r.nextindex = ENDINDEX;
    r.previndex = prev;
    // Only a move of the same line is linked on. The first move of a variation leaves its
    // predecessor's link at the main line's next move.
    if (prev >= 0 && nodes[prev].line == line) nodes[prev].nextindex = slot;
}

}  // namespace

std::string misspgn(int slot, const Review& r, const char* event) {
    static int16_t path[NODESLOTS];
    static Move moves[NODESLOTS];
    const int n = placepath(slot, path, NODESLOTS);
    if (n <= 0) return std::string();
    for (int i = 0; i < n; ++i) moves[i] = moveofnode(path[i]);
    // The texts and moves must be taken now, since emptystudy clears the tables in memory. ownsan
    // points into studysan, past the move number.
    char studysan[SANSIZE + 12], played[SANSIZE + 12], date[16];
    studymove(slot, studysan, sizeof studysan);
    numberedsan(slot, Move{r.from, r.to, r.promo}, played, sizeof played);
    daytext(r.day, date, sizeof date);
    const char* ownsan = std::strrchr(studysan, ' ') + 1;

    emptystudy();
    Code pos[100], before[100];
    initialposition(pos);
    int lastfrom = 0, lastto = 0;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) std::memcpy(before, pos, sizeof before);
        putmove(i + 1, 0, i + 1, moves[i], i == 0 ? NOPREV : i, pos, lastfrom, lastto);
        lastfrom = moves[i].from, lastto = moves[i].to;
    }
    // The move played, a line of its own from the position before the study's move.
    const int from = n - 1;
    linebranch[1] = BranchRecord{-1, static_cast<int16_t>(from), 0};
    for (int cell = 11; cell <= 88; ++cell) linestart[1][cell] = before[cell];
    encodebranch(1, from);
    const int pf = n >= 2 ? moves[n - 2].from : 0, pt = n >= 2 ? moves[n - 2].to : 0;
    putmove(n + 1, 1, n, Move{r.from, r.to, r.promo}, n >= 2 ? n - 1 : NOPREV, before, pf, pt);
    highline = 1;
    placesround();
    Notes notes;
    notes[{1, n}] = std::string("Played in the drill on ") + date + "; the study has " + ownsan + ".";
    (void)played;
    return exportpgn(event, notes, std::string(), true);
}

// Calendar days through the C library's calendar of universal time: a day
// number is a date there whatever the local zone.
void daytext(long day, char* out, int capacity) {
    const std::time_t t = static_cast<std::time_t>(day) * 86400;
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::snprintf(out, static_cast<size_t>(capacity), "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

bool textday(const char* text, long& day) {
    int y = 0, m = 0, d = 0;
    char rest = 0;
    // The trailing %c catches text after the date, so only a return of 3 is a date with nothing
    // behind it.
    if (std::sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    day = static_cast<long>(timegm(&tm) / 86400);
    char back[16];
    daytext(day, back, sizeof back);
    // timegm carries 2023-02-31 over to 2023-03-03, so the text written back differs. The same
    // comparison refuses 2023-2-5, which lacks its zeros.
    return std::strncmp(back, text, 10) == 0;  // 31 February is no day
}

}  // namespace lw
