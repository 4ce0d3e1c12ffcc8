/*
 * Opens new lines, moves between existing ones and decides where a dropped move belongs. linenum
 * is set first; then createline fills that line's row and branch record from the board, or
 * switchline redraws from the row and afterswitch resets the rest. Both ways end at a line's
 * start, where curindex is ENDINDEX and pendingprev holds the slot the line's first move will be
 * linked to. fitmove answers for a move not yet recorded and may open a line for it.
 */
#include "tree/lines.h"

#include <cstdio>

#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "platform/text.h"
#include "rules/movegen.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace lw {

// A failed search gives NODESLOTS, which is not below ENDINDEX, so a branch node that cannot be
// found also comes back as NOPREV.
int branchslot(int line) {
    if (line <= 0 || line >= LINES) return NOPREV;
    const BranchRecord& b = linebranch[line];
    if (b.branchnode <= 0) return NOPREV;  // the line starts at the initial position
    const int slot = searchnode(b.branchnode, b.parentline);
    return slot < ENDINDEX ? slot : NOPREV;
}

// Leaves nodenum and whiteturn as they are; a caller that changes line must set those itself.
void gotolinestart() {
    curindex = ENDINDEX;
    pendingprev = static_cast<int16_t>(branchslot(linenum));
    curnode.line = linenum;
    curnode.number = linenum == 0 ? 0 : (linebranch[linenum].branchnode < 0 ? 0 : linebranch[linenum].branchnode);
    curnode.fromsquare = 0;
    curnode.tosquare = 0;
}

void updatehighline() {
    highline = 0;
    for (int line = LINES - 1; line > 0; --line)
        if (linebranch[line].inuse == -1) {
            highline = static_cast<int16_t>(line);
            break;
        }
}

void createline(int fromline) {
    const int line = linenum;
    BranchRecord& b = linebranch[line];
    b.inuse = -1;
    if (curindex == ENDINDEX) {
        // At the start of a line: the new line branches where that one does.
        const bool initial = fromline == 0 || linebranch[fromline].branchnode <= 0;
        b.branchnode = initial ? 0 : linebranch[fromline].branchnode;
        b.parentline = static_cast<int16_t>(initial ? 0 : linebranch[fromline].parentline);
    } else {
        b.branchnode = nodes[curindex].number;
        b.parentline = nodes[curindex].line;
    }
    highline = static_cast<int16_t>(line);
    setunsaved(true);
    // The board must still show the branch position: switchline draws the line from this copy
    // later, and decodebranch reads the node number back from cells 89 and 90 behind it.
    for (int cell = 11; cell <= 88; ++cell) linestart[line][cell] = board[cell];
    encodebranch(line, nodenum);
    whiteturn = whiteturnat(b.branchnode);
    forcegen = -1;
    curindex = ENDINDEX;
    pendingprev = static_cast<int16_t>(branchslot(line));
    curnode.line = static_cast<int16_t>(line);
    curnode.number = b.branchnode;
}

// Sets only the screen and nodenum; afterswitch must follow, or curindex and whiteturn still
// belong to the line left.
void switchline(int line, bool setmode) {
    cls();
    if (setmode) {
        screenmode(GRAPHICSMODE);
        setview(0, 0, 480, 199);
    }
    fullredraw(linestart[line]);
    nodenum = decodebranch(line);
}

namespace {

void afterswitch() {
    whiteturn = whiteturnat(nodenum);
    forcegen = -1;
    const int16_t number = nodenum;
    gotolinestart();
    nodenum = number;
}

}  // namespace

// Lines removed by a take-back keep their number free: the arrows pass over them.
void nextline() {
    for (int line = linenum + 1; line <= highline; ++line)
        if (linebranch[line].inuse == -1) {
            linenum = static_cast<int16_t>(line);
            switchline(linenum, true);
            afterswitch();
            return;
        }
    if (highline >= LINES - 1) return;  // line 99 is the last line
    const int from = linenum;
    linenum = static_cast<int16_t>(highline + 1);
    createline(from);
}

void previousline() {
    for (int line = linenum - 1; line >= 0; --line)
        if (linebranch[line].inuse == -1) {
            linenum = static_cast<int16_t>(line);
            switchline(linenum, true);
            afterswitch();
            return;
        }
}

void linebynumber() {
    locate(6, 62);
    writetext("Line Number:");
    writetext("? ");
    speak("line number?");
    // The answer's field is the rest of the row: no more can be typed than fits.
    char text[TEXTCOLS + 2];
    readline(text, TEXTCOLS + 2 - cursorcol());
    waitseconds(1);
    locate(6, 62);
    writetext("                 ");
    const double value = numericvalue(text);
    if (value < 0 || value > 99) return;
    const long c = roundeven(value);
    // One past highline is allowed because it opens a new line: with highline 4, 5 is accepted and
    // 6 refused.
    if (c > highline + 1 || c > LINES - 1) {
        locate(6, 62);
        writetext("                  ");
        locate(6, 62);
        writetext("High line is ");
        writenumber(highline);
        char words[32];
        std::snprintf(words, sizeof words, "high line is %d", static_cast<int>(highline));
        speak(words);
        waitseconds(3);
        locate(6, 62);
        writetext("                  ");
        return;
    }
    if (c <= highline && linebranch[c].inuse != -1) {
        // A line removed by a take-back: its old start is no position of the study.
        locate(6, 62);
        writetext("No line");
        writenumber(c);
        char words[32];
        std::snprintf(words, sizeof words, "no line %ld", c);
        speak(words);
        waitseconds(3);
        locate(6, 62);
        writetext("                  ");
        return;
    }
    const int from = linenum;
    linenum = static_cast<int16_t>(c);
    if (c == highline + 1) {
        createline(from);
        return;
    }
    switchline(linenum, false);
    locate(6, 62);
    writetext("                 ");
    afterswitch();
}

void gotoline(int line) {
    linenum = static_cast<int16_t>(line);
    switchline(linenum, false);
    afterswitch();
}

// Steps forward from the line's start until nodenum matches. If the line never reaches the number,
// the walk ends where a step no longer changes curindex.
void gotonode(int line, int number) {
    gotoline(line);
    for (int guard = 0; nodenum != number && guard < NODESLOTS; ++guard) {
        const int before = curindex;
        stepmove("F");
        if (curindex == before) break;
    }
}

MoveFit fitmove(int from, int to) {
    int next = ENDINDEX;
    if (curindex == ENDINDEX)
        next = searchnode(-1, linenum);
    else if (curindex >= 0 && curindex < ENDINDEX && nodes[curindex].line == linenum)
        next = nodes[curindex].nextindex;
    // Excludes both the ENDINDEX that closes a chain and the NODESLOTS of a search that found
    // nothing.
    const bool continues = next >= 0 && next < ENDINDEX;
    // The line's own next move needs no slot: it is a step forward.
    if (continues && nodes[next].fromsquare == from && nodes[next].tosquare == to) return MoveFit::follows;
    // Tested only after the check for the line's own next move, so a full store still allows
    // stepping along stored moves.
    if (storefull()) return MoveFit::storefull;
    if (!continues) return MoveFit::append;
    // The line goes on with another move: the new move starts a new line here.
    if (highline >= LINES - 1) return MoveFit::linesfull;
    const int fromline = linenum;
    linenum = static_cast<int16_t>(highline + 1);
    createline(fromline);
    return MoveFit::append;
}

}  // namespace lw
