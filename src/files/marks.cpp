/*
 * Finds arrows and marked squares written as bracketed text in a note, changes them, and keeps the
 * board's drawing in step. A note's rows are joined into one string, readmarks parses that into a
 * BoardMarks, and layoutmarks turns the set back into rows that can be written to the note file.
 * markspass compares the position, a change counter and the hidden flag with those of its last
 * reading, so togglemarks and notechanged just alter that state and leave the drawing to the next
 * pass. The buffers rows, text and origin are shared scratch space: a later join overwrites what
 * an earlier one left there.
 */
#include "files/marks.h"

#include <cstring>

#include "files/noteeditor.h"
#include "platform/files.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr int READROWS = 1024;  // rows of a note looked through for its marks
NoteRow rows[READROWS];
char text[READROWS * (NOTEWIDTH + 1) + 1];
int origin[READROWS * (NOTEWIDTH + 1) + 1];  // row * NOTEWIDTH + column of each character, -1 for a blank between rows

// The next mark of a text from `at`: its start, and its end past the "]"; false when there is none.
bool nextmark(const char* t, int at, int& start, int& end, bool& arrows) {
    // A "[%c" that opens some other command is stepped over by one character and the search goes
    // on behind it.
    for (const char* p = t + at; (p = std::strstr(p, "[%c")) != nullptr; ++p) {
        if (std::strncmp(p, "[%cal ", 6) != 0 && std::strncmp(p, "[%csl ", 6) != 0) continue;
        const char* close = std::strchr(p, ']');
        // With no "]" after this mark there is none for a later mark either, so the search can end
        // here.
        if (close == nullptr) return false;
        arrows = p[3] == 'a';
        start = static_cast<int>(p - t);
        end = static_cast<int>(close - t) + 1;
        return true;
    }
    return false;
}

// A square is rank * 10 + file, both from 1: "d2" gives 24 and "h8" gives 88. Anything else gives
// 0, which no real square has, so callers use 0 as "not a square". The second character is read
// only when the first is a file letter, which keeps the test from running past the closing zero.
int squareat(const char* p) {
    return p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8' ? (p[1] - '0') * 10 + (p[0] - 'a' + 1) : 0;
}

bool iscolour(char c) { return c == 'G' || c == 'R' || c == 'Y' || c == 'B'; }

// Colour takes no part in the comparison, and direction does: d2 to d4 and d4 to d2 are two
// arrows.
int findarrow(const BoardMarks& m, int from, int to) {
    for (int i = 0; i < m.arrows; ++i)
        if (m.arrowfrom[i] == from && m.arrowto[i] == to) return i;
    return -1;
}

int findsquare(const BoardMarks& m, int square) {
    for (int i = 0; i < m.squares; ++i)
        if (m.square[i] == square) return i;
    return -1;
}

// A repeated arrow keeps the colour it was first given, and once MAXARROWS are held further ones
// are dropped silently.
void addarrow(BoardMarks& m, int from, int to, char colour) {
    if (findarrow(m, from, to) >= 0 || m.arrows == MAXARROWS) return;
    m.arrowfrom[m.arrows] = static_cast<uint8_t>(from);
    m.arrowto[m.arrows] = static_cast<uint8_t>(to);
    m.arrowcolour[m.arrows++] = colour;
}

void addsquare(BoardMarks& m, int square, char colour) {
    if (findsquare(m, square) >= 0 || m.squares == MAXMARKED) return;
    m.square[m.squares] = static_cast<uint8_t>(square);
    m.squarecolour[m.squares++] = colour;
}

// Appends with the capacity kept; always ended with a zero.
void append(char* out, int& n, int capacity, const char* s, int len) {
    for (int i = 0; i < len && n < capacity - 1; ++i) out[n++] = s[i];
    out[n] = 0;
}

}  // namespace

