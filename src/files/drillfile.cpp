#include "files/drillfile.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "files/notes.h"
#include "files/reviewlog.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "rules/chess.h"
#include "rules/movekinds.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace lw {

// Indexed by box: a miss (box 0) and a first right answer (box 1) both bring the position back
// after one day.
const int16_t drillintervals[DRILLBOXES + 1] = {1, 1, 3, 7, 16, 35, 75};
Schedule schedule;

uint16_t drillcheck(const uint8_t* bytes, int len) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < len; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return static_cast<uint16_t>(h ^ (h >> 16));
}

uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    // Starts at the highest byte, so p[0] ends up lowest whatever the machine's byte order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

constexpr char MAGIC[] = "LINEWISE DRILL 2";
constexpr char EARLIER[] = "LINEWISE DRILL 1";  // keys of the earlier kind
static_assert(sizeof MAGIC - 1 == DRILLRECORD && sizeof EARLIER - 1 == DRILLRECORD, "the header is one record");
constexpr int EARLIERMAX = 1024;  // the positions a file of the earlier kind could hold
constexpr uint32_t INDEXMASK = 2 * DRILLMAX - 1;

uint16_t recordcheck(const uint8_t* r) { return drillcheck(r, 14); }

uint8_t filebuffer[DRILLFILEMAX];

// ---------------------------------------------------------------- the table
// The index slot of a key: its own, or the empty one where it would go; -1
// when every slot is taken. A slot naming a record past the end is empty.
int indexslot(const Schedule& s, uint64_t key) {
    uint32_t at = static_cast<uint32_t>(key ^ (key >> 32)) & INDEXMASK;
    for (int probe = 0; probe < 2 * DRILLMAX; ++probe, at = (at + 1) & INDEXMASK) {
        const int32_t v = s.index[at];
        if (v <= 0 || v > s.count || s.records[v - 1].key == key) return static_cast<int>(at);
    }
    return -1;
}

// A position not in the schedule yet; false when there is no room.
bool addrecord(Schedule& s, const DrillRecord& r) {
    const int at = indexslot(s, r.key);
    if (s.count >= DRILLMAX || at < 0) return false;
    s.records[s.count++] = r;
    s.index[at] = s.count;
    return true;
}

// ---------------------------------------------------------------- keys of the earlier kind
// The key a file of the earlier kind holds for a position: FNV-1a over the
// pieces, the side, the castlings its pieces still allow and the en passant
// square where a pawn of the side to move could legally take.
uint64_t earlierkey(const Chess& c) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ULL;
    };
    static const char kinds[] = "PRNBQK";
    for (int s = 11; s <= 88; ++s) {
        if (!onboard(s)) continue;
        const Code p = c.pos[s];
        uint8_t b = 0;
        for (int k = 0; k < 6 && (p.first() == 'W' || p.first() == 'B'); ++k)
            if (p.second() == kinds[k]) b = static_cast<uint8_t>(1 + k + (p.first() == 'B' ? 6 : 0));
        mix(b);
    }
    mix(c.white ? 1 : 0);
    uint8_t rights = 0;
    for (int i = 0; i < 4; ++i) {
        const Castling& k = castlings[i];
        if (c.rights[i] && c.pos[k.kingfrom] == Code{{k.rook.first(), 'K'}} && c.pos[k.corner] == k.rook)
            rights = static_cast<uint8_t>(rights | (1 << i));
    }
    mix(rights);
    int16_t ep = 0;
    for (const int side : {-1, 1}) {
        const int from = c.ep + (c.white ? -10 : 10) + side;
        if (c.ep != 0 && onboard(from) && c.pos[from] == Code{{c.white ? 'W' : 'B', 'P'}} &&
            islegal(c, Move{static_cast<int16_t>(from), c.ep, 0}))
            ep = c.ep;
    }
    mix(static_cast<uint8_t>(ep));
    return h;
}

// Every position of the study a move is played from, by its earlier key.
struct KeyPair {
    uint64_t earlier, key;
};
KeyPair studykeys[NODESLOTS + LINES];

int keystudy() {
    placesround();
    int n = 0;
    auto add = [&n](const Place& p) { studykeys[n++] = KeyPair{earlierkey(p.chess), p.key}; };
    add(placeof(ROOTPLACE));
    for (int slot = 0; slot < NODESLOTS; ++slot)
        if (nodes[slot].line >= 0 && nodes[slot].number > 0) add(placeof(slot));
    for (int line = 1; line < LINES; ++line)
        if (linebranch[line].inuse == -1) add(linestartplace(line));
    return n;
}

