/*
 * Draws the text panel to the right of the board, from column 62 on, and shows short notices and
 * questions in it. drawsidepanel composes the normal view from the line and node numbers, the
 * command list or the installed analysis rows, and the key letters at the foot. Notices and
 * questions blank the panel, take it over while they wait, then blank and redraw it. Everything is
 * written at the shared text cursor, so each helper places it first or relies on where the last
 * write left it.
 */
#include "tree/sidepanel.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "tree/tree.h"

namespace lw {

int16_t debugmode = 0;
// While null, the panel shows the command list; once set, this is called in its place.
PanelRows analysisrows = nullptr;

// Eighteen blanks cover columns 62 to 79; column 80 keeps what it had.
void blanksidepanel(int lastrow) {
    for (int row = 1; row <= lastrow; ++row) {
        locate(row, 62);
        writetext("                  ");
    }
}

// A number of three or more digits does not fit at column 77 or 78 with its
// blanks: its trailing blank is dropped and, if still needed, it moves left so
// that its last digit stands in column 80 and nothing spills into the next row.
// Blanks follow it up to column 80, so no digit of a longer number written
// there before is left standing.
void writepanelnumber(int col, long n) {
    char text[TEXTCOLS + 2];
    int len = numbertext(n, text);
    tabto(col);
    text[len++] = ' ';
    if (col + len - 1 > TEXTCOLS) --len;
    // 12345 at column 77 takes six places with its blank; without it the last digit would still
    // fall in column 81, so the number starts at 81 - 5 = 76.
    if (col + len - 1 > TEXTCOLS) locate(cursorrow(), TEXTCOLS + 1 - len);
    const int last = cursorcol() + len - 1;
    for (int c = last + 1; c <= TEXTCOLS; ++c) text[len++] = ' ';
    writetext(text, static_cast<size_t>(len));
}

int panelwrapped(int row, int rows, const char* text) {
    constexpr int WIDTH = PANELWIDTH;
    const char* p = text;
    int used = 0;
    for (int r = 0; r < rows; ++r) {
        char out[WIDTH + 1];
        std::memset(out, ' ', WIDTH);
        out[WIDTH] = 0;
        while (*p == ' ') ++p;
        int len = static_cast<int>(std::strlen(p));
        int take = len;
        if (take > WIDTH) {
            // The search starts at the character just past the row, so a word that ends exactly at
            // the edge stays whole. A word longer than the row has no blank to break at and is
            // cut.
            take = WIDTH;
            while (take > 0 && p[take] != ' ') --take;
            if (take == 0) take = WIDTH;
        }
        std::memcpy(out, p, static_cast<size_t>(take));
        p += take;
        // Rows after the text are still written, as blanks, but not counted; an empty text returns
        // 0.
        if (take > 0) used = r + 1;
        locate(row + r, 62);
        writetext(out, WIDTH);
    }
    return used;
}

void panellineend() {
    const int row = cursorrow();
    if (row >= 24) {
        // The window's corners count from 0: rows 0 to 23 and columns 61 to 79 are screen rows 1
        // to 24 and columns 62 to 80.
        scrollwindow(6, 1, 7, 0, 61, 23, 79);
        locate(24, 1);
    } else {
        locate(row + 1, 1);
    }
}

void speakrows(const char* first, const char* second) {
    char words[2 * TEXTCOLS + 2];
    std::snprintf(words, sizeof words, "%s %s", first, second);
    speak(words);
}

void writelinenode() {
    locate(1, 62);
    writetext("Curr Linenum:");
    writepanelnumber(77, linenum);
    locate(3, 62);
    writetext("Curr NodeNum:");
    writepanelnumber(77, nodenum);
}

namespace {

void labelrow(int row, const char* label) {
    locate(row, 62);
    writetext(label);
}

void keytext(const char* key) {
    tabto(78);
    writetext(key);
}

void codeat78(Code c) {
    tabto(78);
    writetext(c.c, 2);
}

void commandlist() {
    struct Entry {
        int row;
        const char* label;
        const char* key;
    };
    // Starts at row 5 because writelinenode uses rows 1 and 3.
    static const Entry entries[] = {
        {5, "New Line num: ", "N"}, {7, "Help:", "?"},          {9, "Incrmnt Linenum:", "\x18"},
        {11, "Dcrmnt Linenum:", "\x19"}, {13, "Save Game:", "S"}, {15, "Load game file:", "G"},
        {17, "Move Tree:", "D"},    {19, "Line Info:", "I"},    {21, "Exit Program:", "X"},
    };
    for (const Entry& e : entries) {
        labelrow(e.row, e.label);
        keytext(e.key);
    }
}

void nodefields() {
    // An index outside the store shows the record at ENDINDEX instead, while the curindex% row
    // below still shows the index itself.
    const NodeRecord& n = nodes[curindex < 0 || curindex > ENDINDEX ? ENDINDEX : curindex];
    labelrow(1, "Curr Linenum:");
    writepanelnumber(77, n.line);
    labelrow(3, "Curr NodeNum:");
    writepanelnumber(77, n.number);
    labelrow(5, "From Square: ");
    writepanelnumber(cursorcol(), n.fromsquare);
    labelrow(7, "Help:");
    keytext("?");
    labelrow(9, "To Square:");
    writepanelnumber(cursorcol(), n.tosquare);
    labelrow(11, "material:");
    codeat78(n.material);
    labelrow(13, "Special:");
    codeat78(n.special);
    labelrow(15, "Next Index: ");
    writepanelnumber(cursorcol(), n.nextindex);
    labelrow(17, "Prev Index:");
    writepanelnumber(78, n.previndex);
    labelrow(19, "curindex%:");
    writepanelnumber(78, curindex);
    labelrow(21, "Exit Program:");
    keytext("X");
}

}  // namespace

void drawsidepanel() {
    // In debug mode the top rows show the node's own line and number instead.
    if (debugmode != 0) {
        nodefields();
    } else {
        writelinenode();
        if (analysisrows == nullptr) commandlist();
    }
    if (analysisrows != nullptr) analysisrows();
    // Written after the analysis rows, so the key letters stand even if those rows reach this far
    // down.
    labelrow(22, "KEYBRD FLOW CTRL");
    locate(23, 65);
    writetext("F");
    tabto(70);
    writetext("B");
    tabto(75);
    writetext("T");
    locate(24, 67);
    writetext("L");
    tabto(72);
    writetext("R");
}

}  // namespace lw

namespace lw {

// Blocks for three seconds. Only the first two rows are spoken, and only the third may be null.
void panelnotice(const char* first, const char* second, const char* third) {
    speakrows(first, second);
    blanksidepanel(24);
    locate(6, 62);
    writetext(first);
    locate(7, 62);
    writetext(second);
    if (third != nullptr) {
        locate(8, 62);
        writetext(third);
    }
    waitseconds(3);
    blanksidepanel(24);
    drawsidepanel();
}

char panelquestion(const char* const* rows, int count, const char* spoken) {
    blanksidepanel(24);
    for (int i = 0; i < count; ++i) {
        locate(4 + i, 62);
        const size_t len = std::strlen(rows[i]);
        // Cut to the 18 columns that blanksidepanel clears, so no part of the question outlives
        // the answer.
        writetext(rows[i], len > 18 ? 18 : len);
    }
    if (spoken != nullptr) speak(spoken);
    const Key k = waitkey();
    // An extended key gives 0, and a small letter its capital ('y' is 121, less 32 is 89, 'Y'), so
    // callers compare with capitals only.
    char c = k.extended() ? 0 : static_cast<char>(k.code());
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    blanksidepanel(24);
    drawsidepanel();
    return c;
}

}  // namespace lw
