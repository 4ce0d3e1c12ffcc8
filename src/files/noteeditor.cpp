#include "files/noteeditor.h"

#include <cstring>

#include "files/gamefiles.h"
#include "files/marks.h"
#include "files/notes.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {
int16_t savedrow = 0, savedcol = 0;
}  // namespace

void noteeditorload() { savedrow = savedcol = 0; }

// 0 keeps the cursor position, anything else goes back to it.
void markcursor(int16_t flag) {
    if (flag == 0) {
        savedrow = static_cast<int16_t>(cursorrow());
        savedcol = static_cast<int16_t>(cursorcol());
    } else {
        locate(savedrow, savedcol);
    }
}


namespace {

constexpr int FIRSTCOL = 62, PASTCOL = 78;   // text of a row: columns 62 to 77
constexpr int CTRLD = 4, CTRLU = 21, CTRLQ = 17, BACKSPACE = 8;
constexpr uint8_t UPARROW = 72, DOWNARROW = 80;

// noterows are rows 1..rowcount of the table, extrarows the 100 after them.
NoteRow rows[NOTEMAXROWS + 1];
bool extrakept[NOTEEXTRA + 1];  // an extra row holds text once it was typed on
int rowcount = 0;
int bottomrow = 0;  // the note row on screen row 24
int notefile = 0;
// The marks of the note stand in rows of their own after its text rows.
int textrows = -1;  // -1: the note has no marks
NoteRow markrows[MARKROWS];
int markcount = 0;

void sidewindow(int function, int lines) { scrollwindow(function, lines, 7, 0, 61, 23, 79); }

// Note row n at the cursor: a row of the file, a typed extra row, or nothing.
void shownoterow(int n) {
    if (n >= 1 && n <= rowcount)
        writetext(rows[n], NOTEWIDTH);
    else if (n > rowcount && n <= rowcount + NOTEEXTRA && extrakept[n - rowcount])
        writetext(rows[n], NOTEWIDTH);
}

// Rows typed while the disk was full wait here to be written: each later key
// tries them again, and so does closing the note. The message is shown once
// per note.
bool unstored[NOTEMAXROWS + 1];
int unstoredcount = 0;
bool diskfullshown = false;
constexpr int DISKFULL = 61;

void writeunstored() {
    for (int n = 1; n <= NOTEMAXROWS && unstoredcount > 0; ++n) {
        if (!unstored[n]) continue;
        const int err = trywritenoterow(notefile, n, rows[n]);
        if (err == DISKFULL) {
            if (!diskfullshown) raiseerror(DISKFULL);
            diskfullshown = true;
            return;
        }
        if (err != 0) writenoterow(notefile, n, rows[n]);  // the handler tries again or lets it go
        unstored[n] = false;
        --unstoredcount;
    }
}

// The row shown on screen row r goes into the table and the file.
void storerow(int r) {
    const int n = r + bottomrow - NOTESHOWN;
    if (n < 1 || n > rowcount + NOTEEXTRA) return;  // beyond what a note can hold
    if (textrows >= 0 && n > textrows) {
        movenotemarks(notefile, textrows, n, markrows, markcount);
        textrows = n;
    }
    char text[NOTEWIDTH];
    for (int i = 0; i < NOTEWIDTH; ++i) text[i] = static_cast<char>(screenchar(r, FIRSTCOL + i));
    std::memcpy(rows[n], text, NOTEWIDTH);
    if (n > rowcount) extrakept[n - rowcount] = true;
    if (!unstored[n]) ++unstoredcount;
    unstored[n] = true;
    writeunstored();
}

void scrollforward() {
    markcursor(0);
    sidewindow(6, 1);
    ++bottomrow;
    locate(NOTESHOWN, FIRSTCOL);
    shownoterow(bottomrow);
    markcursor(-1);
}

void scrollback() {
    if (bottomrow <= NOTESHOWN) return;
    --bottomrow;
    markcursor(0);
    sidewindow(7, 1);
    locate(1, FIRSTCOL);
    shownoterow(bottomrow - NOTESHOWN + 1);
    markcursor(-1);
}

void typechar(uint8_t c) {
    if (cursorcol() < PASTCOL) {
        writechar(c);
        storerow(cursorrow());
        return;
    }
    // Past the last column: the character starts the next row.
    int row = cursorrow();
    if (row == NOTESHOWN)
        scrollforward();
    else
        ++row;
    locate(row, FIRSTCOL);
    writechar(c);
    markcursor(0);
    storerow(row);  // stored at once, so a wrapped character is never lost
}

// What the editor shows is what is stored: the rubbed-out row is written too.
void rubout() {
    const int row = cursorrow(), col = cursorcol();
    if (col <= FIRSTCOL) return;
    locate(row, col - 1);
    writechar(' ');
    locate(row, col - 1);
    markcursor(0);
    storerow(row);
}

void cursorrowto(int row) {
    locate(row, FIRSTCOL);
    markcursor(0);
}

// "bad name" for 3 seconds at row 5, then the row is blank again.
void badname() {
    locate(5, 62);
    writetext("bad name");
    waitseconds(3);
    locate(5, 62);
    writetext("                  ");
}

// The name rules of the study files, and a name that can be a folder here.
bool acceptedname(const char* text) {
    char gamefile[GAMENAMESIZE], linefile[GAMENAMESIZE];
    if (text[0] == 0 || text[0] == '.') return false;
    for (const char* p = text; *p != 0; ++p)
        if (std::strchr("*?\"<>|\\/:", *p) != nullptr) return false;
    return studyfilenames(text, gamefile, linefile, GAMENAMESIZE);
}

// The answer to the name prompt, typed at row 4 from column 69. Blanks before
// it add nothing. What is typed past the end of the row is not shown but is
// part of the answer, so that the name rules judge all of it.
void readnotename(char* name, int capacity) {
    constexpr int ROW = 4, FIRST = 69;
    int len = 0;
    const bool wasshown = cursorshown();
    locate(ROW, FIRST);
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;
        const uint8_t c = k.code();
        if (c == 13) break;
        if (c == BACKSPACE) {
            if (len == 0) continue;
            --len;
            if (FIRST + len <= TEXTCOLS) {
                locate(ROW, FIRST + len);
                writechar(' ');
                locate(ROW, FIRST + len);
            }
            continue;
        }
        if (c < 32 || c == 127 || (c == ' ' && len == 0) || len >= capacity - 1) continue;
        if (FIRST + len <= TEXTCOLS) {
            locate(ROW, FIRST + len);
            writechar(c);
        }
        name[len++] = static_cast<char>(c);
    }
    name[len] = 0;
    showcursor(wasshown);
}