// The earlier file's records with the study's keys; the positions not in the study go.
void rekey(Schedule& s) {
    const int n = keystudy();
    int kept = 0;
    for (int i = 0; i < s.count; ++i) {
        const DrillRecord r = s.records[i];
        for (int k = 0; k < n; ++k)
            if (studykeys[k].earlier == r.key) {
                s.records[kept++] = DrillRecord{studykeys[k].key, r.due, r.box};
                break;
            }
    }
    std::memset(s.index, 0, sizeof s.index);
    s.count = 0;
    for (int i = 0; i < kept; ++i)
        if (findposition(s, s.records[i].key) < 0) addrecord(s, s.records[i]);  // one record a position
}

}  // namespace

void clearschedule(Schedule& s) {
    if (s.count < 0 || s.count > DRILLMAX / 8) {
        std::memset(s.index, 0, sizeof s.index);
    } else {
        // A few records: each one's slot emptied, the last made first, so that
        // the slots each probes past are still taken when it is looked for.
        for (int i = s.count - 1; i >= 0; --i) s.index[indexslot(s, s.records[i].key)] = 0;
    }
    s.count = 0;
}

bool schedulefrombytes(const uint8_t* bytes, long len, Schedule& into) {
    clearschedule(into);
    if (len < DRILLRECORD || len > DRILLFILEMAX || len % DRILLRECORD != 0) return false;
    const bool earlier = std::memcmp(bytes, EARLIER, DRILLRECORD) == 0;
    if (!earlier && std::memcmp(bytes, MAGIC, DRILLRECORD) != 0) return false;
    const int n = static_cast<int>(len / DRILLRECORD) - 1;
    if (earlier && n > EARLIERMAX) return false;
    for (int i = 0; i < n; ++i) {
        const uint8_t* r = bytes + DRILLRECORD * (i + 1);
        if (r[12] > DRILLBOXES || r[13] != 0 || (r[14] | (r[15] << 8)) != recordcheck(r)) {
            clearschedule(into);
            return false;
        }
        const uint64_t key = get64(r);
        const int32_t due = static_cast<int32_t>(static_cast<uint32_t>(r[8]) | static_cast<uint32_t>(r[9]) << 8 |
                                                 static_cast<uint32_t>(r[10]) << 16 | static_cast<uint32_t>(r[11]) << 24);
        // One record per position: a second one means the file is not ours.
        if (findposition(into, key) >= 0 || !addrecord(into, DrillRecord{key, due, r[12]})) {
            clearschedule(into);
            return false;
        }
    }
    if (earlier) rekey(into);
    return true;
}

// The caller's buffer must hold 16 * (count + 1) bytes.
long schedulebytes(const Schedule& from, uint8_t* out) {
    std::memcpy(out, MAGIC, DRILLRECORD);
    for (int i = 0; i < from.count; ++i) {
        uint8_t* r = out + DRILLRECORD * (i + 1);
        const DrillRecord& d = from.records[i];
        put64(r, d.key);
        const uint32_t due = static_cast<uint32_t>(d.due);
        for (int b = 0; b < 4; ++b) r[8 + b] = static_cast<uint8_t>(due >> (8 * b));
        r[12] = d.box;
        r[13] = 0;
        // Computed last, since it covers the 14 bytes set above.
        const uint16_t check = recordcheck(r);
        r[14] = static_cast<uint8_t>(check & 0xFF);
        r[15] = static_cast<uint8_t>(check >> 8);
    }
    return DRILLRECORD * (from.count + 1L);
}

int findposition(const Schedule& s, uint64_t key) {
    const int at = indexslot(s, key);
    if (at < 0) return -1;
    const int32_t v = s.index[at];
    return v > 0 && v <= s.count && s.records[v - 1].key == key ? v - 1 : -1;
}

bool positiondue(const Schedule& s, uint64_t key, long day) {
    const int i = findposition(s, key);
    return i < 0 || s.records[i].due <= day;
}

Answered answerposition(Schedule& s, uint64_t key, bool right, long day) {
    int i = findposition(s, key);
    if (i < 0) {
        if (!addrecord(s, DrillRecord{key, 0, 0})) return Answered::full;
        i = s.count - 1;
    }
    DrillRecord& d = s.records[i];
    if (right && d.due > day) return Answered::unchanged;  // answered again before it is due: no step on
    d.box = right ? static_cast<uint8_t>(d.box < DRILLBOXES ? d.box + 1 : DRILLBOXES) : 0;
    d.due = static_cast<int32_t>(day + drillintervals[d.box]);
    return Answered::changed;
}

