// The journal: fixed 256-byte records, each with a CRC-32 (zlib) of its
// other bytes. A journal begins with a begin record and a full image of the
// study's tables; after it, every pass that changed something adds patch
// records (bytes of one table at an offset) closed by a commit record. On
// reading, patches count only up to the last sound commit, so a torn last
// record costs the last change and nothing else. A journal that has grown
// long, or that a write failed on, is replaced by a fresh one: a begin
// record and the tables as they stand, written under a temporary name and
// renamed over it.
#include "files/journal.h"

#include <strings.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "files/gamefiles.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/journalfile.h"
#include "platform/platform.h"
#include "rules/movegen.h"
#include "tree/sidepanel.h"

namespace lw {

bool journalenabled = false;

namespace {

enum Kind : uint8_t { BEGIN = 1, PATCH = 2, COMMIT = 3 };
// What a commit closes: a change to the study, or only a new position shown.
enum Change : uint8_t { MOVE = 1, TAKEBACK, NEWLINE, LINEREMOVED, OTHER, VIEW };

struct Record {
    char magic[4];
    uint32_t seq;        // 0 for the begin record, then one more each record
    uint8_t kind;
    uint8_t what;        // patch: the table; commit: the change
    uint16_t length;     // patch: bytes of data used
    uint32_t offset;     // patch: where in the table
    uint32_t changes;    // commit: changes so far
    float clock;         // time of day
    uint8_t data[JOURNALDATA];
    uint32_t reserved;
    uint32_t crc;        // of every byte before it
};
static_assert(sizeof(Record) == JOURNALRECORD, "a journal record is 256 bytes");
constexpr char MAGIC[4] = {'L', 'W', 'J', '1'};

// Where the user stands and what the study is called: restored with the tables.
struct State {
    NodeRecord curnode;
    int16_t curindex, linenum, highline, pendingprev, whiteturn, unsaved;
    char gamename[GAMENAMESIZE];
    Code board[100];
};

struct Begin {
    uint8_t mark;
    uint8_t paired;      // the study's files were there when it began
    uint8_t pad[2];
    uint32_t gamecrc, linecrc;
    int32_t gamelen, linelen;
    char gamefile[GAMENAMESIZE], linefile[GAMENAMESIZE];
    // Changes since the study began that journals before this one held (it
    // replaced them as they grew, or after a failed write), and the time of
    // day of the first; 0 and -1 in a journal that began with its study.
    uint32_t carried;
    float firstchange;
};
static_assert(sizeof(Begin) <= JOURNALDATA, "the begin record's data fits");

// The tables a journal holds, in memory (live), as last written (shadow) and
// as read back from a journal (image).
struct Tables {
    NodeRecord nodes[NODESLOTS];
    Code linestart[LINES][91];
    BranchRecord linebranch[LINES];
    State state;
};
constexpr int TABLES = 4;
Tables shadow, image;
State live;

// What the tables hold before any study: a journal holds only where its
// study differs from this (free slots, unused lines), on writing and reading alike.
void blanktables(Tables& t) {
    std::memset(&t, 0, sizeof t);
    for (NodeRecord& n : t.nodes) n.line = -1;
    for (auto& row : t.linestart) {
        for (Code& c : row) c = code("  ");
        row[11] = code("NU");
    }
}

uint8_t* tablein(Tables& t, int which) {
    switch (which) {
    case 0: return reinterpret_cast<uint8_t*>(t.nodes);
    case 1: return reinterpret_cast<uint8_t*>(t.linestart);
    case 2: return reinterpret_cast<uint8_t*>(t.linebranch);
    default: return reinterpret_cast<uint8_t*>(&t.state);
    }
}

const uint8_t* livetable(int which) {
    switch (which) {
    case 0: return reinterpret_cast<const uint8_t*>(nodes);
    case 1: return reinterpret_cast<const uint8_t*>(linestart);
    case 2: return reinterpret_cast<const uint8_t*>(linebranch);
    default: return reinterpret_cast<const uint8_t*>(&live);
    }
}

constexpr long tablesize(int which) {
    return which == 0 ? sizeof(Tables::nodes)
                      : which == 1 ? sizeof(Tables::linestart) : which == 2 ? sizeof(Tables::linebranch) : sizeof(State);
}

void takestate(State& s) {
    std::memset(&s, 0, sizeof s);
    s.curnode = curnode;
    s.curindex = curindex;
    s.linenum = linenum;
    s.highline = highline;
    s.pendingprev = pendingprev;
    s.whiteturn = whiteturn;
    s.unsaved = unsaved;
    std::memcpy(s.gamename, gamename, sizeof s.gamename);
    s.gamename[GAMENAMESIZE - 1] = 0;
    std::memcpy(s.board, board, sizeof s.board);
}

// ---------------------------------------------------------------- writing

// While the journal cannot be written, a fresh one is tried this often.
constexpr double RETRYSECONDS = 1.0;

int journal = 0;                    // platform journal number, 0 for none
char journalname[JOURNALNAMESIZE];
uint32_t nextseq = 0;
uint32_t changecount = 0;           // changes since the study began (new, loaded, saved, recovered)
float firstchange = -1;             // time of day of the first of them
Begin begun{};                      // the begin record of the study's journals
long filebytes = 0;                 // the journal's length as written
// A write failed: the changes since are on no disk until a fresh journal is.
bool behind = false;
double lasttry = 0;                 // when a fresh journal was last tried, while behind
constexpr int OUTRECORDS = 192;     // a whole begin fits (the tables are about 35 KB at most)
Record out[OUTRECORDS];
int outcount = 0;
bool outfailed = false;

struct Stamp {
    bool set = false;
    Begin pair{};
};
Stamp stamp;

uint32_t crcof(const void* data, long len) {
    return static_cast<uint32_t>(::crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(len)));
}

void seal(Record& r) { r.crc = crcof(&r, offsetof(Record, crc)); }

Record& newrecord(uint8_t kind) {
    if (outcount == OUTRECORDS) {
        const long bytes = static_cast<long>(outcount) * JOURNALRECORD;
        if (!behind && appendjournal(journal, out, bytes))
            filebytes += bytes;
        else
            outfailed = true;
        outcount = 0;
    }
    Record& r = out[outcount++];
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.magic, MAGIC, sizeof MAGIC);
    r.seq = nextseq++;
    r.kind = kind;
    r.clock = static_cast<float>(platform().clock());
    return r;
}

