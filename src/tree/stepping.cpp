#include "tree/stepping.h"

#include <cstring>

#include "graphics/render.h"
#include "rules/movegen.h"
#include "rules/movekinds.h"
#include "tree/lines.h"
#include "tree/tree.h"

namespace lw {

namespace {

void loadcurrent() {
    const NodeRecord& n = nodes[curindex];
    curnode.line = n.line;
    curnode.number = n.number;
    curnode.fromsquare = n.fromsquare;
    curnode.tosquare = n.tosquare;
    curnode.nextindex = n.nextindex;
    curnode.previndex = n.previndex;
}

bool validslot(int i) { return i >= 0 && i < ENDINDEX; }

// The squares a move changes besides its own two (a castling rook, a pawn
// taken en passant, a promoted pawn): `after` is the position once the whole
// move is played; the board and the screen follow it.
void showspecial(const Code* after) {
    bool changed = false;
    for (int cell = 11; cell <= 88; ++cell) {
        if (board[cell] == after[cell]) continue;
        if (!(board[cell] == MT)) togglepiece(board[cell], cell);
        if (!(after[cell] == MT)) togglepiece(after[cell], cell);
        board[cell] = after[cell];
        changed = true;
    }
    if (changed) matchscreenboard();
}

void undospecial(const NodeRecord& n) {
    const int f = n.fromsquare, t = n.tosquare;
    if (const Castling* c = castlingofkind(n.special, n.fromsquare)) {
        board[c->corner] = c->rook;
        board[c->castled] = MT;
        togglepiece(c->rook, c->corner);
        togglepiece(c->rook, c->castled);
        matchscreenboard();
    } else if (n.special.first() == 'P' && onboard(f) && onboard(t)) {
        const Code pawn = t / 10 == 8 ? code("WP") : code("BP");
        togglepiece(board[f], f);
        togglepiece(pawn, f);
        board[t] = n.material;
        screenboard[t] = board[t];
        board[f] = pawn;
        screenboard[f] = pawn;
    }
}

void forward() {
    const int remembered = curindex;
    int next;
    if (curindex == ENDINDEX || nodes[curindex].line != linenum)
        next = searchnode(-1, linenum);
    else
        next = nodes[curindex].nextindex;
    if (!validslot(next)) {
        curindex = static_cast<int16_t>(remembered);
        return;
    }
    const int f = nodes[next].fromsquare, t = nodes[next].tosquare;
    if (!onboard(f) || !onboard(t)) return;  // not a move: the step cannot be made
    static Code after[100];
    std::memcpy(after, board, sizeof after);
    replaymove(after, f, t, nodes[next].special);
    curindex = static_cast<int16_t>(next);
    loadcurrent();
    showmove(f, t);
    whiteturn = static_cast<int16_t>(~whiteturn);
    showspecial(after);
}

// Undo the move of the current node on the board and the screen (steps shared
// by step back and take-back). Returns false when there is no move to undo.
bool undomove(NodeRecord& undone) {
    const NodeRecord& n = nodes[curindex];
    const int f = n.fromsquare, t = n.tosquare;
    if (!onboard(f) || !onboard(t)) return false;
    undone = n;
    const Code m = n.material;
    const Code p = board[t];
    const Pixel from = cornerof(f), to = cornerof(t);
    drawmove(&to, from, p, 0);
    const bool ep = n.special == code("EP");
    const int taken = ep ? enpassantvictim(f, t) : t;  // where the captured piece stood
    if (!(m == MT)) togglepiece(m, taken);
    board[f] = p;
    board[t] = MT;
    board[taken] = m;
    return true;
}

void stepback() {
    if (curindex == 0) return;
    if (curindex == ENDINDEX) {
        // At the start of a line: go to its branch point, the same position in the parent line.
        const int b = branchslot(linenum);
        if (b == NOPREV) return;
        curindex = static_cast<int16_t>(b);
        loadcurrent();
        linenum = curnode.line;
        forcegen = -1;
        return;
    }
    NodeRecord undone;
    if (!undomove(undone)) return;
    const int prev = undone.previndex;
    if (validslot(prev)) {
        curindex = static_cast<int16_t>(prev);
        loadcurrent();
        if (curnode.line != linenum) linenum = curnode.line;
    } else {
        gotolinestart();  // the first move of a line that starts at the initial position
    }
    whiteturn = static_cast<int16_t>(~whiteturn);
    undospecial(undone);
}

void takeback() {
    if (curindex == 0 || curindex == ENDINDEX) return;  // nothing recorded to take back here
    const int index = curindex;
    NodeRecord undone;
    if (!undomove(undone)) return;
    const int prev = undone.previndex;
    if (validslot(prev) && nodes[prev].line == undone.line) {
        curindex = static_cast<int16_t>(prev);
        loadcurrent();
        curnode.nextindex = ENDINDEX;
        freechain(nodes[prev].nextindex);
        nodes[prev].nextindex = ENDINDEX;
    } else {
        // The first move of a line: only it and what follows it in its own
        // line go; the line stays, empty, and stays current.
        freechain(index);
        gotolinestart();
    }
    prunelines();
    updatehighline();
    setunsaved(true);
    whiteturn = static_cast<int16_t>(~whiteturn);
    undospecial(undone);
}

}  // namespace

void stepmove(const char* command) {
    while (*command == ' ') ++command;
    switch (command[0]) {
    case 'F': forward(); break;
    case 'B': stepback(); break;
    case 'T': takeback(); break;
    default: break;
    }
}

void steptoend() {
    int played = 0;
    for (int guard = 0; guard < NODESLOTS; ++guard) {
        const int before = curindex;
        forward();
        if (curindex == before) break;
        ++played;
    }
    if (played > 0) forcegen = -1;
}

}  // namespace lw
