// The study pair as bytes: building both files from the tables, and checking
// and restoring the tables from both files. No screen, no files, no handler.
#include <cstring>

#include "files/gamefiles.h"
#include "rules/movekinds.h"

namespace lw {

void applymove(Code* position, const NodeRecord& node) {
    replaymove(position, node.fromsquare, node.tosquare, node.special);
}

void takestudy(Study& study) {
    std::memcpy(study.nodes, nodes, sizeof study.nodes);
    std::memcpy(study.linestart, linestart, sizeof study.linestart);
    std::memcpy(study.linebranch, linebranch, sizeof study.linebranch);
    study.highline = highline;
}

void putstudy(const Study& study) {
    std::memcpy(nodes, study.nodes, sizeof nodes);
    std::memcpy(linestart, study.linestart, sizeof linestart);
    std::memcpy(linebranch, study.linebranch, sizeof linebranch);
    highline = study.highline;
}

// ================================================================ writing

namespace {
constexpr Code UNUSED = code("NU");  // cell 11 of a line that does not exist
}

void gamefilebytes(const Study& study, uint8_t* game) {
    // The record is the node as it is held: 16-bit little-endian fields and texts.
    std::memcpy(game, study.nodes, GAMEBYTES);
}

long linefilebytes(const Study& study, uint8_t* lines) {
    const int high = study.highline < 0 ? 0 : (study.highline >= LINES ? LINES - 1 : study.highline);
    uint8_t* out = lines;
    for (int line = 0; line <= high; ++line) {
        const bool removed = line > 0 && study.linebranch[line].inuse != -1;
        for (int cell = 11; cell <= 88; ++cell) {
            const Code c = removed && cell == 11 ? UNUSED : study.linestart[line][cell];
            *out++ = static_cast<uint8_t>(c.c[0]);
            *out++ = static_cast<uint8_t>(c.c[1]);
        }
    }
    return out - lines;
}

// ================================================================ reading

namespace {

// Work tables of a load (kept for the whole run: nothing is allocated).
Study work;
int16_t depth[NODESLOTS];           // half-moves from the initial position; -1 unknown
uint8_t mark[NODESLOTS];
int16_t stack[NODESLOTS + 1];
int16_t order[NODESLOTS];
Code positions[NODESLOTS][100];     // the position after each node
Code initial[100];
int16_t firsts[LINES];              // each line's first node after mending, -1 for none

NodeRecord* n = work.nodes;

bool used(int i) { return i >= 0 && i <= ENDINDEX && n[i].line != -1; }
bool isroot(int i) { return i == 0 && n[0].number == 0; }

void release(int i) {
    NodeRecord& t = n[i];
    t.number = 0;
    t.line = -1;
    t.previndex = NOPREV;
    t.nextindex = ENDINDEX;
}

// The record of slot `from` goes to the free slot `to`; links follow it.
void relocate(int from, int to) {
    n[to] = n[from];
    for (int i = 0; i <= ENDINDEX; ++i) {
        if (n[i].line == -1) continue;
        if (n[i].previndex == from) n[i].previndex = to;
        if (n[i].nextindex == from && from != ENDINDEX) n[i].nextindex = to;
    }
    release(from);
}

// A record's fields in their ranges: lines 0..99, numbers 0..1000, a move
// between two squares of the board, known piece and move codes, links inside
// the store.
StudyCheck checkrecord(int i) {
    const NodeRecord& r = n[i];
    if (r.line == -1) return StudyCheck::study;
    if (r.line < 0 || r.line >= LINES) return StudyCheck::badfield;
    if (isroot(i)) return r.line != 0 || r.nextindex != ENDINDEX ? StudyCheck::badfield : StudyCheck::study;
    if (r.number < 1 || r.number > ENDINDEX) return StudyCheck::badfield;
    if (!onboard(r.fromsquare) || !onboard(r.tosquare) || r.fromsquare == r.tosquare) return StudyCheck::badfield;
    if (!ispiececode(r.material) || !ismovekind(r.special)) return StudyCheck::badfield;
    if (r.nextindex < 0 || r.nextindex > ENDINDEX) return StudyCheck::badlink;
    if (r.previndex < NOPREV || r.previndex > ENDINDEX) return StudyCheck::badlink;
    return StudyCheck::study;
}

StudyCheck checkfields() {
    // Slot 1000 holds no node; what a file has there is kept only when it is a
    // sound move, which mendtree then moves to a free slot. A move from the
    // initial position written there kept the predecessor of the slot's
    // earlier use: it has none.
    if (n[ENDINDEX].line != -1 && n[ENDINDEX].number == 1) n[ENDINDEX].previndex = NOPREV;
    const int after = n[ENDINDEX].nextindex;
    if (n[ENDINDEX].line != -1 && (checkrecord(ENDINDEX) != StudyCheck::study ||
        (after != ENDINDEX && (after < 0 || after >= ENDINDEX || n[after].line != n[ENDINDEX].line ||
                               n[after].previndex != ENDINDEX))))
        release(ENDINDEX);
    for (int i = 0; i < ENDINDEX; ++i) {
        const StudyCheck c = checkrecord(i);
        if (c != StudyCheck::study) return c;
    }
    // Slot 0 holds the root or the study's first move.
    if (n[0].line != 0 || (!isroot(0) && n[0].previndex != NOPREV)) return StudyCheck::badfield;
    return StudyCheck::study;
}

// A next link names a node of the same line that names this one as its predecessor.
StudyCheck checklinks() {
    for (int i = 0; i <= ENDINDEX; ++i) {
        if (n[i].line == -1 || isroot(i)) continue;
        const int t = n[i].nextindex;
        if (t == ENDINDEX) continue;
        if (t == i) return StudyCheck::circle;
        if (!used(t) || t == ENDINDEX || n[t].line != n[i].line || n[t].previndex != i) return StudyCheck::badlink;
    }
    return StudyCheck::study;
}

// Predecessor chains end: no node is its own ancestor.
bool acyclic() {
    std::memset(mark, 0, sizeof mark);  // 0 not seen, 1 on the walk, 2 done
    for (int start = 0; start <= ENDINDEX; ++start) {
        if (n[start].line == -1 || mark[start] == 2) continue;
        int top = 0, i = start;
        while (used(i) && mark[i] == 0) {
            mark[i] = 1;
            stack[top++] = static_cast<int16_t>(i);
            i = isroot(i) ? NOPREV : static_cast<int>(n[i].previndex);
        }
        if (used(i) && mark[i] == 1) return false;
        while (top > 0) mark[stack[--top]] = 2;
    }
    return true;
}

// Half-moves from the initial position along the predecessors; -1 for a node
// whose chain ends in a free slot or in slot 1000 (no position is known for it).
void countdepths() {
    for (int i = 0; i <= ENDINDEX; ++i) depth[i] = -2;  // -2 not yet known
    for (int start = 0; start < ENDINDEX; ++start) {
        if (n[start].line == -1 || depth[start] != -2) continue;
        int top = 0, i = start;
        int base;
        for (;;) {
            if (isroot(i)) {
                base = 0;
                depth[0] = 0;
                break;
            }
            stack[top++] = static_cast<int16_t>(i);
            const int p = n[i].previndex;
            if (p == NOPREV) {
                base = 0;
                break;
            }
            if (p >= ENDINDEX || n[p].line == -1) {
                base = -1;
                break;
            }
            if (depth[p] != -2) {
                base = depth[p];
                break;
            }
            i = p;
        }
        while (top > 0) {
            const int j = stack[--top];
            base = base < 0 ? -1 : base + 1;
            depth[j] = static_cast<int16_t>(base);
        }
    }
}

// The node stepping forward finds at each line's start.
// One pass over the store finds them all: for each line the lowest slot
// whose predecessor lies in another line, as linefirstnode finds it.
void findfirsts() {
    for (int line = 0; line < LINES; ++line) firsts[line] = -1;
    for (int x = 0; x < ENDINDEX; ++x) {
        const NodeRecord& r = n[x];
        const int line = r.line;
        if (line < 0 || line >= LINES || firsts[line] >= 0 || r.number == 0) continue;
        const int p = r.previndex;
        if (x == 0 || p < 0 || p >= NODESLOTS || n[p].line != line) firsts[line] = static_cast<int16_t>(x);
    }
}

// Moves that stepping can reach: from every line's start forward along the
// next links, and back along the predecessors. The rest is freed.
void freeunreachable() {
    std::memset(mark, 0, sizeof mark);
    int top = 0;
    auto reach = [&](int i) {
        if (i >= 0 && i < ENDINDEX && n[i].line != -1 && !mark[i]) {
            mark[i] = 1;
            stack[top++] = static_cast<int16_t>(i);
        }
    };
    reach(0);
    findfirsts();
    for (int line = 0; line < LINES; ++line) reach(firsts[line]);
    while (top > 0) {
        const int i = stack[--top];
        if (isroot(i)) continue;
        reach(n[i].nextindex);
        reach(n[i].previndex);
    }
    for (int i = 0; i <= ENDINDEX; ++i)
        if (n[i].line != -1 && !mark[i]) release(i);
}

// The lowest free slot that no link names (a link to a free slot leads to
// nothing, and must not come to lead to the record moved there).
int unnamedfree() {
    static bool named[NODESLOTS];
    std::memset(named, 0, sizeof named);
    for (int i = 0; i <= ENDINDEX; ++i) {
        if (n[i].line == -1) continue;
        const int p = n[i].previndex, x = n[i].nextindex;
        if (p >= 0 && p < NODESLOTS) named[p] = true;
        if (x >= 0 && x < NODESLOTS) named[x] = true;
    }
    for (int x = 1; x < ENDINDEX; ++x)
        if (n[x].line == -1 && !named[x]) return x;
    return -1;
}

// Mend what ordinary use leaves in a file: a move written to slot 1000 (the
// first move of a line from the initial position), moves no link reaches,
// line 0 beginning elsewhere than slot 0, and numbers that do not count the
// half-moves. After this every node in use is a move with a known position.
void mendtree() {
    if (n[ENDINDEX].line != -1) {
        const int to = unnamedfree();
        if (to > 0) {
            relocate(ENDINDEX, to);
        } else {
            release(ENDINDEX);
        }
    }
    countdepths();
    for (int i = 0; i < ENDINDEX; ++i)
        if (n[i].line != -1 && depth[i] < 0) release(i);
    freeunreachable();
    if (isroot(0)) {
        findfirsts();
        const int f = firsts[0];
        if (f > 0 && n[f].previndex == NOPREV) relocate(f, 0);
    }
    countdepths();
    for (int i = 0; i < ENDINDEX; ++i)
        if (n[i].line != -1) n[i].number = depth[i];
    findfirsts();
}

// A record's capture and kind as the position before it gives them. A damaged
// file can name a capture that is not there or give a move a kind it cannot
// have (a knight promoted, a castling without its rook); stepping back over
// such a move would set up a position the study never held. A kind that does
// not fit is read as a plain move.
void fitrecord(NodeRecord& r, const Code* before) {
    const int from = r.fromsquare, to = r.tosquare;
    const Code piece = before[from];
    const bool white = piece.first() == 'W';
    bool fits = true;
    if (const Castling* c = castlingofkind(r.special, from)) {
        fits = piece == Code{{c->rook.first(), 'K'}} && to == c->kingto && before[to] == MT &&
               before[c->castled] == MT && before[c->corner] == c->rook;
    } else if (r.special == code("EP")) {
        const Code victim = white ? code("BP") : code("WP");
        fits = piece.second() == 'P' && rankof(from) == (white ? 5 : 4) && rankof(to) == (white ? 6 : 3) &&
               fileof(from) != fileof(to) && before[to] == MT && before[enpassantvictim(from, to)] == victim;
    } else if (r.special.first() == 'P') {
        fits = piece.second() == 'P' && rankof(to) == (white ? 8 : 1);
    } else {
        fits = r.special == code("RM");  // a castling kind on a move from elsewhere than a king's home square
    }
    if (!fits) r.special = code("RM");
    r.material = before[r.special == code("EP") ? enpassantvictim(from, to) : to];
}

// The position after every node, predecessors first; each record's capture
// and kind fitted to the position before it.
void playpositions() {
    static int16_t count[NODESLOTS + 1];
    std::memset(count, 0, sizeof count);
    int total = 0;
    for (int i = 0; i < ENDINDEX; ++i)
        if (n[i].line != -1) ++count[depth[i]], ++total;
    int at = 0;
    for (int d = 0; d <= NODESLOTS; ++d) {
        const int c = count[d];
        count[d] = static_cast<int16_t>(at);
        at += c;
    }
    for (int i = 0; i < ENDINDEX; ++i)
        if (n[i].line != -1) order[count[depth[i]]++] = static_cast<int16_t>(i);
    for (int k = 0; k < total; ++k) {
        const int i = order[k];
        const int p = n[i].previndex;
        if (isroot(i) || p == NOPREV)
            std::memcpy(positions[i], initial, sizeof initial);
        else
            std::memcpy(positions[i], positions[p], sizeof initial);
        if (isroot(i)) continue;
        fitrecord(n[i], positions[i]);
        applymove(positions[i], n[i]);
    }
}

// Cells 11..88 of a row: the start position without the branch cells.
void copyrow(Code* to, const Code* from) {
    for (int cell = 11; cell <= 88; ++cell) to[cell] = from[cell];
}

bool sameposition(const Code* a, const Code* b) {
    for (int cell = 11; cell <= 88; ++cell)
        if (!(a[cell] == b[cell])) return false;
    return true;
}

// Rows of the line file: a start position of a line, or a line that is not there.
enum class Row : uint8_t { none, position, unused };

Row readrow(const uint8_t* lines, long linelen, int line, Code* row) {
    const long at = static_cast<long>(line) * LINEROWCELLS * 2;
    if (at + LINEROWCELLS * 2 > linelen) return Row::none;
    for (int cell = 11; cell <= 88; ++cell) {
        const uint8_t* r = lines + at + (cell - 11) * 2;
        row[cell] = Code{{static_cast<char>(r[0]), static_cast<char>(r[1])}};
    }
    if (row[11] == UNUSED) return Row::unused;
    return soundposition(row) ? Row::position : Row::none;
}

// A line without moves starts after the first node, in a line below it, whose
// position is its start row; false when no position of the study is.
bool matchbranch(int line, const Code* row, BranchRecord& b) {
    if (sameposition(row, initial)) {
        b = BranchRecord{-1, 0, 0};
        return true;
    }
    for (int parent = 0; parent < line; ++parent) {
        if (work.linebranch[parent].inuse != -1) continue;
        int i = firsts[parent];
        for (int steps = 0; i >= 0 && i < ENDINDEX && steps < ENDINDEX; ++steps) {
            if (sameposition(positions[i], row)) {
                b = BranchRecord{-1, n[i].number, n[i].line};
                return true;
            }
            i = n[i].nextindex;
        }
    }
    return false;
}

void restorelines(const uint8_t* lines, long linelen) {
    static Code row[100];
    int high = 0;
    for (int line = 0; line < LINES; ++line) {
        BranchRecord& b = work.linebranch[line];
        Code* start = work.linestart[line];
        const Row kind = readrow(lines, linelen, line, row);
        const int f = line == 0 ? -1 : firsts[line];
        b = BranchRecord{0, 0, 0};
        if (line == 0) {
            b = BranchRecord{-1, -1, -1};
            copyrow(start, initial);
        } else if (f >= 0) {
            // The moves say where the line starts, whatever its row holds.
            const int p = n[f].previndex;
            b = p == NOPREV ? BranchRecord{-1, 0, 0} : BranchRecord{-1, n[p].number, n[p].line};
            copyrow(start, p == NOPREV ? initial : positions[p]);
        } else {
            if (kind == Row::position && !matchbranch(line, row, b)) b.inuse = 0;
            copyrow(start, kind == Row::none ? initial : row);
        }
        if (b.inuse == -1) {
            high = line;
        } else {
            start[11] = UNUSED;
        }
        if (line == 0) {
            start[89] = code("00");
            start[90] = code("00");
        } else {
            encodebranchcells(start, b.branchnode);
        }
    }
    work.highline = static_cast<int16_t>(high);
}

}  // namespace

namespace {

StudyCheck checkgame(const uint8_t* game, long gamelen) {
    if (gamelen != GAMEBYTES) return StudyCheck::wrongsize;
    std::memcpy(work.nodes, game, GAMEBYTES);
    // A free slot 0 is a study whose first move was never played.
    if (n[0].line == -1) makeroot(n[0]);
    StudyCheck c = checkfields();
    if (c == StudyCheck::study) c = checklinks();
    if (c == StudyCheck::study && !acyclic()) c = StudyCheck::circle;
    return c;
}

}  // namespace

StudyCheck checkgamefile(const uint8_t* game, long gamelen) { return checkgame(game, gamelen); }

StudyCheck readstudy(const uint8_t* game, long gamelen, const uint8_t* lines, long linelen, Study& study) {
    const StudyCheck c = checkgame(game, gamelen);
    if (c != StudyCheck::study) return c;
    if (lines == nullptr) linelen = 0;
    initialposition(initial);
    mendtree();
    playpositions();
    restorelines(lines, linelen);
    std::memcpy(&study, &work, sizeof work);
    return checkstudy(study);
}

bool soundposition(const Code* cells) {
    for (int cell = 11; cell <= 88; ++cell)
        if (onboard(cell) ? !ispiececode(cells[cell]) : !(cells[cell] == KO)) return false;
    return true;
}

namespace {

// A line in use branches from the initial position, or from a node that its
// parent line, itself in use, holds (as a take-back leaves them: prunelines).
bool rooted(const Study& s, int line) {
    const BranchRecord& b = s.linebranch[line];
    if (b.branchnode <= 0) return true;
    if (b.parentline < 0 || b.parentline >= LINES || s.linebranch[b.parentline].inuse != -1) return false;
    for (int i = 0; i < ENDINDEX; ++i)
        if (s.nodes[i].line == b.parentline && s.nodes[i].number == b.branchnode) return true;
    return false;
}

}  // namespace

StudyCheck checkstudy(const Study& s) {
    const StudyCheck c = checkgame(reinterpret_cast<const uint8_t*>(s.nodes), GAMEBYTES);
    if (c != StudyCheck::study) return c;
    if (s.highline < 0 || s.highline >= LINES || s.linebranch[0].inuse != -1) return StudyCheck::badfield;
    for (int line = 0; line < LINES; ++line) {
        const int16_t inuse = s.linebranch[line].inuse;
        if (inuse == 0) continue;
        if (inuse != -1 || line > s.highline || !soundposition(s.linestart[line])) return StudyCheck::badfield;
        if (line > 0 && !rooted(s, line)) return StudyCheck::badlink;
    }
    return StudyCheck::study;
}

}  // namespace lw