void patch(int which, long offset, long len, const uint8_t* data) {
    Record& r = newrecord(PATCH);
    r.what = static_cast<uint8_t>(which);
    r.offset = static_cast<uint32_t>(offset);
    r.length = static_cast<uint16_t>(len);
    std::memcpy(r.data, data, static_cast<size_t>(len));
    seal(r);
}

// Patches for the bytes of a table that differ from its shadow, by 16-byte
// blocks (a node record each, in the node store). A patch runs from a block
// that differs to the last one that differs within a record's reach, equal
// blocks between included, so a table never takes more records than its
// size in whole records' data, however its changes lie.
bool difftable(int which) {
    const uint8_t* now = livetable(which);
    uint8_t* was = tablein(shadow, which);
    const long size = tablesize(which);
    bool changed = false;
    for (long at = 0; at < size;) {
        const long block = size - at < 16 ? size - at : 16;
        if (std::memcmp(now + at, was + at, static_cast<size_t>(block)) == 0) {
            at += block;
            continue;
        }
        long end = at + block;
        for (long next = end; next < size;) {
            const long b = size - next < 16 ? size - next : 16;
            if (next + b - at > JOURNALDATA) break;
            if (std::memcmp(now + next, was + next, static_cast<size_t>(b)) != 0) end = next + b;
            next += b;
        }
        patch(which, at, end - at, now + at);
        std::memcpy(was + at, now + at, static_cast<size_t>(end - at));
        changed = true;
        at = end;
    }
    return changed;
}

