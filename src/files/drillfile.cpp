#include "files/drillfile.h"

#include <cstdio>
#include <cstring>

#include "files/notes.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace lw {

const int16_t drillintervals[DRILLBOXES + 1] = {1, 1, 3, 7, 16, 35, 75};
Schedule schedule;

namespace {

constexpr char MAGIC[] = "LINEWISE DRILL 1";
static_assert(sizeof MAGIC - 1 == DRILLRECORD, "the header is one record");

uint16_t recordcheck(const uint8_t* r) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 14; ++i) {
        h ^= r[i];
        h *= 16777619u;
    }
    return static_cast<uint16_t>(h ^ (h >> 16));
}

uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t filebuffer[DRILLFILEMAX];

}  // namespace

bool schedulefrombytes(const uint8_t* bytes, long len, Schedule& into) {
    into.count = 0;
    if (len < DRILLRECORD || len > DRILLFILEMAX || len % DRILLRECORD != 0) return false;
    if (std::memcmp(bytes, MAGIC, DRILLRECORD) != 0) return false;
    const int n = static_cast<int>(len / DRILLRECORD) - 1;
    for (int i = 0; i < n; ++i) {
        const uint8_t* r = bytes + DRILLRECORD * (i + 1);
        if (r[12] > DRILLBOXES || r[13] != 0 || (r[14] | (r[15] << 8)) != recordcheck(r)) {
            into.count = 0;
            return false;
        }
        DrillRecord& d = into.records[i];
        d.key = get64(r);
        d.due = static_cast<int32_t>(static_cast<uint32_t>(r[8]) | static_cast<uint32_t>(r[9]) << 8 |
                                     static_cast<uint32_t>(r[10]) << 16 | static_cast<uint32_t>(r[11]) << 24);
        d.box = r[12];
        // One record per position: a second one means the file is not ours.
        for (int j = 0; j < i; ++j)
            if (into.records[j].key == d.key) {
                into.count = 0;
                return false;
            }
    }
    into.count = n;
    return true;
}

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
        const uint16_t check = recordcheck(r);
        r[14] = static_cast<uint8_t>(check & 0xFF);
        r[15] = static_cast<uint8_t>(check >> 8);
    }
    return DRILLRECORD * (from.count + 1L);
}

int findposition(const Schedule& s, uint64_t key) {
    for (int i = 0; i < s.count; ++i)
        if (s.records[i].key == key) return i;
    return -1;
}

bool positiondue(const Schedule& s, uint64_t key, long day) {
    const int i = findposition(s, key);
    return i < 0 || s.records[i].due <= day;
}

bool answerposition(Schedule& s, uint64_t key, bool right, long day) {
    int i = findposition(s, key);
    if (i < 0) {
        if (s.count >= DRILLMAX) return false;
        i = s.count++;
        s.records[i] = DrillRecord{key, 0, 0};
    }
    DrillRecord& d = s.records[i];
    if (right && d.due > day) return true;  // answered again before it is due: no step on
    d.box = right ? static_cast<uint8_t>(d.box < DRILLBOXES ? d.box + 1 : DRILLBOXES) : 0;
    d.due = static_cast<int32_t>(day + drillintervals[d.box]);
    return true;
}

static int studyfile(const char* study, const char* leaf, char* out, int capacity) {
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    const int n = std::snprintf(out, static_cast<size_t>(capacity), "%s\\%s", folder, leaf);
    return n < capacity ? n : capacity - 1;
}

int schedulefilename(const char* study, char* out, int capacity) {
    return studyfile(study, "DRILL.DAT", out, capacity);
}
int setasidename(const char* study, char* out, int capacity) { return studyfile(study, "DRILL.BAD", out, capacity); }

ScheduleRead readschedule(const char* study, Schedule& into) {
    into.count = 0;
    char name[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    if (!isfile(name)) return ScheduleRead::missing;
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

namespace {

// One file written whole: the replacement, its bytes and its place on the disk.
int writtenreplacement(const char* name, const uint8_t* bytes, long len) {
    const int f = openreplacement(name);
    if (f == 0) return 0;
    if (writeblock(f, 0, bytes, len) && finishreplacement(f)) return f;
    dropreplacement(f);
    return 0;
}

bool folderready(const char* study) {
    char folder[NOTENAMESIZE];
    if (notefolder(study, folder, sizeof folder) == 0) return false;
    if (!isdirectory(folder)) makedirectory(folder);
    return isdirectory(folder);
}

}  // namespace

bool setasideschedule(const char* study) {
    char name[SCHEDULENAMESIZE], aside[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    setasidename(study, aside, sizeof aside);
    const FileFlags flags = fileflags();
    // The damaged file is kept as it is, up to the largest schedule there can be.
    long len = 0;
    if (const int f = openrecords(name, DRILLRECORD, false); f != 0) {
        const long whole = filelength(f);
        len = readblock(f, 0, filebuffer, whole < DRILLFILEMAX ? whole : DRILLFILEMAX);
        closefile(f);
    }
    int files[2] = {writtenreplacement(aside, filebuffer, len), 0};
    static Schedule empty;
    empty.count = 0;
    const long emptylen = schedulebytes(empty, filebuffer);
    if (files[0] != 0) files[1] = writtenreplacement(name, filebuffer, emptylen);
    const bool done = files[0] != 0 && files[1] != 0 && installreplacements(files, 2);
    if (!done)
        for (const int f : files) dropreplacement(f);
    restorefileflags(flags);
    return done;
}

bool writeschedule(const char* study, const Schedule& from) {
    if (!folderready(study)) return false;
    char name[SCHEDULENAMESIZE];
    schedulefilename(study, name, sizeof name);
    const long len = schedulebytes(from, filebuffer);
    const FileFlags flags = fileflags();
    const int f = writtenreplacement(name, filebuffer, len);
    const bool done = f != 0 && installreplacements(&f, 1);
    if (!done) dropreplacement(f);
    restorefileflags(flags);
    return done;
}

}  // namespace lw
