#include "files/reviewlog.h"

#include <cstdio>
#include <cstring>

#include "files/notes.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace lw {

namespace {

constexpr char MAGIC[] = "LINEWISE REVIEW 1";
constexpr int CHUNK = 2048;  // records read at a time
uint8_t chunk[CHUNK * REVIEWRECORD];

void put32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void headerbytes(uint8_t* out) {
    std::memset(out, 0, REVIEWRECORD);
    std::memcpy(out, MAGIC, sizeof MAGIC - 1);
}

bool boxbyte(uint8_t b, bool never) { return b <= DRILLBOXES || (never && b == NEVERBOXED); }

}  // namespace

void reviewbytes(const Review& r, uint8_t* out) {
    std::memset(out, 0, REVIEWRECORD);
    put32(out, r.day);
    put64(out + 4, r.key);
    out[12] = r.white ? 'W' : 'B';
    out[13] = static_cast<uint8_t>(r.grade);
    out[14] = r.boxbefore;
    out[15] = r.boxafter;
    put32(out + 16, r.due);
    out[20] = r.from;
    out[21] = r.to;
    out[22] = static_cast<uint8_t>(r.promo);
    out[23] = r.changed ? 1 : 0;
    const uint16_t check = drillcheck(out, 30);
    out[30] = static_cast<uint8_t>(check & 0xFF);
    out[31] = static_cast<uint8_t>(check >> 8);
}

bool reviewfrombytes(const uint8_t* in, Review& r) {
    if ((in[30] | (in[31] << 8)) != drillcheck(in, 30)) return false;
    for (int i = 24; i < 30; ++i)
        if (in[i] != 0) return false;
    if ((in[12] != 'W' && in[12] != 'B') || std::strchr("RMH", in[13]) == nullptr || in[13] == 0 ||
        !boxbyte(in[14], true) || !boxbyte(in[15], false) || in[23] > 1)
        return false;
    r.day = get32(in);
    r.key = get64(in + 4);
    r.white = in[12] == 'W';
    r.grade = static_cast<char>(in[13]);
    r.boxbefore = in[14];
    r.boxafter = in[15];
    r.due = get32(in + 16);
    r.from = in[20];
    r.to = in[21];
    r.promo = static_cast<char>(in[22]);
    r.changed = in[23] == 1;
    return true;
}

int reviewlogname(const char* study, char* out, int capacity) {
    return drillfolderfile(study, "REVIEW.LOG", out, capacity);
}
int reviewasidename(const char* study, char* out, int capacity) {
    return drillfolderfile(study, "REVIEW.BAD", out, capacity);
}

namespace {

// The records of a log that read, chunk by chunk, in the order given; one
// that does not read (damaged where it lies) is passed over and the ones
// after it are read. `whole` is how many of them there are, the header
// included; the log is damaged when they are not all of its bytes.
ReviewRead readlog(const char* study, ReviewVisit each, void* context, long& whole, long& length) {
    whole = length = 0;
    char name[SCHEDULENAMESIZE];
    reviewlogname(study, name, sizeof name);
    if (!isfile(name)) return ReviewRead::missing;
    const FileFlags flags = fileflags();
    const int f = openrecords(name, REVIEWRECORD, false);
    if (f == 0) {
        restorefileflags(flags);
        return ReviewRead::unreadable;
    }
    length = filelength(f);
    uint8_t header[REVIEWRECORD], expected[REVIEWRECORD];
    headerbytes(expected);
    const bool headed = length >= REVIEWRECORD && readblock(f, 0, header, REVIEWRECORD) == REVIEWRECORD &&
                        std::memcmp(header, expected, REVIEWRECORD) == 0;
    long at = REVIEWRECORD;
    if (headed) whole = 1;
    while (headed && at + REVIEWRECORD <= length) {
        const long want = (length - at) / REVIEWRECORD < CHUNK ? (length - at) / REVIEWRECORD : CHUNK;
        const long got = readblock(f, at, chunk, want * REVIEWRECORD) / REVIEWRECORD;
        for (long i = 0; i < got; ++i) {
            Review r;
            if (!reviewfrombytes(chunk + i * REVIEWRECORD, r)) continue;
            ++whole;
            if (each != nullptr) each(r, context);
        }
        if (got < want) break;
        at += got * REVIEWRECORD;
    }
    closefile(f);
    restorefileflags(flags);
    return whole * REVIEWRECORD == length ? ReviewRead::read : ReviewRead::damaged;
}

// The day a schedule's record was last changed: its due day less its box's interval.
long changedon(const DrillRecord& d) { return d.due - drillintervals[d.box]; }

// Whether a logged change is older than what the schedule holds for its
// position (written from another study's answer, say, or while the log
// could not be written). On one day a position only goes down once it has
// gone up, so of two changes that day the lower box is the later.
bool olderthan(const Review& r, const DrillRecord& d) {
    return r.day < changedon(d) || (r.day == changedon(d) && r.boxafter > d.box);
}

}  // namespace