int usednodes(const NodeRecord* store) {
    int n = 0;
    for (int i = 0; i < NODESLOTS; ++i) n += store[i].line != -1;
    return n;
}

int usedlines(const BranchRecord* b) {
    int n = 0;
    for (int i = 0; i < LINES; ++i) n += b[i].inuse == -1;
    return n;
}

Change changeof() {
    const int nodesnow = usednodes(nodes), nodeswere = usednodes(shadow.nodes);
    const int linesnow = usedlines(linebranch), lineswere = usedlines(shadow.linebranch);
    if (nodesnow > nodeswere) return MOVE;
    if (nodesnow < nodeswere) return TAKEBACK;
    if (linesnow > lineswere) return NEWLINE;
    if (linesnow < lineswere) return LINEREMOVED;
    // The first move of a study takes the root's slot: as many nodes as before.
    if (std::memcmp(nodes, shadow.nodes, sizeof nodes) != 0) return MOVE;
    return OTHER;
}

void commit(Change what) {
    Record& r = newrecord(COMMIT);
    r.what = what;
    r.changes = changecount;
    seal(r);
}

// The records of a pass into the file (not yet synced).
bool flush() {
    const long bytes = static_cast<long>(outcount) * JOURNALRECORD;
    const bool ok = appendjournal(journal, out, bytes) && !outfailed;
    if (ok) filebytes += bytes;
    outcount = 0;
    outfailed = false;
    return ok;
}

bool studychanged() {
    return std::memcmp(nodes, shadow.nodes, sizeof nodes) != 0 ||
           std::memcmp(linestart, shadow.linestart, sizeof linestart) != 0 ||
           std::memcmp(linebranch, shadow.linebranch, sizeof linebranch) != 0 || live.highline != shadow.state.highline ||
           live.unsaved != shadow.state.unsaved || std::strcmp(live.gamename, shadow.state.gamename) != 0;
}

// The journal's file name: after the study, or "linewise" for a study not
// named yet; a name that another program holds, a journal kept from before,
// or anything else under the name, is passed over.
void choosename(char* name) {
    char base[GAMENAMESIZE];
    std::snprintf(base, sizeof base, "%s", gamename[0] != 0 ? gamename : "linewise");
    if (char* dot = std::strrchr(base, '.'); dot != nullptr && dot != base) *dot = 0;
    // Journals live in the current directory, whatever folder the study is in.
    for (char* p = base; *p != 0; ++p)
        if (*p == '\\' || *p == '/') *p = '-';
    for (int k = 1; k <= 9; ++k) {
        if (k == 1)
            std::snprintf(name, JOURNALNAMESIZE, "%s%s", base, JOURNALSUFFIX);
        else
            std::snprintf(name, JOURNALNAMESIZE, "%s.%d%s", base, k, JOURNALSUFFIX);
        if (journal != 0 && std::strcmp(name, journalname) == 0) return;
        char probe[1];
        if (!journaltaken(name) && readquietly(name, probe, 0) < 0) return;
    }
}

void pairof(Begin& b) {
    b.paired = 0;
    b.gamefile[0] = b.linefile[0] = 0;
    if (gamename[0] == 0 || !studyfilenames(gamename, b.gamefile, b.linefile, GAMENAMESIZE)) return;
    static uint8_t bytes[LINEBYTES + 1];
    b.gamelen = static_cast<int32_t>(readquietly(b.gamefile, bytes, sizeof bytes));
    b.gamecrc = b.gamelen < 0 ? 0 : crcof(bytes, b.gamelen);
    b.linelen = static_cast<int32_t>(readquietly(b.linefile, bytes, sizeof bytes));
    b.linecrc = b.linelen < 0 ? 0 : crcof(bytes, b.linelen);
    b.paired = b.gamelen >= 0 ? 1 : 0;
}

