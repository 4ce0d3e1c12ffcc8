#include "files/listing.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr const char* BLANKS18 = "                  ";

void blankrow(int row) {
    locate(row, 62);
    writetext(BLANKS18);
}

// A line end inside the side panel: on the last row the panel scrolls up by
// one row and the board beside it stays as it is.
void panellineend() {
    const int row = cursorrow();
    if (row >= 24) {
        scrollwindow(6, 1, 7, 0, 61, 23, 79);
        locate(24, 1);
    } else {
        locate(row + 1, 1);
    }
}

void trim(char* text) {
    char* start = text;
    while (*start == ' ') ++start;
    int len = static_cast<int>(std::strlen(start));
    while (len > 0 && start[len - 1] == ' ') --len;
    std::memmove(text, start, static_cast<size_t>(len));
    text[len] = 0;
}

// The line to list, and the text that names it in the header. A number that
// names no line lists the nearest one that exists: 0, or the highest.
int asklinenumber(char* shown, int capacity) {
    blankrow(1);
    locate(1, 62);
    writetext("Line number: ? ");
    char typed[5];  // what fits on the row after the prompt
    readline(typed, sizeof typed);
    const bool number = std::strpbrk(typed, "0123456789") != nullptr;
    long line = roundeven(numericvalue(typed));
    if (number && line >= 0 && line <= highline) {
        std::snprintf(shown, static_cast<size_t>(capacity), "%s", typed);
        return static_cast<int>(line);
    }
    line = line > highline ? highline : 0;
    numbertext(line, shown);
    return static_cast<int>(line);
}

bool askprinter() {
    for (;;) {
        blankrow(2);
        locate(2, 62);
        writetext("Screen or Printer");
        blankrow(3);
        locate(3, 62);
        writetext("(S/P): ? ");
        char answer[11];
        readline(answer, sizeof answer);
        trim(answer);
        if (answer[1] == 0 && (answer[0] == 'S' || answer[0] == 's')) return false;
        if (answer[1] == 0 && (answer[0] == 'P' || answer[0] == 'p')) return true;
    }
}

// From, separator, to: "E2-E4", or "E7 - E5" for Black on the printer.
void movetext(const NodeRecord& n, bool spaced, char* out) {
    int len = squaretext(n.fromsquare, out);
    const char* sep = spaced ? " - " : "-";
    std::memcpy(out + len, sep, std::strlen(sep));
    len += static_cast<int>(std::strlen(sep));
    len += squaretext(n.tosquare, out + len);
    out[len] = 0;
}

bool quitkey() {
    const Key k = waitkey();
    return !k.extended() && (k.code() == 'Q' || k.code() == 'q');
}

// Printing stops for the rest of a listing once the user has let a printer failure pass.
void lprint(const char* text) {
    if (unavailableflag == 0) printtext(text);
}
void lprintlineend() {
    if (unavailableflag == 0) printlineend();
}
void lprinttab(int col) {
    if (unavailableflag == 0) printtab(col);
}

// The printed rows are out, the last one ended, when the listing stops.
int printcolumnused = 0;
void endprinting() {
    if (printcolumnused != 0) lprintlineend();
    printcolumnused = 0;
    printend();
}

}  // namespace

int squaretext(int square, char* out) {
    const int file = square % 10, rank = square / 10;
    out[0] = static_cast<char>(64 + (file < 0 ? 0 : file));
    return 1 + std::snprintf(out + 1, 8, "%d", rank);
}

void movelisting() {
    char shown[16];
    const int line = asklinenumber(shown, sizeof shown);
    int index = searchnode(-1, line);
    const bool printer = askprinter();
    blanksidepanel(24);
    // A printer failure that the user lets pass ends in a flag: it ends this
    // listing's printing and is not left for the file commands.
    const FileFlags flags = fileflags();
    unavailableflag = 0;
    if (printer) {
        lprint("Printing line number ");
        lprint(shown);
        lprintlineend();
    } else {
        locate(1, 62);
        writetext("line number ");
        writetext(shown);
        panellineend();
        locate(2, 62);
        writetext("Press 'Q' to quit");
        locate(3, 62);
        writetext("other keys scroll");
        panellineend();
    }
    printcolumnused = 0;
    char text[24];
    for (int steps = 0; index >= 0 && index < ENDINDEX && steps < ENDINDEX && unavailableflag == 0; ++steps) {
        const NodeRecord& n = nodes[index];
        const bool white = n.number % 2 != 0;
        if (white) {
            movetext(n, false, text);
            if (printer) {
                lprint(text);
                printcolumnused = 1;
            } else {
                char number[12];
                std::snprintf(number, sizeof number, "%d.", (n.number + 1) / 2);
                locate(cursorrow(), 62);
                writetext(number);
                locate(cursorrow(), 66);
                writetext(text);
            }
        } else {
            movetext(n, printer, text);
            if (printer) {
                lprinttab(20);
                lprint(text);
                lprintlineend();
                printcolumnused = 0;
            } else {
                locate(cursorrow(), 74);
                writetext(text);
                panellineend();
            }
            if (unavailableflag != 0) break;
            if (quitkey()) {
                if (printer) endprinting();
                restorefileflags(flags);
                blanksidepanel(24);
                return;
            }
        }
        index = n.nextindex;
    }
    if (printer) endprinting();
    restorefileflags(flags);
    panellineend();
    locate(cursorrow(), 62);
    writetext("Any key continues");
    panellineend();
    waitkey();
    blanksidepanel(24);
}

}  // namespace lw