ReviewRead readreviews(const char* study, ReviewVisit each, void* context) {
    long whole = 0, length = 0;
    return readlog(study, each, context, whole, length);
}

ReviewRead replayreviews(const char* study, Schedule& into) {
    return readreviews(
        study,
        [](const Review& r, void* c) {
            Schedule& s = *static_cast<Schedule*>(c);
            if (!r.changed) return;
            const int at = findposition(s, r.key);
            if (at >= 0 && olderthan(r, s.records[at])) return;
            setposition(s, r.key, r.boxafter, r.due);
        },
        &into);
}

namespace {

// A replacement written record by record through a buffer.
struct LogCopy {
    int file = 0;
    long at = 0;
    int held = 0;
    bool ok = true;
    uint8_t bytes[CHUNK * REVIEWRECORD];
};
LogCopy copy;

void flushcopy() {
    if (copy.held > 0) copy.ok = copy.ok && writeblock(copy.file, copy.at, copy.bytes, copy.held);
    copy.at += copy.held;
    copy.held = 0;
}

void copyrecord(const Review& r, void*) {
    if (copy.held == static_cast<int>(sizeof copy.bytes)) flushcopy();
    reviewbytes(r, copy.bytes + copy.held);
    copy.held += REVIEWRECORD;
}

// The damaged log as it is, `len` bytes of it, as a replacement of `to`.
int copiedreplacement(const char* from, const char* to, long len) {
    const int out = openreplacement(to);
    if (out == 0) return 0;
    bool ok = true;
    if (const int in = openrecords(from, REVIEWRECORD, false); in != 0) {
        for (long at = 0; ok && at < len;) {
            const long want = len - at < static_cast<long>(sizeof chunk) ? len - at : static_cast<long>(sizeof chunk);
            const long got = readblock(in, at, chunk, want);
            ok = got > 0 && writeblock(out, at, chunk, got);
            at += got;
        }
        closefile(in);
    } else {
        ok = false;
    }
    if (ok && finishreplacement(out)) return out;
    dropreplacement(out);
    return 0;
}

// The log's header and the records of it that read, as its replacement.
int mendedreplacement(const char* study, const char* name) {
    copy.file = openreplacement(name);
    if (copy.file == 0) return 0;
    copy.at = copy.held = 0;
    copy.ok = true;
    headerbytes(copy.bytes);
    copy.held = REVIEWRECORD;
    long whole = 0, length = 0;
    readlog(study, copyrecord, nullptr, whole, length);
    flushcopy();
    if (copy.ok && finishreplacement(copy.file)) return copy.file;
    dropreplacement(copy.file);
    return 0;
}

}  // namespace

bool setasidereviews(const char* study) {
    closereviewlog();
    char name[SCHEDULENAMESIZE], aside[SCHEDULENAMESIZE];
    reviewlogname(study, name, sizeof name);
    reviewasidename(study, aside, sizeof aside);
    const FileFlags flags = fileflags();
    long whole = 0, length = 0;
    readlog(study, nullptr, nullptr, whole, length);
    int files[2] = {copiedreplacement(name, aside, length), 0};
    if (files[0] != 0) files[1] = mendedreplacement(study, name);
    const bool done = files[0] != 0 && files[1] != 0 && installreplacements(files, 2);
    if (!done)
        for (const int f : files) dropreplacement(f);
    restorefileflags(flags);
    return done;
}

namespace {

struct OpenLog {
    char name[SCHEDULENAMESIZE] = "";
    int file = 0;
    long records = 0;  // the header included
};
OpenLog log;

bool openlog(const char* study) {
    char name[SCHEDULENAMESIZE];
    reviewlogname(study, name, sizeof name);
    if (log.file != 0 && std::strcmp(name, log.name) == 0) return true;
    closereviewlog();
    if (!drillfolderready(study)) return false;
    const bool fresh = !isfile(name);
    const int f = openrecords(name, REVIEWRECORD, true);
    if (f == 0) return false;
    long records = filelength(f) / REVIEWRECORD;
    if (records == 0) {
        uint8_t header[REVIEWRECORD];
        headerbytes(header);
        if (trywriterecord(f, 1, header) != 0) {
            closefile(f);
            return false;
        }
        records = 1;
    }
    if (fresh) {
        char folder[NOTENAMESIZE];
        notefolder(study, folder, sizeof folder);
        syncfolderdisk(folder);  // the log's name is on the disk too
    }
    std::snprintf(log.name, sizeof log.name, "%s", name);
    log.file = f;
    log.records = records;
    return true;
}

}  // namespace

bool appendreview(const char* study, const Review& r) {
    const FileFlags flags = fileflags();
    bool done = openlog(study);
    if (done) {
        uint8_t bytes[REVIEWRECORD];
        reviewbytes(r, bytes);
        done = trywriterecord(log.file, log.records + 1, bytes) == 0;
        if (done) ++log.records;
        else closereviewlog();
    }
    restorefileflags(flags);
    return done;
}

void closereviewlog() {
    if (log.file != 0) closefile(log.file);
    log = OpenLog{};
}

}  // namespace lw