bool samepair(const Begin& a, const Begin& b) {
    return a.gamelen == b.gamelen && a.linelen == b.linelen && a.gamecrc == b.gamecrc && a.linecrc == b.linecrc;
}

// A fresh journal of the study as it stands (the begin record, then the
// tables), under this program's name for it, in place of the one before:
// false, with the name tried, when it could not be written.
bool renew(char* name) {
    choosename(name);
    nextseq = 0;
    outcount = 0;
    outfailed = false;
    Record& b = newrecord(BEGIN);
    b.what = begun.mark;
    begun.carried = changecount;
    begun.firstchange = firstchange;
    std::memcpy(b.data, &begun, sizeof begun);
    seal(b);
    blanktables(shadow);
    takestate(live);
    for (int t = 0; t < TABLES; ++t) difftable(t);
    commit(VIEW);
    const long bytes = static_cast<long>(outcount) * JOURNALRECORD;
    const int fresh = startjournal(name, out, bytes);
    outcount = 0;
    if (fresh == 0) return false;
    if (journal != 0) closejournal(journal, std::strcmp(name, journalname) != 0);
    journal = fresh;
    std::snprintf(journalname, sizeof journalname, "%s", name);
    filebytes = bytes;
    return true;
}

// A write failed: from now on nothing is appended (the file holds the study
// up to its last sound commit), and a fresh journal is tried now and then.
// Said once.
void fallbehind(const char* name) {
    lasttry = platform().clock();
    if (behind) return;
    behind = true;
    panelnotice("Moves not safe:", "cannot write file", name);
}

// While behind: a fresh journal, when there is room for it again, takes
// every change made since; said once more.
void catchup() {
    const double now = platform().clock();
    // The platform, which sleeps until input, wakes for the next try.
    lookagainat(lasttry + RETRYSECONDS);
    if (now >= lasttry && now - lasttry < RETRYSECONDS) return;
    lasttry = now;
    char name[JOURNALNAMESIZE];
    if (!renew(name)) return;
    behind = false;
    panelnotice("Moves safe again:", "journal written");
}

// The journal starts afresh from the study in memory: a new study, a load,
// a save or a recovery (its changes so far carried).
void startafresh(JournalMark mark, const Begin* pair, uint32_t changes = 0, float first = -1) {
    // Changes no save took stay in their journal, for the next start to offer.
    const bool keepold = journal != 0 && (shadow.state.unsaved != 0 || behind) &&
                         (mark == JournalMark::newstudy || mark == JournalMark::loaded);
    if (keepold) {
        closejournal(journal, false);
        journal = 0;
    }
    begun = Begin{};
    if (pair != nullptr) {
        begun = *pair;
    } else if (mark == JournalMark::loaded || mark == JournalMark::saved) {
        pairof(begun);
    } else {
        stamp = Stamp{};  // a new study: no pair of its own yet
    }
    begun.mark = static_cast<uint8_t>(mark);
    changecount = changes;
    firstchange = first;
    behind = false;
    char name[JOURNALNAMESIZE];
    if (!renew(name)) fallbehind(name);
}

}  // namespace

void stamppair(const char* gamefile, const char* linefile) {
    (void)linefile;
    char saved[GAMENAMESIZE];
    std::snprintf(saved, sizeof saved, "%s", gamename);
    std::snprintf(gamename, GAMENAMESIZE, "%s", gamefile);
    pairof(stamp.pair);
    std::snprintf(gamename, GAMENAMESIZE, "%s", saved);
    stamp.set = true;
}

bool pairchangedsince(const char* gamefile, const char* linefile) {
    if (!stamp.set || strcasecmp(stamp.pair.gamefile, gamefile) != 0) return false;
    (void)linefile;
    Begin now{};
    char saved[GAMENAMESIZE];
    std::snprintf(saved, sizeof saved, "%s", gamename);
    std::snprintf(gamename, GAMENAMESIZE, "%s", gamefile);
    pairof(now);
    std::snprintf(gamename, GAMENAMESIZE, "%s", saved);
    return now.paired != 0 && !samepair(now, stamp.pair);
}

