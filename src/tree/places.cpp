#include "tree/places.h"

#include <cstring>

#include "rules/movekinds.h"
#include "rules/positionkey.h"
#include "tree/lines.h"
#include "tree/tree.h"

namespace lw {

namespace {

struct Entry {
    NodeRecord record;    // the node as the entry was worked out for it
    // placebefore never returns -3, so an entry that was never filled cannot pass for unchanged.
    int16_t before = -3;  // the slot before it then
    uint64_t beforekey = 0;
    uint32_t checked = 0; // the round in which it was last confirmed
    Place place;
};

// The entries of the study in memory, and of the tables of another study:
// walking another study (the folder's, for the index or a drill) leaves the
// entries of the one in memory as they were, to be confirmed, not worked out
// again, when it is walked next.
Entry entriesof[2][NODESLOTS];
Entry* entries = entriesof[0];
Place root;

// The tables walked: the study in memory unless another is given.
const NodeRecord* N = nodes;
const Code (*LS)[91] = linestart;
const BranchRecord* LB = linebranch;
Place rows[LINES];          // each line's start as its row has it
uint32_t rowchecked[LINES];
uint32_t round = 1;

bool used(int slot) { return slot >= 0 && slot < NODESLOTS && N[slot].line >= 0 && N[slot].number > 0; }

const Place& rootplace() {
    if (!root.known) {
        chessstart(root.chess);
        root.key = positionkey(root.chess);
        root.legal = root.known = true;
        root.depth = 0;
    }
    return root;
}

// A line's start row as a position: the side to move by its branch node,
// the castlings its pieces allow, no en passant.
const Place& rowplace(int line) {
    if (line <= 0 || line >= LINES) return rootplace();
    Place& p = rows[line];
    if (rowchecked[line] == round) return p;
    rowchecked[line] = round;
    emptyposition(p.chess.pos);
    for (int s = 11; s <= 88; ++s)
        if (onboard(s)) p.chess.pos[s] = LS[line][s];
    const int number = decodebranchcells(LS[line]);
    p.chess.white = whiteturnat(number) != 0;
    homerights(p.chess);
    p.chess.ep = 0;
    p.key = positionkey(p.chess);
    p.legal = p.known = false;
    p.depth = static_cast<int16_t>(number);
    return p;
}

char promoletter(Code special) { return special.first() == 'P' ? special.second() : 0; }

void work(Entry& e, int slot, const Place& prev) {
    const NodeRecord& n = N[slot];
    Place& p = e.place;
    p.known = prev.known;
    p.depth = static_cast<int16_t>(prev.depth + 1);
    const Move m = moveofnode(slot);
    p.legal = prev.legal && prev.known && islegal(prev.chess, m);
    p.chess = prev.chess;
    if (p.legal) {
        p.key = keyaftermove(prev.key, prev.chess, m);
        playmove(p.chess, m);
        return;
    }
    // A move chess does not allow: played as the notebook recorded it.
    const Code mover = p.chess.pos[m.from];
    replaymove(p.chess.pos, n.fromsquare, n.tosquare, n.special);
    followrights(p.chess, mover, m.from, m.to);
    p.chess.white = !prev.chess.white;
    p.key = positionkey(p.chess);
}

// Where a node's move is played from, once the entry before it is up to date.
const Place& playedfrom(int slot, int before) {
    if (before >= 0) return entries[before].place;
    if (before == ROOTPLACE) return rootplace();
    return rowplace(N[slot].line);
}

// The slot of a line's branch node in the tables walked, NOPREV for none.
int branchof(int line) {
    const BranchRecord& b = LB[line];
    if (b.branchnode <= 0) return NOPREV;
    for (int x = 0; x < ENDINDEX; ++x)
        if (N[x].line == b.parentline && N[x].number == b.branchnode) return x;
    return NOPREV;
}

}  // namespace

void placesround() { ++round; }

void placesover(const StudyTables* t) {
    entries = entriesof[t != nullptr ? 1 : 0];
    N = t != nullptr ? t->nodes : nodes;
    LS = t != nullptr ? t->linestart : linestart;
    LB = t != nullptr ? t->linebranch : linebranch;
    placesround();
}

const NodeRecord* placenodes() { return N; }
const BranchRecord* placebranches() { return LB; }

Move moveofnode(int slot) {
    const NodeRecord& n = N[slot];
    return Move{static_cast<int16_t>(n.fromsquare), static_cast<int16_t>(n.tosquare), promoletter(n.special)};
}

int placebefore(int slot) {
    if (!used(slot)) return BROKENPLACE;
    const NodeRecord& n = N[slot];
    if (n.number == 1) return ROOTPLACE;
    const int p = n.previndex;
    if (p == slot || !used(p) || N[p].number != n.number - 1) return BROKENPLACE;
    return p;
}

const Place& placefrom(int slot) {
    static Place unknown;
    if (!used(slot)) return unknown;
    const int before = placebefore(slot);
    if (before >= 0) placeof(before);
    return playedfrom(slot, before);
}

const Place& linestartplace(int line) {
    if (line <= 0 || line >= LINES || LB[line].branchnode <= 0) return rootplace();
    const int b = branchof(line);
    return b >= 0 && used(b) ? placeof(b) : rowplace(line);
}

const Place& placeof(int slot) {
    if (slot == ROOTPLACE) return rootplace();
    static Place unknown;
    if (!used(slot)) return unknown;
    // The chain back to an entry confirmed in this round (or the root),
    // then forward again, working out what changed.
    static int16_t chain[NODESLOTS + 1];
    int count = 0;
    int s = slot;
    while (count < NODESLOTS && s >= 0 && entries[s].checked != round) {
        chain[count++] = static_cast<int16_t>(s);
        s = placebefore(s);
    }
    for (int i = count - 1; i >= 0; --i) {
        const int at = chain[i];
        Entry& e = entries[at];
        const int before = placebefore(at);
        const Place& prev = playedfrom(at, before);
        const bool same = std::memcmp(&e.record, &N[at], sizeof(NodeRecord)) == 0 && e.before == before &&
                          e.beforekey == prev.key && e.place.known == prev.known;
        if (!same) {
            work(e, at, prev);
            e.record = N[at];
            e.before = static_cast<int16_t>(before);
            e.beforekey = prev.key;
        }
        e.checked = round;
    }
    return entries[slot].place;
}

int currentplace() {
    if (curindex >= 0 && curindex < NODESLOTS && curindex != ENDINDEX && used(curindex)) return curindex;
    if (curindex == ENDINDEX) {
        const int b = linenum == 0 ? NOPREV : branchslot(linenum);
        return b >= 0 && used(b) ? b : ROOTPLACE;
    }
    return ROOTPLACE;
}

// Slots are gathered from the last move back and then reversed. On -1 the array may already hold
// part of the path, still in backward order.
int placepath(int slot, int16_t* out, int max) {
    int count = 0;
    for (int s = slot; s != ROOTPLACE; s = placebefore(s)) {
        if (s < 0 || count >= max) return -1;
        out[count++] = static_cast<int16_t>(s);
    }
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        const int16_t t = out[i];
        out[i] = out[j];
        out[j] = t;
    }
    return count;
}