int notetext(const NoteRow* from, int count, char* out, int capacity) {
    // The positions are not wanted here, but the join needs somewhere to put them. An array of its
    // own leaves the shared origin alone, and cap keeps the join within both this array and the
    // caller's buffer.
    static int where[sizeof text];
    const int cap = capacity < static_cast<int>(sizeof text) ? capacity : static_cast<int>(sizeof text);
    return joinnoterows(from[0], count, out, where, cap);
}

void readmarks(const char* t, BoardMarks& marks) {
    marks = BoardMarks{};
    int start = 0, end = 0;
    bool arrows = false;
    for (int at = 0; nextmark(t, at, start, end, arrows); at = end) {
        // Items separated by commas (blanks allowed): a colour and one square, or two for an arrow.
        for (int i = start + 6; i < end - 1;) {
            while (i < end - 1 && (t[i] == ' ' || t[i] == ',')) ++i;
            // end - 1 is the index of the "]", so i + 5 <= end - 1 means that a colour and two
            // squares fit before it. In "[%cal Gd2d4]" end is 12 and i is 6: 11 <= 11 holds, a
            // becomes 24 and b 44. An arrow from a square to itself is refused below.
            const int a = i + 5 <= end - 1 ? squareat(t + i + 1) : 0, b = a != 0 && i + 5 <= end - 1 ? squareat(t + i + 3) : 0;
            if (iscolour(t[i]) && arrows && a != 0 && b != 0 && a != b) addarrow(marks, a, b, t[i]);
            // A marked square needs just three characters, hence the shorter limit. Whatever
            // follows it up to the next comma is skipped.
            if (iscolour(t[i]) && !arrows && i + 3 <= end - 1 && squareat(t + i + 1) != 0) addsquare(marks, squareat(t + i + 1), t[i]);
            while (i < end - 1 && t[i] != ',') ++i;
        }
    }
}

int writemarks(const BoardMarks& marks, char* out, int capacity) {
    int n = 0;
    out[0] = 0;
    auto sq = [](int s, char* two) {
        two[0] = static_cast<char>('a' + s % 10 - 1);
        two[1] = static_cast<char>('0' + s / 10);
    };
    // The opening goes out with the first item and the "]" with the last, so an empty list writes
    // nothing at all, not an empty pair of brackets.
    for (int i = 0; i < marks.squares; ++i) {
        char item[4] = {marks.squarecolour[i], 0, 0, 0};
        sq(marks.square[i], item + 1);
        append(out, n, capacity, i == 0 ? "[%csl " : ",", i == 0 ? 6 : 1);
        append(out, n, capacity, item, 3);
        if (i == marks.squares - 1) append(out, n, capacity, "]", 1);
    }
    for (int i = 0; i < marks.arrows; ++i) {
        char item[6] = {marks.arrowcolour[i], 0, 0, 0, 0, 0};
        sq(marks.arrowfrom[i], item + 1);
        sq(marks.arrowto[i], item + 3);
        append(out, n, capacity, i == 0 ? "[%cal " : ",", i == 0 ? 6 : 1);
        append(out, n, capacity, item, 5);
        if (i == marks.arrows - 1) append(out, n, capacity, "]", 1);
    }
    return n;
}