void journalmark(JournalMark mark) {
    if (mark == JournalMark::loaded || mark == JournalMark::saved) {
        char g[GAMENAMESIZE], l[GAMENAMESIZE];
        if (studyfilenames(gamename, g, l, GAMENAMESIZE)) stamppair(g, l);
    }
    if (!journalenabled) return;
    startafresh(mark, nullptr);
}

void journalpass() {
    if (journal == 0 && !behind) return;
    takestate(live);
    const bool study = studychanged();
    const bool changed = study || std::memcmp(&live, &shadow.state, sizeof live) != 0;
    if (changed) {
        Change what = VIEW;
        if (study) {
            what = changeof();
            if (changecount++ == 0) firstchange = static_cast<float>(platform().clock());
        }
        for (int t = 0; t < TABLES; ++t) difftable(t);
        commit(what);
    }
    if (behind) {
        // Nothing goes into a journal that missed a change: the fresh one takes them all.
        outcount = 0;
        outfailed = false;
        catchup();
        return;
    }
    if (!changed) return;
    // The change is in the file before the frame shows it; the wait for the
    // disk comes after that frame.
    bool ok = flush();
    if (study) {
        platform().showframe();
        ok = syncjournal(journal) && ok;
    }
    char name[JOURNALNAMESIZE];
    if (!ok)
        fallbehind(journalname);
    else if (filebytes >= JOURNALBOUND && !renew(name))
        fallbehind(name);
}

void journaldiscard() {
    if (journal != 0) closejournal(journal, true);
    journal = 0;
    behind = false;
}

void journalend() {
    if (journal == 0 && !behind) return;
    char name[JOURNALNAMESIZE];
    // A last try for the changes a failed write left on no disk.
    if (behind && unsaved != 0 && renew(name)) behind = false;
    if (!behind && outcount > 0 && flush()) syncjournal(journal);
    if (journal != 0) closejournal(journal, unsaved == 0);
    journal = 0;
    behind = false;
}

// ---------------------------------------------------------------- reading

namespace {

Begin readbegin{};
constexpr int INRECORDS = 64;
Record in[INRECORDS];

bool sound(const Record& r, uint32_t seq) {
    return std::memcmp(r.magic, MAGIC, sizeof MAGIC) == 0 && r.seq == seq &&
           r.crc == crcof(&r, offsetof(Record, crc)) && (r.kind == BEGIN || r.kind == PATCH || r.kind == COMMIT);
}

bool applypatch(const Record& r) {
    if (r.what >= TABLES || r.length > JOURNALDATA) return false;
    if (static_cast<long>(r.offset) + r.length > tablesize(r.what)) return false;
    std::memcpy(tablein(image, r.what) + r.offset, r.data, r.length);
    return true;
}

// The tables a journal gives are installed only when they are a study the
// program could have made (the check a loaded study passes), and where the
// user stands lies inside them.
bool soundimage() {
    static Study study;
    std::memcpy(study.nodes, image.nodes, sizeof study.nodes);
    std::memcpy(study.linestart, image.linestart, sizeof study.linestart);
    std::memcpy(study.linebranch, image.linebranch, sizeof study.linebranch);
    const State& s = image.state;
    study.highline = s.highline;
    if (checkstudy(study) != StudyCheck::study) return false;
    if (s.curindex < 0 || s.curindex > ENDINDEX || s.pendingprev < NOPREV || s.pendingprev > ENDINDEX) return false;
    if (s.linenum < 0 || s.linenum >= LINES) return false;
    if (s.whiteturn != -1 && s.whiteturn != 0) return false;
    return soundposition(s.board);
}

// A time of day from a record, -1 when it is none.
double timeofday(float t) { return t >= 0 && t < 86400 ? t : -1; }

// More changes than any session makes: a count past it is no count.
constexpr uint32_t MOSTCHANGES = 100000000;

}  // namespace