namespace {

bool before(const PlaceRef& a, int line, int number) {
    return a.line < line || (a.line == line && a.number < number);
}

// Keeps the `max` first places, by line then node, in order.
void keepplace(PlaceRef* out, int max, int& count, int line, int number, int slot) {
    // count goes on past max, so only the smaller of the two is the number written. With max 2 and
    // line/node 0/4 and 3/6 kept, 1/5 replaces 3/6 and count becomes 3.
    int at = count < max ? count : max;
    if (at == max && (max == 0 || before(out[max - 1], line, number))) {
        ++count;
        return;
    }
    if (at == max) --at;  // the last one kept gives way
    while (at > 0 && !before(out[at - 1], line, number)) {
        out[at] = out[at - 1];
        --at;
    }
    out[at] = PlaceRef{static_cast<int16_t>(line), static_cast<int16_t>(number), static_cast<int16_t>(slot)};
    ++count;
}

}  // namespace

int sameplaces(int slot, PlaceRef* out, int max) {
    const Place& here = placeof(slot);
    if (!here.known) return 0;
    const uint64_t key = here.key;
    int count = 0;
    if (slot != ROOTPLACE && rootplace().key == key) keepplace(out, max, count, 0, 0, ROOTPLACE);
    for (int s = 0; s < NODESLOTS; ++s) {
        if (s == slot || !used(s)) continue;
        const Place& p = placeof(s);
        if (p.known && p.key == key) keepplace(out, max, count, N[s].line, N[s].number, s);
    }
    return count;
}

}  // namespace lw
