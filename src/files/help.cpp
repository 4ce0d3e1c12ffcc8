#include "files/help.h"

#include <cstring>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tree/sidepanel.h"

namespace lw {

namespace {

constexpr int SCREENCOPY = 4045 * 4;
constexpr int SHOWN = 23;  // entries on rows 1 to 23; row 24 stays blank
constexpr uint8_t UPARROW = 72, DOWNARROW = 80;
constexpr int ITEMSIZE = 4096;

uint8_t screencopy[SCREENCOPY];
char helplines[HELPLINES + 1][HELPWIDTH + 1];  // entries 1..HELPLINES
int helpfile = 0;
int helpbottom = 0;  // entry on row 23
int lastread = 0;    // last entry read from the file

// The item being read, handed out one screen row at a time.
char item[ITEMSIZE];
int itemlen = 0, itempos = 0;
bool itempending = false;

// The next entry from the file into entry n; false once the file is exhausted.
bool readentry(int n) {
    if (!itempending) {
        if (endoffile(helpfile)) return false;
        readitem(helpfile, item, ITEMSIZE);
        itemlen = static_cast<int>(std::strlen(item));
        itempos = 0;
        itempending = true;
    }
    int len = itemlen - itempos;
    if (len > HELPWIDTH) len = HELPWIDTH;
    std::memcpy(helplines[n], item + itempos, static_cast<size_t>(len));
    helplines[n][len] = 0;
    itempos += len;
    if (itempos >= itemlen) itempending = false;
    return true;
}

const char* entry(int n) { return n >= 1 && n <= HELPLINES ? helplines[n] : ""; }

// Entries are read as Down first reaches them.
void down() {
    scrollwindow(6, 1, 7, 0, 0, 23, 79);
    ++helpbottom;
    if (helpbottom > lastread && helpbottom <= HELPLINES && readentry(helpbottom)) lastread = helpbottom;
    locate(SHOWN, 1);
    writetext(entry(helpbottom));
}

// The mirror of Down: the entry above the top one comes back on row 1.
void up() {
    if (helpbottom <= SHOWN) return;
    scrollwindow(7, 1, 7, 0, 0, SHOWN - 1, 79);
    --helpbottom;
    locate(1, 1);
    writetext(entry(helpbottom - SHOWN + 1));
}

}  // namespace

void helpviewer() {
    // Opened first: a missing file is reported over the board, which stays as
    // it is, and so is one that cannot be read (a FIFO or a device is refused).
    const FileFlags flags = fileflags();
    accessflag = 0;
    helpfile = opentext("QUIP.HLP");
    const bool unreadable = helpfile == 0 && accessflag != 0;
    restorefileflags(flags);
    if (unreadable) panelnotice("Cannot read file:", "QUIP.HLP");
    if (helpfile == 0) return;
    claimmemory(SCREENCOPY);
    getimage(0, 0, SCREENW - 1, SCREENH - 1, screencopy, SCREENCOPY);
    const bool cursorwason = cursorshown();
    cls();
    screenmode(TEXTMODE);
    showcursor(false);
    for (auto& line : helplines) line[0] = 0;
    itempending = false;
    lastread = 0;
    for (int i = 1; i <= SHOWN; ++i) {
        if (readentry(i)) lastread = i;
        locate(i, 1);
        writetext(helplines[i]);
        lineend();
    }
    helpbottom = SHOWN;
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) {
            if (k.code() == DOWNARROW) down();
            if (k.code() == UPARROW) up();
            continue;
        }
        if (k.code() == 'Q' || k.code() == 'q') break;
    }
    closefile(helpfile);
    helpfile = 0;
    cls();
    screenmode(GRAPHICSMODE);
    putimage(0, 0, screencopy);
    setview(0, 0, 480, 199);
    showcursor(cursorwason);
}

}  // namespace lw