bool readjournalfile(int j, JournalContents& c) {
    c = JournalContents{};
    // First the sound records up to the last commit; then their patches.
    long lastcommit = -1;
    uint32_t seq = 0;
    bool begins = false;
    for (long at = 0;; at += INRECORDS) {
        const long got = readjournal(j, at * JOURNALRECORD, in, sizeof in);
        if (got <= 0) break;
        const int whole = static_cast<int>(got / JOURNALRECORD);
        int k = 0;
        for (; k < whole; ++k, ++seq) {
            const Record& r = in[k];
            if (!sound(r, seq) || (seq == 0) != (r.kind == BEGIN)) break;
            if (r.kind == BEGIN) {
                std::memcpy(&readbegin, r.data, sizeof readbegin);
                readbegin.gamefile[GAMENAMESIZE - 1] = readbegin.linefile[GAMENAMESIZE - 1] = 0;
                if (readbegin.carried > MOSTCHANGES) readbegin.carried = 0;
                c.changes = static_cast<int>(readbegin.carried);
                c.since = c.changes > 0 ? timeofday(readbegin.firstchange) : timeofday(r.clock);
                begins = true;
            }
            if (r.kind == COMMIT) {
                lastcommit = static_cast<long>(seq);
                // Counted here, not taken from the record: only whole commits count.
                if (r.what != VIEW) {
                    if (c.changes == 0) c.since = timeofday(r.clock);
                    ++c.changes;
                }
            }
        }
        if (k < whole || whole < INRECORDS) break;
    }
    if (!begins || lastcommit < 0) return false;
    c.records = static_cast<int>(lastcommit + 1);
    blanktables(image);
    for (long at = 0; at <= lastcommit; at += INRECORDS) {
        const long got = readjournal(j, at * JOURNALRECORD, in, sizeof in);
        const int whole = static_cast<int>(got / JOURNALRECORD);
        for (int k = 0; k < whole && at + k <= lastcommit; ++k)
            if (in[k].kind == PATCH && !applypatch(in[k])) return false;
    }
    image.state.gamename[GAMENAMESIZE - 1] = 0;
    if (!soundimage()) return false;
    c.mark = static_cast<JournalMark>(readbegin.mark);
    std::memcpy(c.gamename, image.state.gamename, sizeof c.gamename);
    c.unsaved = image.state.unsaved != 0;
    if (readbegin.paired != 0) {
        Begin now{};
        char saved[GAMENAMESIZE];
        std::snprintf(saved, sizeof saved, "%s", gamename);
        std::snprintf(gamename, GAMENAMESIZE, "%s", readbegin.gamefile);
        pairof(now);
        std::snprintf(gamename, GAMENAMESIZE, "%s", saved);
        c.pairchanged = !samepair(now, readbegin);
    }
    return true;
}

void installrecovered() {
    std::memcpy(nodes, image.nodes, sizeof nodes);
    std::memcpy(linestart, image.linestart, sizeof linestart);
    std::memcpy(linebranch, image.linebranch, sizeof linebranch);
    const State& s = image.state;
    curnode = s.curnode;
    curindex = s.curindex;
    linenum = s.linenum;
    highline = s.highline;
    pendingprev = s.pendingprev;
    std::memcpy(gamename, s.gamename, sizeof gamename);
    mousecall(2);
    cls();
    fullredraw(s.board);
    for (int cell = 0; cell < 100; ++cell) board[cell] = s.board[cell], screenboard[cell] = s.board[cell];
    whiteturn = s.whiteturn;
    forcegen = -1;
    setunsaved(s.unsaved != 0);
    mousecall(1);
}

// ---------------------------------------------------------------- at start