void closenote() {
    if (notefile != 0 && unstoredcount > 0) {
        writeunstored();
        if (unstoredcount > 0) panelnotice("Disk full: rows", "of note not kept");
    }
    for (bool& u : unstored) u = false;
    unstoredcount = 0;
    diskfullshown = false;
    if (notefile != 0) closefile(notefile);
    notefile = 0;
    notechanged();
    showcursor(false);
    locate(1, 62);
    blanksidepanel(NOTESHOWN);
    drawsidepanel();
}

// A note that cannot be opened is always reported: by the error handler with
// the message of the failure, or, where that shows nothing, with the
// editor's own. Keys typed for the note meanwhile are no commands.
void notopened(bool reported) {
    if (!reported) {
        char folder[NOTENAMESIZE];
        notefolder(gamename, folder, sizeof folder);
        raiseerror(isdirectory(folder) ? NOTEFILEERROR : NOTEFOLDERERROR);
    }
    while (!inkey().none()) {
    }
    closenote();
}

}  // namespace

// Asked in the side panel until a name is given: there is no way out without one.
void asknotename() {
    while (gamename[0] == 0) {
        static const char* const prompt[] = {"There is no      ", "current game name", "Please set one   ", "now. ",
                                             "                 "};
        for (int i = 0; i < 5; ++i) {
            locate(i + 1, 62);
            writetext(prompt[i]);
        }
        locate(4, 67);
        writetext("? ");
        writetext("            ");  // no refused answer is left beside the new one
        char line[GAMENAMESIZE];
        readnotename(line, sizeof line);
        // Blanks after the name are no part of it.
        int len = static_cast<int>(std::strlen(line));
        while (len > 0 && line[len - 1] == ' ') --len;
        line[len] = 0;
        if (!acceptedname(line)) {
            badname();
            continue;
        }
        std::memcpy(gamename, line, static_cast<size_t>(len) + 1);
    }
}

int notenumber() {
    if (curindex < 0 || curindex >= ENDINDEX) return 0;
    return nodes[curindex].number;
}

void noteeditor() {
    mousecall(2);
    asknotename();
    const FileFlags flags = fileflags();
    accessflag = 0;
    notefile = opennote(gamename, linenum, notenumber());
    const bool silent = accessflag != 0;
    restorefileflags(flags);
    if (notefile == 0) {
        notopened(!silent);
        return;
    }
    rowcount = readnoterows(notefile, rows + 1, NOTEMAXROWS - NOTEEXTRA, NOTESHOWN);
    textrows = hidenotemarks(notefile, rows + 1, rowcount, markrows, markcount);
    if (textrows >= 0 && rowcount > NOTESHOWN) rowcount = textrows > NOTESHOWN ? textrows : NOTESHOWN;
    for (bool& kept : extrakept) kept = false;
    sidewindow(6, NOTESHOWN);
    for (int r = 1; r <= NOTESHOWN; ++r) {
        locate(r, FIRSTCOL);
        shownoterow(r);
    }
    bottomrow = NOTESHOWN;
    locate(1, FIRSTCOL);
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) {
            if (k.code() == UPARROW && cursorrow() > 1) cursorrowto(cursorrow() - 1);
            if (k.code() == DOWNARROW && cursorrow() < NOTESHOWN) cursorrowto(cursorrow() + 1);
            continue;
        }
        const uint8_t c = k.code();
        if (c == CTRLQ) break;
        if (c == CTRLD) scrollforward();
        if (c == CTRLU) scrollback();
        if (c == BACKSPACE) rubout();
        if (c >= 32 && c <= 126) typechar(c);
    }
    closenote();
}

}  // namespace lw
