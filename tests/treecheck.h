// The move tree's invariants, and the board and the screen against the
// position its moves give: one checker for every random walk over the tree.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace lw::test {

inline bool isrootslot(int slot) { return slot == 0 && nodes[0].number == 0 && nodes[0].line == 0; }

// A move of the game file played on a position from its record alone, so that
// the checker does not take the program's word for what a move does. The piece
// goes from `fromsquare` to `tosquare`; by `special`: "CK" and "CQ" from a
// king's home square take that side's rook from its corner to the square the
// king passed over, "EP" takes the pawn that stands beside the taker's start
// on the file it moves to, "P" and a letter make the moved piece that piece of
// its colour. Any other kind moves the one piece.
inline void replayrecorded(Code* position, const NodeRecord& n) {
    struct Rook {
        int kingfrom;
        char side;
        int corner, castled;
        Code rook;
    };
    static const Rook rooks[] = {
        {15, 'K', 18, 16, {{'W', 'R'}}},
        {15, 'Q', 11, 14, {{'W', 'R'}}},
        {85, 'K', 88, 86, {{'B', 'R'}}},
        {85, 'Q', 81, 84, {{'B', 'R'}}},
    };
    const int from = n.fromsquare, to = n.tosquare;
    if (!onboard(from) || !onboard(to)) return;
    const Code piece = position[from];
    position[from] = MT;
    position[to] = piece;
    const char kind = n.special.c[0], detail = n.special.c[1];
    if (kind == 'C') {
        for (const Rook& r : rooks)
            if (r.kingfrom == from && r.side == detail) {
                position[r.corner] = MT;
                position[r.castled] = r.rook;
            }
    } else if (kind == 'E' && detail == 'P') {
        position[from / 10 * 10 + to % 10] = MT;
    } else if (kind == 'P') {
        position[to] = Code{{piece.c[0], detail}};
    }
}

