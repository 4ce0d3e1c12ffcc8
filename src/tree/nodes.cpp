// The node store and the line tables: allocating, appending, freeing and
// searching nodes; the start position and branch point of every line.
#include <cstring>

#include "platform/platform.h"
#include "rules/movekinds.h"
#include "shell/program.h"
#include "tree/tree.h"

namespace lw {

NodeRecord nodes[NODESLOTS];
NodeRecord curnode;
int16_t curindex = 0;
int16_t linenum = 0;
int16_t highline = 0;
int16_t pendingprev = NOPREV;
Code captured = MT;
Code linestart[LINES][91];
BranchRecord linebranch[LINES];

void encodebranch(int line, int number) { encodebranchcells(linestart[line], number); }

void encodebranchcells(Code* row, int number) {
    char text[24];
    const int len = numbertext(number, text);
    Code& a = row[89];
    Code& b = row[90];
    a = code("  ");
    b = code("  ");
    if (len <= 2) {
        std::memcpy(a.c, text, static_cast<size_t>(len));
        if (len == 1) a.c[1] = ' ';
    } else {
        a.c[0] = text[0], a.c[1] = text[1];
        b.c[0] = text[2];
        b.c[1] = len > 3 ? text[3] : ' ';
    }
}

int decodebranch(int line) {
    char text[6];
    int len = 0;
    const Code a = linestart[line][89], b = linestart[line][90];
    text[len++] = a.c[0];
    text[len++] = a.c[1];
    while (len > 0 && text[len - 1] == ' ') --len;
    text[len++] = b.c[0];
    text[len++] = b.c[1];
    text[len] = 0;
    return static_cast<int>(roundeven(numericvalue(text)));
}

// Line 0 starts with the position on the board, branching from nothing.
static void startlinezero() {
    for (int cell = 11; cell <= 88; ++cell) linestart[0][cell] = board[cell];
    linestart[0][89] = code("00");
    linestart[0][90] = code("00");
}

void linetableinit() {
    startlinezero();
    for (int line = 1; line < LINES; ++line) linestart[line][11] = code("NU");
}

void rootreset() {
    curnode.number = 0;
    curnode.line = 0;
    curnode.fromsquare = 0;
    curnode.tosquare = 0;
    curnode.nextindex = ENDINDEX;
    curnode.previndex = NOPREV;
    NodeRecord& root = nodes[0];
    root.number = 0;
    root.line = 0;
    root.fromsquare = 0;
    root.tosquare = 0;
    root.nextindex = ENDINDEX;
    root.previndex = NOPREV;
    startlinezero();
}

int findfreeslot() {
    for (int i = 0; i < NODESLOTS; ++i)
        if (nodes[i].line == -1) return i;
    return 0;
}

bool storefull() {
    for (int i = 0; i < ENDINDEX; ++i)
        if (nodes[i].line == -1) return false;
    return true;
}

void recordmove(int from, int to) {
    if (from == 0) return;
    nodenum = nodenum + 1;
    curnode.line = linenum;
    curnode.fromsquare = from;
    curnode.tosquare = to;
    curnode.material = captured;
    appendnode();
    setunsaved(true);
}

void appendnode() {
    // The first move of line 0 takes the root's slot 0, as long as the root is still there.
    const bool firstofstudy = linenum == 0 && (curindex == 0 || curindex == ENDINDEX) && nodes[0].number == 0 &&
                              nodes[0].line == 0;
    if (firstofstudy) curindex = 0;
    if (!firstofstudy) {
        // The new node follows the current one; at the start of a line, the
        // line's branch node (never a node of an unrelated line).
        const int prev = curindex == ENDINDEX ? pendingprev : curindex;
        curindex = static_cast<int16_t>(findfreeslot());
        nodes[curindex].previndex = prev;
        if (prev >= 0 && nodes[prev].line == linenum) nodes[prev].nextindex = curindex;
    }
    NodeRecord& n = nodes[curindex];
    n.number = curnode.number;
    n.line = curnode.line;
    n.fromsquare = curnode.fromsquare;
    n.tosquare = curnode.tosquare;
    n.material = curnode.material;
    curnode.special = code("RM");
    n.special = code("RM");
    classifymove();
    nodes[curindex].nextindex = ENDINDEX;
    pendingprev = NOPREV;
}

void freechain(int start) {
    int i = start;
    // A chain never holds more nodes than the store has slots.
    for (int guard = 0; i >= 0 && i < ENDINDEX && guard < NODESLOTS; ++guard) {
        NodeRecord& t = nodes[i];
        t.number = 0;
        t.line = -1;
        t.previndex = NOPREV;
        i = t.nextindex;
        t.nextindex = ENDINDEX;
    }
}

// Lines whose branch node no longer exists are removed, and so on down.
void prunelines() {
    for (bool removed = true; removed;) {
        removed = false;
        for (int c = 1; c < LINES; ++c) {
            BranchRecord& b = linebranch[c];
            if (b.inuse != -1) continue;
            const bool frominitial = b.branchnode <= 0;
            const bool parentalive = b.parentline >= 0 && b.parentline < LINES && linebranch[b.parentline].inuse == -1;
            if (frominitial || (parentalive && searchnode(b.branchnode, b.parentline) < ENDINDEX)) continue;
            freechain(searchnode(-1, c));
            b.inuse = 0;
            removed = true;
        }
    }
}

int searchnode(int number, int line) {
    for (int x = 0; x < NODESLOTS; ++x) {
        const NodeRecord& n = nodes[x];
        if (n.line != line) continue;
        if (number != -1) {
            if (n.number == number) return x;
            continue;
        }
        if (n.number == 0) continue;  // the root record in slot 0 is no move
        const int p = n.previndex;
        if (x == 0 || p < 0 || p >= NODESLOTS || nodes[p].line != line) return x;
    }
    return NODESLOTS;
}

}  // namespace lw