bool setposition(Schedule& s, uint64_t key, uint8_t box, int32_t due) {
    const int i = findposition(s, key);
    if (i < 0) return addrecord(s, DrillRecord{key, due, box});
    s.records[i].box = box;
    s.records[i].due = due;
    return true;
}

int drillfolderfile(const char* study, const char* leaf, char* out, int capacity) {
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    const int n = std::snprintf(out, static_cast<size_t>(capacity), "%s\\%s", folder, leaf);
    return n < capacity ? n : capacity - 1;
}

int schedulefilename(const char* study, char* out, int capacity) {
    return drillfolderfile(study, "DRILL.DAT", out, capacity);
}
int setasidename(const char* study, char* out, int capacity) { return drillfolderfile(study, "DRILL.BAD", out, capacity); }

namespace {

ScheduleRead readschedulefile(const char* study, Schedule& into);

}  // namespace

ScheduleRead readschedule(const char* study, Schedule& into, ReviewRead* logread) {
    ScheduleRead r = readschedulefile(study, into);
    char name[SCHEDULENAMESIZE];
    reviewlogname(study, name, sizeof name);
    if (r == ScheduleRead::missing && isfile(name)) {
        clearschedule(into);  // the answers of a first line, killed before its end
        r = ScheduleRead::read;
    }
    const ReviewRead log = r == ScheduleRead::read ? replayreviews(study, into) : ReviewRead::missing;
    if (logread != nullptr) *logread = log;
    return r;
}

namespace {

ScheduleRead readschedulefile(const char* study, Schedule& into) {
    char name[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    if (!isfile(name)) return ScheduleRead::missing;
    clearschedule(into);
    const FileFlags flags = fileflags();
    const int f = openrecords(name, DRILLRECORD, false);
    if (f == 0) {
        restorefileflags(flags);
        return ScheduleRead::unreadable;
    }
    const long len = filelength(f);
    long got = 0;
    if (len <= DRILLFILEMAX) got = readblock(f, 0, filebuffer, len);
    closefile(f);
    restorefileflags(flags);
    if (len > DRILLFILEMAX || got != len) return ScheduleRead::damaged;
    return schedulefrombytes(filebuffer, len, into) ? ScheduleRead::read : ScheduleRead::damaged;
}

// One file written whole: the replacement, its bytes and its place on the disk.
int writtenreplacement(const char* name, const uint8_t* bytes, long len) {
    // Returns a finished replacement not yet under its final name, which the caller must install
    // or drop; on failure it is dropped here and 0 returned.
    const int f = openreplacement(name);
    if (f == 0) return 0;
    if (writeblock(f, 0, bytes, len) && finishreplacement(f)) return f;
    dropreplacement(f);
    return 0;
}

}  // namespace

bool drillfolderready(const char* study) {
    char folder[NOTENAMESIZE];
    if (notefolder(study, folder, sizeof folder) == 0) return false;
    if (!isdirectory(folder)) makedirectory(folder);
    return isdirectory(folder);
}

bool writewholefile(const char* name, const uint8_t* bytes, long len) {
    const FileFlags flags = fileflags();
    const int f = writtenreplacement(name, bytes, len);
    const bool done = f != 0 && installreplacements(&f, 1);
    if (!done) dropreplacement(f);
    restorefileflags(flags);
    return done;
}

bool setasidefile(const char* name, const char* aside, uint8_t* buffer, long most, const uint8_t* fresh, long freshlen) {
    const FileFlags flags = fileflags();
    // The damaged file is kept as it is, up to the largest file of its kind.
    long len = 0;
    if (const int f = openrecords(name, 16, false); f != 0) {
        const long whole = filelength(f);
        len = readblock(f, 0, buffer, whole < most ? whole : most);
        closefile(f);
    }
    int files[2] = {writtenreplacement(aside, buffer, len < 0 ? 0 : len), 0};
    if (files[0] != 0) files[1] = writtenreplacement(name, fresh, freshlen);
    const bool done = files[0] != 0 && files[1] != 0 && installreplacements(files, 2);
    if (!done)
        for (const int f : files) dropreplacement(f);
    restorefileflags(flags);
    return done;
}

bool setasideschedule(const char* study) {
    char name[SCHEDULENAMESIZE], aside[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    setasidename(study, aside, sizeof aside);
    // An empty schedule in its place.
    return setasidefile(name, aside, filebuffer, DRILLFILEMAX, reinterpret_cast<const uint8_t*>(MAGIC), DRILLRECORD);
}

bool writeschedule(const char* study, const Schedule& from) {
    if (!drillfolderready(study)) return false;
    char name[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    return writewholefile(name, filebuffer, schedulebytes(from, filebuffer));
}

}  // namespace lw
