// The journal: fixed 256-byte records, each with a CRC-32 (zlib) of its
// other bytes. A journal begins with a begin record and a full image of the
// study's tables; after it, every pass that changed something adds patch
// records (bytes of one table at an offset) closed by a commit record. On
// reading, patches count only up to the last sound commit, so a torn last
// record costs the last change and nothing else.
#include "files/journal.h"

#include <strings.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "files/gamefiles.h"
#include "graphics/render.h"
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

int journal = 0;                    // platform journal number, 0 for none
char journalname[JOURNALNAMESIZE];
uint32_t nextseq = 0;
uint32_t changecount = 0;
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
        if (!appendjournal(journal, out, static_cast<long>(outcount) * JOURNALRECORD, false)) outfailed = true;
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

bool flush(bool sync) {
    const bool ok = appendjournal(journal, out, static_cast<long>(outcount) * JOURNALRECORD, sync) && !outfailed;
    outcount = 0;
    outfailed = false;
    return ok;
}

// The journal could not be written: said once, and no more journal until the
// next start of one.
void journalfailed() {
    closejournal(journal, false);
    journal = 0;
    panelnotice("Cannot write file", journalname);
}

bool studychanged() {
    return std::memcmp(nodes, shadow.nodes, sizeof nodes) != 0 ||
           std::memcmp(linestart, shadow.linestart, sizeof linestart) != 0 ||
           std::memcmp(linebranch, shadow.linebranch, sizeof linebranch) != 0 || live.highline != shadow.state.highline ||
           live.unsaved != shadow.state.unsaved || std::strcmp(live.gamename, shadow.state.gamename) != 0;
}

// The journal's file name: after the study, or "linewise" for a study not
// named yet; a name that another program holds, or a journal kept from
// before, is passed over.
void choosename(char* name, const char* adopt) {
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
        const bool ours = journal != 0 && std::strcmp(name, journalname) == 0;
        const bool adopted = adopt != nullptr && std::strcmp(name, adopt) == 0;
        if (ours || adopted) return;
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

void startafresh(JournalMark mark, const char* adopt, const Begin* pair) {
    char name[JOURNALNAMESIZE];
    // Changes no save took stay in their journal, for the next start to offer.
    const bool keepold = journal != 0 && shadow.state.unsaved != 0 &&
                         (mark == JournalMark::newstudy || mark == JournalMark::loaded);
    if (keepold) {
        closejournal(journal, false);
        journal = 0;
    }
    choosename(name, adopt);
    nextseq = 0;
    changecount = 0;
    outcount = 0;
    outfailed = false;
    Record& b = newrecord(BEGIN);
    b.what = static_cast<uint8_t>(mark);
    Begin info{};
    if (pair != nullptr) {
        info = *pair;
    } else if (mark == JournalMark::loaded || mark == JournalMark::saved) {
        pairof(info);
    } else {
        stamp = Stamp{};  // a new study: no pair of its own yet
    }
    info.mark = static_cast<uint8_t>(mark);
    std::memcpy(b.data, &info, sizeof info);
    seal(b);
    blanktables(shadow);
    takestate(live);
    for (int t = 0; t < TABLES; ++t) difftable(t);
    commit(VIEW);
    const int fresh = startjournal(name, out, static_cast<long>(outcount) * JOURNALRECORD);
    outcount = 0;
    if (fresh == 0) {
        // The journal before, if any, goes on as it was.
        panelnotice("Cannot write file", name);
        return;
    }
    if (journal != 0) closejournal(journal, std::strcmp(name, journalname) != 0);
    journal = fresh;
    std::snprintf(journalname, sizeof journalname, "%s", name);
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
    startafresh(mark, nullptr, nullptr);
}

void journalpass() {
    if (journal == 0) return;
    takestate(live);
    const bool study = studychanged();
    if (!study && std::memcmp(&live, &shadow.state, sizeof live) == 0) return;
    Change what = VIEW;
    if (study) {
        // The frame that shows the change first, then the wait for the disk.
        platform().showframe();
        what = changeof();
        ++changecount;
    }
    for (int t = 0; t < TABLES; ++t) difftable(t);
    commit(what);
    if (!flush(study)) journalfailed();
}

void journaldiscard() {
    if (journal == 0) return;
    closejournal(journal, true);
    journal = 0;
}

void journalend() {
    if (journal == 0) return;
    if (outcount > 0) flush(true);
    closejournal(journal, unsaved == 0);
    journal = 0;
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

// A position the screen can show: piece codes on the squares, the frame off the board.
bool soundposition(const Code* cells) {
    for (int cell = 11; cell <= 88; ++cell)
        if (onboard(cell) ? !ispiececode(cells[cell]) : !(cells[cell] == KO)) return false;
    return true;
}

// The tables a journal gives are installed only when they are a study the
// program could have made: the node store passes the check a loaded game
// file passes, and where the user stands lies inside the tables.
bool soundimage() {
    const State& s = image.state;
    if (checkgamefile(reinterpret_cast<const uint8_t*>(image.nodes), GAMEBYTES) != StudyCheck::study) return false;
    if (s.curindex < 0 || s.curindex > ENDINDEX || s.pendingprev < NOPREV || s.pendingprev > ENDINDEX) return false;
    if (s.linenum < 0 || s.linenum >= LINES || s.highline < 0 || s.highline >= LINES) return false;
    if (s.whiteturn != -1 && s.whiteturn != 0) return false;
    if (!soundposition(s.board)) return false;
    for (int line = 0; line < LINES; ++line) {
        const int16_t inuse = image.linebranch[line].inuse;
        if (inuse != 0 && inuse != -1) return false;
        if ((line == 0 || inuse == -1) && !soundposition(image.linestart[line])) return false;
    }
    return true;
}

}  // namespace

bool readjournalfile(int j, JournalContents& c) {
    c = JournalContents{};
    // First the sound records up to the last commit; then their patches.
    long lastcommit = -1;
    uint32_t seq = 0;
    bool begun = false;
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
                c.since = r.clock;
                begun = true;
            }
            if (r.kind == COMMIT) {
                lastcommit = static_cast<long>(seq);
                // Counted here, not taken from the record: only whole commits count.
                if (r.what != VIEW) {
                    if (c.changes == 0) c.since = r.clock;
                    ++c.changes;
                }
            }
        }
        if (k < whole || whole < INRECORDS) break;
    }
    if (!begun || lastcommit < 0) return false;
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
        if (journalenabled) startafresh(JournalMark::recovered, name, &pair);
        if (pair.paired != 0) {
            stamp.pair = pair;
            stamp.set = true;
        }
        // The recovered journal's file has been replaced by this program's
        // own when they share the name; otherwise it goes now.
        closejournal(j, std::strcmp(journalname, name) != 0 || !journalenabled);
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
        startafresh(JournalMark::newstudy, nullptr, nullptr);
        return false;
    }
    offered = true;
    settleleftovers();  // saves killed half-way, finished or rolled back first
    static char names[8][JOURNALNAMESIZE];
    const int n = leftoverjournals(JOURNALSUFFIX, names, 8);
    bool recovered = false;
    // One study is recovered at a time: journals after it wait for the next start.
    for (int i = 0; i < n && !recovered; ++i) recovered = offer(names[i]);
    if (!recovered) startafresh(JournalMark::newstudy, nullptr, nullptr);
    return recovered;
}

void journalload() {
    if (journal != 0) closejournal(journal, false);
    journal = 0;
    journalname[0] = 0;
    outcount = 0;
    offered = false;
    stamp = Stamp{};
}

}  // namespace lw