// The old marks are located by joining the rows again, since a mark may run over a row's end;
// origin leads from a character of the joined text back to its cell. The array must have room for
// capacity rows, because the marks' rows may go beyond count.
int layoutmarks(NoteRow* note, int count, int capacity, const BoardMarks& marks, int& markrows) {
    // The marks' characters blanked where they stand in the text.
    const int len = joinnoterows(note[0], count, text, origin, static_cast<int>(sizeof text));
    int start = 0, end = 0;
    bool arrows = false;
    for (int at = 0; at < len && nextmark(text, at, start, end, arrows); at = end)
        for (int i = start; i < end; ++i)
            if (origin[i] >= 0) note[origin[i] / NOTEWIDTH][origin[i] % NOTEWIDTH] = ' ';
    int textrows = 0;
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < NOTEWIDTH; ++c)
            if (note[r][c] != ' ' && note[r][c] != '*' && note[r][c] != 0) textrows = r + 1;
    // The marks' own rows: full rows running on into the next, the last one padded.
    char written[MAXARROWS * 6 + MAXMARKED * 4 + 16];
    // An item takes at most its own characters and a comma: 6 for an arrow, 4 for a square. The
    // two openings and closings add up to 12 more and the zero 1, so the 16 spare characters are
    // enough.
    const int n = writemarks(marks, written, static_cast<int>(sizeof written));
    markrows = 0;
    // With rows of 16 characters, "[%cal Gd2d4,Gg1f3]" has 18: the first row is full and the
    // second holds 2 characters and 14 blanks.
    for (int at = 0; at < n && textrows + markrows < capacity; at += NOTEWIDTH, ++markrows) {
        char* row = note[textrows + markrows];
        std::memset(row, ' ', NOTEWIDTH);
        std::memcpy(row, written + at, static_cast<size_t>(n - at < NOTEWIDTH ? n - at : NOTEWIDTH));
    }
    return textrows;
}

int hidenotemarks(int file, NoteRow* note, int count, NoteRow* markrows, int& markcount) {
    markcount = 0;
    const int shown = count < READROWS ? count : READROWS;
    joinnoterows(note[0], shown, text, origin, static_cast<int>(sizeof text));
    BoardMarks marks;
    readmarks(text, marks);
    // A note without marks leaves here before its rows or its file are touched.
    if (marks.empty()) return -1;
    int rowsofmarks = 0;
    const int textrows = layoutmarks(note, shown, READROWS, marks, rowsofmarks);
    for (int r = 0; r < textrows + rowsofmarks; ++r) putrecord(file, r + 1, note[r]);
    // The new layout may be shorter than the old one, so the rows left over at the file's end are
    // cut off.
    cutfile(file, static_cast<long>(textrows + rowsofmarks) * NOTEWIDTH);
    syncfile(file);
    markcount = rowsofmarks < MARKROWS ? rowsofmarks : MARKROWS;
    // The marks' rows must be copied out before the loop below, which overwrites them in note.
    std::memcpy(markrows, note + textrows, static_cast<size_t>(markcount) * NOTEWIDTH);
    for (int r = textrows; r < count; ++r) nevertypedrow(note[r]);
    return textrows;
}

void movenotemarks(int file, int textrows, int row, const NoteRow* markrows, int markcount) {
    // The last row first: at every step the file still holds the marks whole.
    for (int r = markcount - 1; r >= 0; --r) putrecord(file, row + 1 + r, markrows[r]);
    NoteRow never;
    nevertypedrow(never);
    // With 3 text rows, row 6 and 2 rows of marks, the marks go to records 8 and 7, and records 4
    // and 5 become never typed. Record 6 is not written here: it is left for the caller's typed
    // row.
    for (int r = textrows + 1; r < row; ++r) putrecord(file, r, never);
    syncfile(file);
}

// ---------------------------------------------------------------- the position shown

namespace {

struct Shown {
    char study[GAMENAMESIZE];
    int line, number;
    long changes;
    bool hidden;
    bool operator==(const Shown& o) const {
        return std::strcmp(study, o.study) == 0 && line == o.line && number == o.number && changes == o.changes &&
               hidden == o.hidden;
    }
};
Shown last{};
long changes = 0;
bool hidden = false;
BoardMarks current;

// The rows of the current position's note, 0 when it has none (no study name, no file).
int readcurrent() {
    char name[NOTENAMESIZE];
    if (gamename[0] == 0) return 0;
    notefilename(gamename, linenum, notenumber(), name, sizeof name);
    if (!isfile(name)) return 0;
    const int file = openrecords(name, NOTEWIDTH, false);
    if (file == 0) return 0;
    const int count = readnoterows(file, rows, READROWS, 0);
    closefile(file);
    return count;
}

}  // namespace