namespace {

void writerow(int row, const char* text) {
    locate(row, 62);
    writetext("                  ");
    locate(row, 62);
    writetext(text);
}

// One journal left behind: the question, and what the answer does.
bool offer(const char* name) {
    const int j = openleftover(name);
    if (j == 0) return false;
    JournalContents c;
    if (!readjournalfile(j, c)) {
        // Nothing in it to recover (cut off before its first records were whole).
        char aside[JOURNALNAMESIZE + 16];
        setjournalaside(j, aside, sizeof aside);
        return false;
    }
    if (!c.unsaved) {
        // Left by a program that had saved everything: nothing to offer.
        closejournal(j, true);
        return false;
    }
    mousecall(2);
    blanksidepanel(24);
    char text[40];
    writerow(2, "Moves not saved");
    writerow(3, "by a program that");
    writerow(4, "has ended:");
    std::snprintf(text, sizeof text, "%d change%s", c.changes, c.changes == 1 ? "" : "s");
    writerow(6, text);
    const long since = static_cast<long>(c.since < 0 ? 0 : c.since);
    std::snprintf(text, sizeof text, "since %02ld:%02ld", since / 3600 % 24, since / 60 % 60);
    writerow(7, text);
    char study[GAMENAMESIZE];
    std::snprintf(study, sizeof study, "%s", c.gamename);
    if (char* dot = std::strrchr(study, '.'); dot != nullptr && dot != study) *dot = 0;
    if (study[0] == 0) {
        writerow(8, "study not named");
    } else {
        std::snprintf(text, sizeof text, "study %.12s", study);
        writerow(8, text);
    }
    // The board behind the offer is a new study's: the position Y brings back is named.
    std::snprintf(text, sizeof text, "line %d node %d", image.state.linenum, int(image.state.curnode.number));
    writerow(9, text);
    if (c.pairchanged) {
        writerow(10, "Its files were");
        writerow(11, "saved again since.");
    }
    writerow(13, "Y  recover them");
    writerow(14, "N  set them aside");
    char answer = 0;
    while (answer == 0) {
        const Key k = waitkey();
        char ch = k.extended() ? 0 : static_cast<char>(k.code());
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (ch == 'Y' || ch == 'N') answer = ch;
    }
    blanksidepanel(24);
    bool recovered = false;
    if (answer == 'Y') {
        installrecovered();
        const Begin pair = readbegin;
        if (journalenabled) {
            // The journal left behind becomes this program's own, started
            // afresh (under its name, when the study's name gives that one):
            // should that fail, it stays as it is, for the next start.
            journal = j;
            std::snprintf(journalname, sizeof journalname, "%s", name);
            startafresh(JournalMark::recovered, &pair, static_cast<uint32_t>(c.changes),
                        static_cast<float>(c.since));
        } else {
            closejournal(j, true);
        }
        if (pair.paired != 0) {
            stamp.pair = pair;
            stamp.set = true;
        }
        recovered = true;
    } else {
        char aside[JOURNALNAMESIZE + 16];
        if (!setjournalaside(j, aside, sizeof aside)) closejournal(j, false);
    }
    drawsidepanel();
    mousecall(1);
    return recovered;
}

}  // namespace

namespace {
bool offered = false;  // journals left behind were offered at this run's first study
}

bool journalstartup() {
    if (!journalenabled) return false;
    if (offered) {
        startafresh(JournalMark::newstudy, nullptr);
        return false;
    }
    offered = true;
    settleleftovers();  // saves killed half-way, finished or rolled back first
    clearjournaltemps(JOURNALSUFFIX);  // and journals that never took their names
    static char names[8][JOURNALNAMESIZE];
    const int n = leftoverjournals(JOURNALSUFFIX, names, 8);
    bool recovered = false;
    // One study is recovered at a time: journals after it wait for the next start.
    for (int i = 0; i < n && !recovered; ++i) recovered = offer(names[i]);
    if (!recovered) startafresh(JournalMark::newstudy, nullptr);
    return recovered;
}

void journalload() {
    if (journal != 0) closejournal(journal, false);
    journal = 0;
    journalname[0] = 0;
    outcount = 0;
    behind = false;
    changecount = 0;
    firstchange = -1;
    offered = false;
    stamp = Stamp{};
}

}  // namespace lw
