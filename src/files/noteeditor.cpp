#include "files/noteeditor.h"

#include <cstring>

#include "files/gamefiles.h"
#include "files/notes.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "shell/sidepanel.h"
#include "tree/tree.h"

namespace lw {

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

void sidewindow(int function, int lines) { scrollwindow(function, lines, 7, 0, 61, 23, 79); }

// Note row n at the cursor: a row of the file, a typed extra row, or nothing.
void shownoterow(int n) {
    if (n >= 1 && n <= rowcount)
        writetext(rows[n], NOTEWIDTH);
    else if (n > rowcount && n <= rowcount + NOTEEXTRA && extrakept[n - rowcount])
        writetext(rows[n], NOTEWIDTH);
}

// The row shown on screen row r goes into the table and the file.
void storerow(int r) {
    const int n = r + bottomrow - NOTESHOWN;
    if (n < 1 || n > rowcount + NOTEEXTRA) return;  // beyond what a note can hold
    char text[NOTEWIDTH];
    for (int i = 0; i < NOTEWIDTH; ++i) text[i] = static_cast<char>(screenchar(r, FIRSTCOL + i));
    std::memcpy(rows[n], text, NOTEWIDTH);
    if (n > rowcount) extrakept[n - rowcount] = true;
    writenoterow(notefile, n, text);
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

void rubout() {
    const int row = cursorrow(), col = cursorcol();
    if (col <= FIRSTCOL) return;
    locate(row, col - 1);
    writechar(' ');
    locate(row, col - 1);
    markcursor(0);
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
        char line[13];  // what fits on the row after the prompt, and more than a name may have
        readline(line, sizeof line);
        // Blanks around the name are no part of it.
        const char* start = line;
        while (*start == ' ') ++start;
        int len = static_cast<int>(std::strlen(start));
        while (len > 0 && start[len - 1] == ' ') --len;
        char name[GAMENAMESIZE];
        std::memcpy(name, start, static_cast<size_t>(len));
        name[len] = 0;
        if (!acceptedname(name)) {
            badname();
            continue;
        }
        std::memcpy(gamename, name, static_cast<size_t>(len) + 1);
    }
}

void closenote() {
    if (notefile != 0) closefile(notefile);
    notefile = 0;
    showcursor(false);
    locate(1, 62);
    blanksidepanel(NOTESHOWN);
    drawsidepanel();
}

}  // namespace

int notenumber() {
    if (curindex < 0 || curindex >= ENDINDEX) return 0;
    return nodes[curindex].number;
}

void noteeditor() {
    mousecall(2);
    asknotename();
    const FileFlags flags = fileflags();
    notefile = opennote(gamename, linenum, notenumber());
    restorefileflags(flags);
    if (notefile == 0) {  // the error handler has said why
        closenote();
        return;
    }
    rowcount = readnoterows(notefile, rows + 1, NOTEMAXROWS - NOTEEXTRA, NOTESHOWN);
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
