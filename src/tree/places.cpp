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
    int16_t before = -3;  // the slot before it then
    uint64_t beforekey = 0;
    uint32_t checked = 0; // the round in which it was last confirmed
    Place place;
};

Entry entries[NODESLOTS];
Place root;
Place rows[LINES];          // each line's start as its row has it
uint32_t rowchecked[LINES];
uint32_t round = 1;

// The tables a walk reads: the study shown, or one held apart from it.
struct Tables {
    const NodeRecord* nodes;
    const Code (*linestart)[91];
};
const Tables LIVE{nodes, linestart};

bool used(const Tables& t, int slot) {
    return slot >= 0 && slot < NODESLOTS && t.nodes[slot].line >= 0 && t.nodes[slot].number > 0;
}
bool used(int slot) { return used(LIVE, slot); }

int before(const Tables& t, int slot) {
    if (!used(t, slot)) return BROKENPLACE;
    const NodeRecord& n = t.nodes[slot];
    if (n.number == 1) return ROOTPLACE;
    const int p = n.previndex;
    if (p == slot || !used(t, p) || t.nodes[p].number != n.number - 1) return BROKENPLACE;
    return p;
}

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
void rowposition(const Tables& t, int line, Place& p) {
    emptyposition(p.chess.pos);
    for (int s = 11; s <= 88; ++s)
        if (onboard(s)) p.chess.pos[s] = t.linestart[line][s];
    const int number = decodebranchcells(t.linestart[line]);
    p.chess.white = whiteturnat(number) != 0;
    homerights(p.chess);
    p.chess.ep = 0;
    p.key = positionkey(p.chess);
    p.legal = p.known = false;
    p.depth = static_cast<int16_t>(number);
}

const Place& rowplace(int line) {
    if (line <= 0 || line >= LINES) return rootplace();
    Place& p = rows[line];
    if (rowchecked[line] == round) return p;
    rowchecked[line] = round;
    rowposition(LIVE, line, p);
    return p;
}

char promoletter(Code special) { return special.first() == 'P' ? special.second() : 0; }

Move moveof(const NodeRecord& n) {
    return Move{static_cast<int16_t>(n.fromsquare), static_cast<int16_t>(n.tosquare), promoletter(n.special)};
}

void work(const NodeRecord& n, Place& p, const Place& prev) {
    p.known = prev.known;
    p.depth = static_cast<int16_t>(prev.depth + 1);
    const Move m = moveof(n);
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
    return rowplace(nodes[slot].line);
}

}  // namespace

void placesround() { ++round; }

Move moveofnode(int slot) { return moveof(nodes[slot]); }

int placebefore(int slot) { return before(LIVE, slot); }

const Place& placefrom(int slot) {
    static Place unknown;
    if (!used(slot)) return unknown;
    const int before = placebefore(slot);
    if (before >= 0) placeof(before);
    return playedfrom(slot, before);
}

const Place& linestartplace(int line) {
    if (line <= 0 || line >= LINES || linebranch[line].branchnode <= 0) return rootplace();
    const int b = branchslot(line);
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
        const bool same = std::memcmp(&e.record, &nodes[at], sizeof(NodeRecord)) == 0 && e.before == before &&
                          e.beforekey == prev.key && e.place.known == prev.known;
        if (!same) {
            work(nodes[at], e.place, prev);
            e.record = nodes[at];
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

bool earlier(const PlaceRef& a, int line, int number) {
    return a.line < line || (a.line == line && a.number < number);
}

// Keeps the `max` first places, by line then node, in order.
void keepplace(PlaceRef* out, int max, int& count, int line, int number, int slot) {
    int at = count < max ? count : max;
    if (at == max && (max == 0 || earlier(out[max - 1], line, number))) {
        ++count;
        return;
    }
    if (at == max) --at;  // the last one kept gives way
    while (at > 0 && !earlier(out[at - 1], line, number)) {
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
        if (p.known && p.key == key) keepplace(out, max, count, nodes[s].line, nodes[s].number, s);
    }
    return count;
}

void walkplaces(const StudyTables& study, Place* out) {
    const Tables t{study.nodes, study.linestart};
    static bool done[NODESLOTS];
    static Place startrows[LINES];
    static bool rowmade[LINES];
    static int16_t chain[NODESLOTS + 1];
    std::memset(done, 0, sizeof done);
    std::memset(rowmade, 0, sizeof rowmade);
    const auto from = [&](int slot, int b) -> const Place& {
        if (b >= 0) return out[b];
        if (b == ROOTPLACE) return rootplace();
        const int line = t.nodes[slot].line;
        if (line <= 0 || line >= LINES) return rootplace();
        if (!rowmade[line]) rowposition(t, line, startrows[line]);
        rowmade[line] = true;
        return startrows[line];
    };
    for (int slot = 0; slot < NODESLOTS; ++slot) {
        if (!used(t, slot)) {
            out[slot] = Place{};
            continue;
        }
        int count = 0;
        for (int s = slot; count < NODESLOTS && s >= 0 && !done[s]; s = before(t, s)) chain[count++] = static_cast<int16_t>(s);
        for (int i = count - 1; i >= 0; --i) {
            const int at = chain[i];
            work(t.nodes[at], out[at], from(at, before(t, at)));
            done[at] = true;
        }
    }
}

}  // namespace lw