// Links, numbers and lines of every node; each line's nodes reached from its
// first node; the board, the side to move, screenboard and the picture as the
// line's start with its moves replayed up to the current node gives them.
inline void checktree(const std::string& step, bool picture = true) {
    SCOPED_TRACE(step);
    // The line tables.
    ASSERT_EQ(linebranch[linenum].inuse, -1) << "the current line is not in use";
    int highest = 0;
    for (int line = 1; line < LINES; ++line)
        if (linebranch[line].inuse == -1) highest = line;
    ASSERT_EQ(highline, highest);
    // Every node: its line in use, its links both ways, its number one more than its predecessor's.
    int counted[LINES] = {};
    for (int slot = 0; slot < ENDINDEX; ++slot) {
        const NodeRecord& n = nodes[slot];
        if (n.line == -1 || isrootslot(slot)) continue;
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_GE(n.line, 0);
        ASSERT_LE(n.line, highline);
        ASSERT_EQ(linebranch[n.line].inuse, -1) << "a node of a removed line";
        ++counted[n.line];
        if (n.nextindex != ENDINDEX) {
            const NodeRecord& m = nodes[n.nextindex];
            EXPECT_EQ(m.line, n.line);
            EXPECT_EQ(m.previndex, slot);
            EXPECT_EQ(m.number, n.number + 1);
        }
        if (n.previndex != -1) {
            const NodeRecord& p = nodes[n.previndex];
            EXPECT_NE(p.line, -1) << "the move before is gone";
            EXPECT_EQ(p.number, n.number - 1);
        } else {
            EXPECT_EQ(n.number, 1);
        }
    }
    ASSERT_EQ(nodes[ENDINDEX].line == -1 || nodes[ENDINDEX].line == 0, true);
    // Every line: from its branch node, stepping forward reaches all its nodes.
    for (int line = 0; line <= highline; ++line) {
        if (linebranch[line].inuse != -1) continue;
        const int first = searchnode(-1, line);
        int walked = 0, expectednumber = 0;
        if (first < ENDINDEX) {
            const int prev = nodes[first].previndex;
            if (line == 0) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(prev, -1);
                expectednumber = 1;
            } else if (linebranch[line].branchnode <= 0) {
                EXPECT_EQ(prev, -1) << "line " << line;
                expectednumber = 1;
            } else {
                ASSERT_GE(prev, 0) << "line " << line;
                EXPECT_EQ(nodes[prev].number, linebranch[line].branchnode) << "line " << line;
                EXPECT_EQ(nodes[prev].line, linebranch[line].parentline) << "line " << line;
                expectednumber = linebranch[line].branchnode + 1;
            }
        }
        for (int i = first, prev = -2; i < ENDINDEX; prev = i, i = nodes[i].nextindex) {
            ASSERT_LT(walked, NODESLOTS) << "line " << line << " runs in a circle";
            ASSERT_EQ(nodes[i].line, line) << "a link leaves line " << line;
            EXPECT_EQ(nodes[i].number, expectednumber + walked) << "line " << line;
            if (prev != -2) {
                EXPECT_EQ(nodes[i].previndex, prev);
            }
            ++walked;
        }
        EXPECT_EQ(walked, counted[line]) << "nodes of line " << line << " that stepping forward never reaches";
    }
    // The position on the board is the line's start with its moves played up to the current node.
    static Code expected[100];
    std::memcpy(expected, linestart[linenum], sizeof linestart[linenum]);  // a row holds cells 0..90
    int number = linenum == 0 ? 0 : linebranch[linenum].branchnode;
    if (curindex != ENDINDEX && !isrootslot(curindex)) {
        ASSERT_EQ(nodes[curindex].line, linenum);
        EXPECT_EQ(nodes[curindex].number, nodenum);
        for (int i = searchnode(-1, linenum); i < ENDINDEX; i = nodes[i].nextindex) {
            replayrecorded(expected, nodes[i]);
            number = nodes[i].number;
            if (i == curindex) break;
        }
    }
    EXPECT_EQ(nodenum, number);
    EXPECT_EQ(whiteturn, number % 2 == 0 ? -1 : 0) << "side to move after " << number;
    for (int cell = 11; cell <= 88; ++cell) {
        ASSERT_EQ(board[cell], expected[cell]) << "cell " << cell;
        ASSERT_EQ(screenboard[cell], board[cell]) << "cell " << cell;
    }
    // The picture is what a full redraw of the position draws.
    if (picture) {
        ASSERT_TRUE(boardbits() == redrawnboard()) << "the screen does not show the position";
    }
}

// Every line of the study in memory walked as the user would with "N", "L"
// and "B": to its start, to its end and back as far as "B" goes, the tree and
// the board checked after each step, the picture once the walk back has drawn
// and undrawn every move (a full redraw costs more than the walk), and the
// frame cells still the frame. For what a load leaves, however damaged its file.
inline void walklines(const std::string& what) {
    checktree(what + ": as loaded");
    if (::testing::Test::HasFatalFailure()) return;
    for (int line = 0; line <= highline; ++line) {
        if (linebranch[line].inuse != -1) continue;
        const std::string on = what + ": line " + std::to_string(line);
        gotoline(line);
        checktree(on + " at its start", false);
        if (::testing::Test::HasFatalFailure()) return;
        steptoend();
        checktree(on + " at its end", false);
        if (::testing::Test::HasFatalFailure()) return;
        for (int i = 0; i < NODESLOTS + 2; ++i) {
            const int at = curindex, in = linenum;
            stepmove("B");
            checktree(on + ", back from slot " + std::to_string(at), false);
            if (::testing::Test::HasFatalFailure()) return;
            if (curindex == at && linenum == in) break;  // "B" goes no further back
        }
        checktree(on + ", back as far as it goes");
        if (::testing::Test::HasFatalFailure()) return;
        for (int cell = 0; cell < 100; ++cell) ASSERT_TRUE(onboard(cell) || board[cell] == KO) << on << ", cell " << cell;
    }
}

}  // namespace lw::test
