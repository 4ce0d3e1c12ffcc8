#include "files/notes.h"

#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"

namespace lw {

int notefolder(const char* study, char* out, int capacity) {
    int len = 0;
    while (study[len] != 0 && study[len] != '.' && len < capacity - 1) {
        out[len] = study[len];
        ++len;
    }
    out[len] = 0;
    return len;
}

// Appends the decimal digits of value (not below 0), at least width of them.
static int appendpadded(char* out, int at, int capacity, int value, int width) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width) digits[n++] = '0';
    while (n > 0 && at < capacity - 1) out[at++] = digits[--n];
    return at;
}

static int appendtext(char* out, int at, int capacity, const char* text) {
    while (*text != 0 && at < capacity - 1) out[at++] = *text++;
    return at;
}

int notefilename(const char* study, int line, int number, char* out, int capacity) {
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    int at = appendtext(out, 0, capacity, folder);
    at = appendtext(out, at, capacity, "\\TXT");
    at = appendpadded(out, at, capacity, line < 0 ? 0 : line, 2);
    at = appendpadded(out, at, capacity, number < 0 ? 0 : number, 3);
    at = appendtext(out, at, capacity, ".DAT");
    out[at] = 0;
    return at;
}

int opennote(const char* study, int line, int number) {
    char folder[NOTENAMESIZE], file[NOTENAMESIZE];
    if (notefolder(study, folder, sizeof folder) == 0) {
        raiseerror(52);  // no folder name: never the file system's root
        return 0;
    }
    // A folder that is already there (in any letter case) is used as it is.
    if (!isdirectory(folder)) {
        makedirectory(folder);
        if (!isdirectory(folder)) return 0;  // the error handler has said why, once
    }
    notefilename(study, line, number, file, sizeof file);
    return openrecords(file, NOTEWIDTH, true);
}

bool nevertyped(const char* row) {
    for (int i = 0; i < NOTEWIDTH; ++i)
        if (row[i] != '*') return false;
    return true;
}

void nevertypedrow(char* row) { std::memset(row, '*', NOTEWIDTH); }

int readnoterows(int file, NoteRow* rows, int capacity, int minrows) {
    long records = filelength(file) / NOTEWIDTH;
    if (records > capacity) records = capacity;
    // One read for the whole note: a long note opens as fast as a short one.
    const long got = readblock(file, 0, rows, records * NOTEWIDTH) / NOTEWIDTH;
    int count = static_cast<int>(got);
    for (int i = 0; i < count; ++i) {
        bool gap = true;
        for (int c = 0; c < NOTEWIDTH && gap; ++c) gap = rows[i][c] == 0;
        if (gap) nevertypedrow(rows[i]);
    }
    if (minrows > capacity) minrows = capacity;
    while (count < minrows) nevertypedrow(rows[count++]);
    return count;
}

void writenoterow(int file, int row, const char* text) {
    putrecord(file, row, text);
    syncfile(file);
}

int trywritenoterow(int file, int row, const char* text) { return trywriterecord(file, row, text); }

int joinnoterows(const char* rows, int count, char* out, int* where, int capacity) {
    int n = 0;
    bool gap = false;  // a row ended before its last column: the next one starts a new word
    for (int r = 0; r < count; ++r) {
        const char* row = rows + r * NOTEWIDTH;
        int len = NOTEWIDTH;
        while (len > 0 && row[len - 1] == '*') --len;  // never typed: asterisks up to the row's end
        while (len > 0 && (row[len - 1] == ' ' || row[len - 1] == 0)) --len;
        if (len == 0) {
            gap = gap || n > 0;
            continue;
        }
        if (gap && n < capacity - 1) {
            if (where != nullptr) where[n] = -1;
            out[n++] = ' ';
        }
        for (int i = 0; i < len && n < capacity - 1; ++i) {
            if (where != nullptr) where[n] = r * NOTEWIDTH + i;
            out[n++] = row[i] == 0 ? ' ' : row[i];
        }
        gap = len < NOTEWIDTH;
    }
    int start = 0;
    while (start < n && out[start] == ' ') ++start;
    std::memmove(out, out + start, static_cast<size_t>(n - start));
    if (where != nullptr) std::memmove(where, where + start, static_cast<size_t>(n - start) * sizeof(int));
    n -= start;
    out[n] = 0;
    return n;
}

}  // namespace lw
