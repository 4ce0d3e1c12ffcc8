// Playing moves in tests the way the user plays them: positions put on the
// board and the screen, a scripted drag and drop on the test machine, and the
// main loop run until the script has been delivered.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/testplatform.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "shell/input.h"
#include "support.h"
#include "tree/tree.h"

namespace lw::test {

// Square number of a square's name: sq("e4") is 45.
constexpr int sq(const char* name) { return (name[1] - '0') * 10 + (name[0] - 'a' + 1); }

// A pixel well inside a square.
inline Pixel centre(int square) {
    const Pixel c = cornerof(square);
    return Pixel{static_cast<int16_t>(c.x + 30), static_cast<int16_t>(c.y + 12)};
}

inline bool frame(int cell) { return cell < 11 || cell > 88 || cell % 10 == 0 || cell % 10 == 9; }

// A position table from a placement such as "WK15 WR18 BK85": every square
// not named is empty, every frame cell "KO".
inline void position(const char* placement, Code* cells) {
    for (int cell = 0; cell < 100; ++cell) cells[cell] = frame(cell) ? KO : MT;
    for (const char* p = placement; *p != 0;) {
        while (*p == ' ') ++p;
        if (*p == 0) break;
        const Code piece{{p[0], p[1]}};
        char* end = nullptr;
        const long square = std::strtol(p + 2, &end, 10);
        if (end == p + 2 || frame(static_cast<int>(square))) std::abort();  // a typing error in a test
        cells[square] = piece;
        p = end;
    }
}


// Put a position on the board and on the screen, as the start of line 0, with
// the given side to move; the next generation pass is forced.
inline void setposition(const char* placement, bool whitetomove) {
    Code cells[100];
    position(placement, cells);
    cls();
    fullredraw(cells);
    for (int cell = 11; cell <= 88; ++cell) linestart[0][cell] = board[cell];
    whiteturn = whitetomove ? -1 : 0;
    forcegen = -1;
}

// One pass of the main loop.
inline void pass() {
    genmoves();
    inputpoll();
}

// Main-loop passes until every scripted step has been delivered, and a few
// more, so that the position reached has been generated for.
inline void runloop(TestPlatform& tp) {
    while (!tp.scriptdone()) pass();
    for (int i = 0; i < 3; ++i) pass();
}

// Where the pointer rests while commands are given: over the side panel,
// away from its clickable letters.
constexpr int PANELX = 560, PANELY = 196;

// Script a drag of the piece on `from` to `to` through two points on the way;
// `keys` are typed after the release (the promotion menu reads them). Then the
// pointer goes over to the side panel, as for the next command.
inline void scriptdrag(TestPlatform& tp, int from, int to, const char* keys = "") {
    const Pixel a = centre(from), b = centre(to);
    tp.move(a.x, a.y).wait(0.01).press().wait(0.01);
    for (int i = 1; i <= 3; ++i) tp.move(a.x + (b.x - a.x) * i / 3, a.y + (b.y - a.y) * i / 3).wait(0.01);
    tp.release().wait(0.01);
    for (const char* k = keys; *k != 0; ++k) tp.key(*k).wait(0.01);
    tp.move(PANELX, PANELY);
}

// Drag a piece from `from` to `to` and drop it there, running the main loop
// until the drop has been dealt with.
inline void play(TestPlatform& tp, int from, int to, const char* keys = "") {
    for (int i = 0; i < 3; ++i) pass();  // whatever changed before is generated for first
    scriptdrag(tp, from, to, keys);
    runloop(tp);
}

// Everything a move, a step or a rejected drop may change.
struct Snapshot {
    std::string board, screenboard, movelist, nodes, linebranch, boardscreen, screen;
    NodeRecord curnode;
    int curindex, linenum, highline, whiteturn;
};

// A position table as text, "11:WR 12:WN ...", squares only.
inline std::string cells(const Code* table) {
    std::string text;
    for (int cell = 11; cell <= 88; ++cell) {
        if (frame(cell)) continue;
        text += std::to_string(cell) + ":" + table[cell].c[0] + table[cell].c[1] + " ";
    }
    return text;
}

// Copied rather than built from a pointer: GCC 12 with the sanitizers tests a
// per-thread table's address against null with stale flags, and the string's
// own null check then throws.
inline std::string bytesof(const void* p, size_t n) {
    std::string s(n, '\0');
    std::memcpy(s.data(), p, n);
    return s;
}

inline Snapshot snapshot() {
    Snapshot s;
    s.board = cells(board);
    s.screenboard = cells(screenboard);
    s.movelist = bytesof(movelist, sizeof movelist);
    s.nodes = bytesof(nodes, sizeof nodes);
    s.linebranch = bytesof(linebranch, sizeof linebranch);
    s.boardscreen = boardbits();
    s.screen = std::string(reinterpret_cast<const char*>(graphicsmemory()), SCREENBYTES);
    s.curnode = curnode;
    s.curindex = curindex;
    s.linenum = linenum;
    s.highline = highline;
    s.whiteturn = whiteturn;
    return s;
}

// The first slot in which two copies of the node store differ, -1 for none.
inline int firstslotdiffering(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i / sizeof(NodeRecord));
    return -1;
}

inline bool samecurnode(const NodeRecord& a, const NodeRecord& b) {
    return a.number == b.number && a.line == b.line && a.fromsquare == b.fromsquare && a.tosquare == b.tosquare;
}

// What expectsame compares.
enum Aspect : int {
    POSITION = 1,  // board, screenboard, movelist, whiteturn and the board on the screen
    PLACE = 2,     // curindex, linenum and the current node's number, line and squares
    STORE = 4,     // the node store, the line table and highline
    SCREEN = 8,    // the whole screen, side panel included
    ALL = 15,
};

inline void expectsame(const Snapshot& want, const Snapshot& got, int what = ALL) {
    if (what & POSITION) {
        EXPECT_EQ(want.board, got.board);
        EXPECT_EQ(want.screenboard, got.screenboard);
        EXPECT_EQ(want.whiteturn, got.whiteturn);
        EXPECT_TRUE(want.movelist == got.movelist) << "movelist differs";
        EXPECT_TRUE(want.boardscreen == got.boardscreen) << "the board on the screen differs";
    }
    if (what & SCREEN) {
        EXPECT_TRUE(want.screen == got.screen) << "the screen differs";
    }
    if (what & PLACE) {
        EXPECT_EQ(want.curindex, got.curindex);
        EXPECT_EQ(want.linenum, got.linenum);
        EXPECT_TRUE(samecurnode(want.curnode, got.curnode))
            << "curnode number/line/from/to " << want.curnode.number << "/" << want.curnode.line << "/"
            << want.curnode.fromsquare << "/" << want.curnode.tosquare << " became " << got.curnode.number << "/"
            << got.curnode.line << "/" << got.curnode.fromsquare << "/" << got.curnode.tosquare;
    }
    if (what & STORE) {
        EXPECT_EQ(firstslotdiffering(want.nodes, got.nodes), -1) << "a node slot differs";
        EXPECT_TRUE(want.linebranch == got.linebranch) << "the line table differs";
        EXPECT_EQ(want.highline, got.highline);
    }
}

}  // namespace lw::test