void marksload() {
    last = Shown{};
    // Line -1 differs from any line number from 0 up, so the next pass reads the note afresh.
    last.line = -1;
    changes = 0;
    hidden = false;
    current = BoardMarks{};
    forgetmarks();
}

void markspass() {
    Shown now{};
    std::memcpy(now.study, gamename, sizeof now.study);
    // The comparison of two Shown uses strcmp, so the copied name must end within its array.
    now.study[GAMENAMESIZE - 1] = 0;
    now.line = linenum;
    now.number = notenumber();
    now.changes = changes;
    now.hidden = hidden;
    // An unchanged state can still need drawing: when the board has lost its marks, the pass goes
    // on and shows current again without reading the file.
    if (now == last && (marksshown() || hidden || current.empty())) return;
    if (!(now == last)) {
        const int count = readcurrent();
        joinnoterows(rows[0], count, text, origin, static_cast<int>(sizeof text));
        readmarks(text, current);
        last = now;
    }
    if (hidden || current.empty()) hidemarks();
    else showmarks(current);
}

void togglemarks() { hidden = !hidden; }

void notechanged() { ++changes; }

namespace {

// The marks of the position's note changed by `change`, written back.
template <typename Change>
void changenote(Change change) {
    // The name has to be settled first, as it is part of what selects the note to open.
    asknotename();
    const int file = opennote(gamename, linenum, notenumber());
    if (file == 0) return;
    const int count = readnoterows(file, rows, READROWS, 0);
    joinnoterows(rows[0], count, text, origin, static_cast<int>(sizeof text));
    BoardMarks marks;
    readmarks(text, marks);
    change(marks);
    int markrows = 0;
    // The whole note is laid out and written again, because one mark more or less can change the
    // number of rows.
    const int textrows = layoutmarks(rows, count, READROWS, marks, markrows);
    for (int r = 0; r < textrows + markrows; ++r) putrecord(file, r + 1, rows[r]);
    cutfile(file, static_cast<long>(textrows + markrows) * NOTEWIDTH);
    syncfile(file);
    closefile(file);
    notechanged();
}

}  // namespace

// An arrow already there is taken out whatever its colour; a new one gets colour G.
void togglearrow(int from, int to) {
    changenote([from, to](BoardMarks& m) {
        const int i = findarrow(m, from, to);
        if (i < 0) {
            addarrow(m, from, to, 'G');
            return;
        }
        // The later arrows move down one place, so the list stays without gaps and in its order.
        for (int k = i; k + 1 < m.arrows; ++k) {
            m.arrowfrom[k] = m.arrowfrom[k + 1];
            m.arrowto[k] = m.arrowto[k + 1];
            m.arrowcolour[k] = m.arrowcolour[k + 1];
        }
        --m.arrows;
    });
}

void togglesquare(int square) {
    changenote([square](BoardMarks& m) {
        const int i = findsquare(m, square);
        if (i < 0) {
            addsquare(m, square, 'G');
            return;
        }
        for (int k = i; k + 1 < m.squares; ++k) {
            m.square[k] = m.square[k + 1];
            m.squarecolour[k] = m.squarecolour[k + 1];
        }
        --m.squares;
    });
}

// Copies the stretches between marks. "Good [%csl Gd4] move" has its mark from 5 to 15, so "Good "
// and " move" are joined, with both blanks kept, and the length is 10.
int currentnotetext(char* out, int capacity) {
    const int count = readcurrent();
    const int len = joinnoterows(rows[0], count, text, origin, static_cast<int>(sizeof text));
    int n = 0, start = 0, end = 0, at = 0;
    bool arrows = false;
    out[0] = 0;
    while (at < len && nextmark(text, at, start, end, arrows)) {
        append(out, n, capacity, text + at, start - at);
        at = end;
    }
    // The rest after the last mark, or the whole text when there was no mark.
    append(out, n, capacity, text + at, len - at);
    return n;
}

}  // namespace lw
