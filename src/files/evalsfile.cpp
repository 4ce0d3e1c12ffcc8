/*
 * Converts between the evaluation table of tree/evals and the fixed-size records of a study's
 * EVALS.DAT, and reads, writes and sets that file aside. Reading is all or nothing: the table is
 * emptied first and emptied again at the first bad record. Writing collects scores in listed,
 * turns them into bytes in filebuffer and replaces the file from there. Both buffers are shared by
 * the functions here, so one call must finish before another begins.
 */
#include "files/evalsfile.h"

#include <cstring>

#include "files/drillfile.h"
#include "files/notes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tree/evals.h"

namespace lw {

namespace {

constexpr char MAGIC[] = "LINEWISE EVALS 1";
static_assert(sizeof MAGIC - 1 == EVALSRECORD, "the header is one record");
constexpr long FILEMAX = (EVALMAX + 1L) * EVALSRECORD;
constexpr int NAMESIZE = NOTENAMESIZE + 16;

uint8_t filebuffer[FILEMAX];
Evaluation listed[EVALMAX];

uint16_t recordcheck(const uint8_t* r) { return drillcheck(r, 14); }

}  // namespace

bool evalsfrombytes(const uint8_t* bytes, long len) {
    forgetevaluations();
    if (len < EVALSRECORD || len > FILEMAX || len % EVALSRECORD != 0 || std::memcmp(bytes, MAGIC, EVALSRECORD) != 0)
        return false;
    const int n = static_cast<int>(len / EVALSRECORD) - 1;
    for (int i = 0; i < n; ++i) {
        const uint8_t* r = bytes + EVALSRECORD * (i + 1);
        const uint64_t key = get64(r);
        // The two bytes are joined unsigned and then taken as signed: CE FF is 65486, which
        // becomes -50.
        const int value = static_cast<int16_t>(static_cast<uint16_t>(r[8] | r[9] << 8));
        // One record per position: a second one means the file is not ours.
        if (r[10] > 1 || r[12] != 0 || r[13] != 0 || (r[14] | r[15] << 8) != recordcheck(r) ||
            evaluationof(key) != nullptr || !keepevaluation(key, r[10] == 1, value, r[11])) {
            forgetevaluations();
            return false;
        }
    }
    return true;
}

namespace {

// The file's bytes of `n` scores of `listed`.
long listbytes(int n, uint8_t* out) {
    std::memcpy(out, MAGIC, EVALSRECORD);
    for (int i = 0; i < n; ++i) {
        uint8_t* r = out + EVALSRECORD * (i + 1);
        const Evaluation& e = listed[i];
        put64(r, e.key);
        const uint16_t value = static_cast<uint16_t>(e.value);
        r[8] = static_cast<uint8_t>(value & 0xFF);
        r[9] = static_cast<uint8_t>(value >> 8);
        r[10] = e.mate ? 1 : 0;
        r[11] = e.depth;
        r[12] = r[13] = 0;
        // The check covers bytes 0 to 13, so it is taken after all of them, the two zeros
        // included, are in place.
        const uint16_t check = recordcheck(r);
        r[14] = static_cast<uint8_t>(check & 0xFF);
        r[15] = static_cast<uint8_t>(check >> 8);
    }
    return EVALSRECORD * (n + 1L);
}

}  // namespace

long evalsbytes(uint8_t* out) { return listbytes(allevaluations(listed, EVALMAX), out); }

int evalsfilename(const char* study, char* out, int capacity) {
    return drillfolderfile(study, "EVALS.DAT", out, capacity);
}

EvalsRead readevals(const char* study) {
    forgetevaluations();
    char name[NAMESIZE];
    evalsfilename(study, name, sizeof name);
    if (!isfile(name)) return EvalsRead::missing;  // a FIFO or a device under the name is never opened
    const FileFlags flags = fileflags();
    const int f = openrecords(name, EVALSRECORD, false);
    if (f == 0) {
        restorefileflags(flags);
        return EvalsRead::unreadable;
    }
    const long len = filelength(f);
    // A file longer than the buffer is not read at all; it is closed first and then reported
    // damaged, as is a short read.
    const long got = len <= FILEMAX ? readblock(f, 0, filebuffer, len) : 0;
    closefile(f);
    restorefileflags(flags);
    if (len > FILEMAX || got != len) return EvalsRead::damaged;
    return evalsfrombytes(filebuffer, len) ? EvalsRead::read : EvalsRead::damaged;
}

bool setasideevals(const char* study) {
    char name[NAMESIZE], aside[NAMESIZE];
    evalsfilename(study, name, sizeof name);
    drillfolderfile(study, "EVALS.BAD", aside, sizeof aside);
    // No scores in its place.
    return setasidefile(name, aside, filebuffer, FILEMAX, reinterpret_cast<const uint8_t*>(MAGIC), EVALSRECORD);
}

bool writeevalslist(const char* study, const Evaluation* list, int count) {
    char name[NAMESIZE];
    evalsfilename(study, name, sizeof name);
    if (count == 0 && !isfile(name)) return true;
    if (!drillfolderready(study)) return false;
    // One record a position: the last score given for it, in the order first given.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int at = 0;
        while (at < n && listed[at].key != list[i].key) ++at;
        // Scores for A, B and A again leave A's second score in first place and B after it. Once
        // the table is full new positions are dropped, but those already in it still take later
        // scores.
        if (at == n && n == EVALMAX) continue;
        listed[at] = list[i];
        if (at == n) ++n;
    }
    return writewholefile(name, filebuffer, listbytes(n, filebuffer));
}

bool writeevals(const char* study) {
    if (!drillfolderready(study)) return false;
    char name[NAMESIZE];
    evalsfilename(study, name, sizeof name);
    return writewholefile(name, filebuffer, evalsbytes(filebuffer));
}

}  // namespace lw
