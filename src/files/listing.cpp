#include "files/listing.h"

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "tree/evals.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr const char* BLANKS18 = "                  ";

void blankrow(int row) {
    locate(row, 62);
    writetext(BLANKS18);
}

void trim(char* text) {
    char* start = text;
    while (*start == ' ') ++start;
    int len = static_cast<int>(std::strlen(start));
    while (len > 0 && start[len - 1] == ' ') --len;
    std::memmove(text, start, static_cast<size_t>(len));
    text[len] = 0;
}

// The line to list, and the text that names it in the header: the text as
// typed, or the highest line's number when the typed number is above it.
// Text that is not a number, and a negative number, list line 0.
int asklinenumber(char* shown, int capacity) {
    blankrow(1);
    locate(1, 62);
    writetext("Line number: ? ");
    char typed[5];  // what fits on the row after the prompt
    readline(typed, sizeof typed);
    const long line = roundeven(numericvalue(typed));
    if (line > highline) {
        numbertext(highline, shown);
        return highline;
    }
    std::snprintf(shown, static_cast<size_t>(capacity), "%s", typed);
    return line < 0 ? 0 : static_cast<int>(line);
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

// Printing stops for the rest of a listing once the user has given up a
// printer failure (Esc at a step tried again, a key at "Device Unavailable").
bool printing = false;
void lprint(const char* text) { printing = printing && printtext(text); }
void lprintlineend() { printing = printing && printlineend(); }
void lprinttab(int col) { printing = printing && printtab(col); }

// The printer command may take its time over what it was given: the panel
// says so, and Esc ends it. So does a close request, which ends the listing
// too, so that it is answered at once.
bool closing = false;
void waitforprinter() {
    if (printend()) return;
    static const char* const rows[] = {"Printer command", "still running:", "Esc ends it"};
    for (int i = 0; i < 3; ++i) {
        locate(1 + i, 62);
        writetext(rows[i]);
    }
    for (;;) {
        closing = closerequested();
        if (takeescape() || closing) {
            printstop();
            break;
        }
        if (printend()) break;
    }
    for (int i = 1; i <= 3; ++i) blankrow(i);
}

// The printed rows are out, the last one ended, when the listing stops.
int printcolumnused = 0;
void endprinting() {
    if (printcolumnused != 0) lprintlineend();
    printcolumnused = 0;
    if (printing)
        waitforprinter();
    else
        printstop();
}

// The engine's score of the position after a node's move (a line's
// evaluation found it), "" for none.
void scoreof(int index, char* out, size_t size) {
    out[0] = 0;
    const Place& p = placeof(index);
    const Evaluation* e = p.known ? evaluationof(p.key) : nullptr;
    if (e != nullptr) scoretext(e->mate, e->value, out, size);
}

bool linescored(int index) {
    placesround();
    char score[24];
    for (int steps = 0; index >= 0 && index < ENDINDEX && steps < ENDINDEX; ++steps, index = nodes[index].nextindex) {
        scoreof(index, score, sizeof score);
        if (score[0] != 0) return true;
    }
    return false;
}

// The scores of a move pair on the screen, under the moves, as a row of their own.
void scorerow(const char* white, const char* black) {
    if (white[0] == 0 && black[0] == 0) return;
    locate(cursorrow(), 66);
    writetext(white);
    locate(cursorrow(), 74);
    writetext(black);
    panellineend();
}

}  // namespace

int squaretext(int square, char* out) {
    const int file = square % 10, rank = square / 10;
    out[0] = static_cast<char>(64 + (file < 0 ? 0 : file));
    return 1 + std::snprintf(out + 1, 8, "%d", rank);
}

void printrows(const char* text) {
    const FileFlags flags = fileflags();
    unavailableflag = 0;
    printing = true;
    closing = false;
    for (const char* p = text; *p != 0 && printing;) {
        const char* end = std::strchr(p, '\n');
        const size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        char row[128];
        std::snprintf(row, sizeof row, "%.*s", static_cast<int>(len < sizeof row - 1 ? len : sizeof row - 1), p);
        lprint(row);
        lprintlineend();
        p += len + (end != nullptr ? 1 : 0);
    }
    printcolumnused = 0;
    endprinting();
    restorefileflags(flags);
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
    printing = printer;
    closing = false;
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
    // Where the line has been evaluated, each move's score: beside it on the
    // printer, under it on the screen.
    const bool scored = linescored(index);
    char score[24] = "", whitescore[24] = "";
    for (int steps = 0; index >= 0 && index < ENDINDEX && steps < ENDINDEX; ++steps) {
        if (printer && !printing) break;
        const NodeRecord& n = nodes[index];
        const bool white = n.number % 2 != 0;
        if (scored) scoreof(index, score, sizeof score);
        if (white) {
            movetext(n, false, text);
            std::snprintf(whitescore, sizeof whitescore, "%s", score);
            if (printer) {
                lprint(text);
                if (score[0] != 0) lprint(" "), lprint(score);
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
                if (score[0] != 0) lprint(" "), lprint(score);
                lprintlineend();
                printcolumnused = 0;
            } else {
                locate(cursorrow(), 74);
                writetext(text);
                panellineend();
                scorerow(whitescore, score);
            }
            whitescore[0] = 0;
            if (printer && !printing) break;
            if (quitkey()) {
                if (printer) endprinting();
                restorefileflags(flags);
                blanksidepanel(24);
                return;
            }
        }
        index = n.nextindex;
    }
    // Printing given up, or the window to be closed: the listing ends as after Q.
    const bool givenup = printer && !printing;
    if (printer) endprinting();
    restorefileflags(flags);
    if (givenup || closing) {
        blanksidepanel(24);
        return;
    }
    panellineend();
    if (!printer) scorerow(whitescore, "");  // a White move without its Black one
    locate(cursorrow(), 62);
    writetext("Any key continues");
    panellineend();
    waitkey();
    blanksidepanel(24);
}

}  // namespace lw
