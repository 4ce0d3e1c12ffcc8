// The node store and the line tables: allocating, appending, freeing and
// searching nodes; the start position and branch point of every line.
#include <cstring>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/text.h"
#include "rules/chess.h"
#include "rules/movegen.h"
#include "rules/movekinds.h"
#include "tree/tree.h"

namespace lw {

NodeRecord nodes[NODESLOTS];
NodeRecord curnode;
int16_t curindex = 0;
int16_t linenum = 0;
int16_t highline = 0;
int16_t pendingprev = NOPREV;
PromotionChoice promotionchoice = nullptr;
char gamename[GAMENAMESIZE];
int16_t unsaved = 0;

void setunsaved(bool changed) {
    unsaved = changed ? -1 : 0;
    guardclose(changed);
}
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

int decodebranch(int line) { return decodebranchcells(linestart[line]); }

int decodebranchcells(const Code* row) {
    char text[6];
    int len = 0;
    const Code a = row[89], b = row[90];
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

void makeroot(NodeRecord& r) {
    r.number = 0;
    r.line = 0;
    r.fromsquare = 0;
    r.tosquare = 0;
    r.nextindex = ENDINDEX;
    r.previndex = NOPREV;
}

void rootreset() {
    makeroot(curnode);
    makeroot(nodes[0]);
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

namespace {

void setspecial(Code kind) {
    curnode.special = kind;
    nodes[curindex].special = kind;
}

bool castle(Code king, int f, int t) {
    const Castling* c = castlingofmove(king, f, t);
    if (c == nullptr) return false;
    setspecial(c->kind);
    togglepiece(c->rook, c->corner);
    togglepiece(c->rook, c->castled);
    board[c->corner] = MT;
    board[c->castled] = c->rook;
    return true;
}

// The pawn just moved from f to t took en passant (the rule is the
// notebook's, asked of the position before the move).
bool enpassant(Code pawn, int f, int t) {
    const int prev = nodes[curindex].previndex;
    if (prev < 0 || prev >= ENDINDEX) return false;
    const int qf = nodes[prev].fromsquare, qt = nodes[prev].tosquare;
    static Code before[100];
    std::memcpy(before, board, sizeof before);
    before[f] = pawn;
    before[t] = curnode.material;
    if (!notebookenpassant(before, f, t, qf, qt)) return false;
    const Code victim = board[qt];
    board[qt] = MT;
    togglepiece(victim, qt);
    setspecial(code("EP"));
    curnode.material = victim;
    nodes[curindex].material = victim;
    return true;
}


// The last move played: the node at curindex, or at the start of a line the
// node the line branches from.
bool currentlastmove(int& from, int& to) {
    const int last = curindex == ENDINDEX ? pendingprev : curindex;
    if (last < 0 || last >= ENDINDEX) return false;  // a line from the initial position
    const NodeRecord& n = nodes[last];
    if (n.number == 0) return false;  // the root record
    from = n.fromsquare;
    to = n.tosquare;
    return true;
}

// Move generation follows the tree's last move wherever the tree is linked in.
const bool lastmoveinstalled = (lastmove = currentlastmove, true);

}  // namespace

void classifymove() {
    const int f = curnode.fromsquare, t = curnode.tosquare;
    const Code p = board[t];
    if (p.second() != 'K' && p.second() != 'P') return;
    if (p.second() == 'K') {
        if (!castle(p, f, t)) return;
    } else if (!enpassant(p, f, t)) {
        Code r = board[t];
        if (!((r == code("BP") && t / 10 == 1) || (r == code("WP") && t / 10 == 8))) return;
        promotionchoice(r);
        setspecial(Code{{'P', r.second()}});
        board[t] = r;
    }
    if (!(curnode.special == code("RM"))) matchscreenboard();
}

void playdropped(int from, int to) {
    showmove(from, to);
    recordmove(from, to);
    whiteturn = static_cast<int16_t>(~whiteturn);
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
    if (number == -1) return linefirstnode(nodes, line);
    for (int x = 0; x < NODESLOTS; ++x)
        if (nodes[x].line == line && nodes[x].number == number) return x;
    return NODESLOTS;
}

int linefirstnode(const NodeRecord* store, int line) {
    for (int x = 0; x < NODESLOTS; ++x) {
        const NodeRecord& n = store[x];
        if (n.line != line) continue;
        if (n.number == 0) continue;  // the root record in slot 0 is no move
        const int p = n.previndex;
        if (x == 0 || p < 0 || p >= NODESLOTS || store[p].line != line) return x;
    }
    return NODESLOTS;
}

}  // namespace lw
