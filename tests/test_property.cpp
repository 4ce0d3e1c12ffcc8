// Random sessions of drops, steps, take-backs, line switches, saves and loads,
// with the move tree's invariants checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "drive.h"
#include "files/gamefiles.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/tree.h"

using namespace lw;

namespace {

bool isroot(int slot) { return slot == 0 && nodes[0].number == 0 && nodes[0].line == 0; }

// The tree's invariants, and the position shown against the position replayed.
void checktree(const std::string& step) {
    SCOPED_TRACE(step);
    for (int line = highline + 1; line < LINES; ++line) ASSERT_NE(linebranch[line].inuse, -1) << line;
    int counted[LINES] = {};
    for (int slot = 0; slot < ENDINDEX; ++slot) {
        const NodeRecord& n = nodes[slot];
        if (n.line == -1 || isroot(slot)) continue;
        ASSERT_GE(n.line, 0);
        ASSERT_LE(n.line, highline) << "slot " << slot;
        ASSERT_EQ(linebranch[n.line].inuse, -1) << "slot " << slot;
        ++counted[n.line];
    }
    ASSERT_EQ(nodes[ENDINDEX].line == -1 || nodes[ENDINDEX].line == 0, true);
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
    std::memcpy(expected, linestart[linenum], sizeof expected);
    int number = linenum == 0 ? 0 : linebranch[linenum].branchnode;
    if (curindex != ENDINDEX && !isroot(curindex)) {
        ASSERT_EQ(nodes[curindex].line, linenum);
        for (int i = searchnode(-1, linenum); i < ENDINDEX; i = nodes[i].nextindex) {
            applymove(expected, nodes[i]);
            number = nodes[i].number;
            if (i == curindex) break;
        }
    }
    EXPECT_EQ(nodenum, number);
    EXPECT_EQ(whiteturn, number % 2 == 0 ? -1 : 0);
    for (int cell = 11; cell <= 88; ++cell) {
        ASSERT_EQ(board[cell], expected[cell]) << "cell " << cell;
        ASSERT_EQ(screenboard[cell], board[cell]) << "cell " << cell;
    }
    // The picture is what a full redraw of the position draws.
    const std::string shown = test::screenbits();
    static Code copy[100];
    std::memcpy(copy, board, sizeof copy);
    cls();
    fullredraw(copy);
    ASSERT_TRUE(test::screenbits() == shown) << "the screen does not show the position";
}

struct Move {
    int from, to;
};

// A random allowed move of the side to move, or an illegal one.
bool pickmove(std::mt19937& rng, bool legal, Move& m) {
    genmoves();
    Move moves[400];
    int n = 0;
    const char side = whiteturn != 0 ? 'W' : 'B';
    for (int s = 11; s <= 88; ++s) {
        if (board[s].first() != side) continue;
        for (int t = 11; t <= 88 && n < 400; ++t) {
            if (!onboard(t) || t == s) continue;
            bool listed = false;
            for (int slot = 1; slot <= MOVESLOTS && movelist[s][slot] != 0; ++slot) listed |= movelist[s][slot] == t;
            const bool allowed = listed && board[t].first() != side;
            if (allowed == legal) moves[n++] = Move{s, t};
        }
    }
    if (n == 0) return false;
    m = moves[std::uniform_int_distribution<int>(0, n - 1)(rng)];
    return true;
}

void drainkeys() {
    while (!inkey().none()) {
    }
}

std::string nodebytes() { return std::string(reinterpret_cast<const char*>(nodes), sizeof nodes); }

void session(unsigned seed, int steps) {
    test::Session s;
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 99)(rng);
        std::string what;
        Move m{};
        if (action < 45 && pickmove(rng, true, m)) {
            what = "drop " + std::to_string(m.from) + "-" + std::to_string(m.to);
            const char promote[] = "qrnbQRNB";
            s.tp.key(promote[std::uniform_int_distribution<int>(0, 7)(rng)]);
            test::play(s.tp, m.from, m.to);
            drainkeys();
        } else if (action < 50 && pickmove(rng, false, m)) {
            what = "illegal " + std::to_string(m.from) + "-" + std::to_string(m.to);
            const std::string tree = nodebytes(), screen = test::screenbits();
            test::play(s.tp, m.from, m.to);
            EXPECT_TRUE(nodebytes() == tree) << what;
            EXPECT_TRUE(test::screenbits() == screen) << what;
        } else if (action < 85) {
            const char keys[] = "BFTLBFTB";
            const char k = keys[(action - 50) % 8];
            what = std::string("key ") + k;
            test::command(s.tp, k);
        } else if (action < 93) {
            const int scan = action < 89 ? 72 : 80;
            what = scan == 72 ? "up" : "down";
            test::arrow(s.tp, scan);
        } else if (action < 97) {
            const int target = std::uniform_int_distribution<int>(0, highline + 1)(rng);
            what = "N " + std::to_string(target);
            s.tp.move(560, 190).wait(0.01).key('N').type(std::to_string(target).c_str()).key(13).wait(0.01);
            test::runloop(s.tp);
        } else {
            what = "save and load";
            const std::string tree = nodebytes();
            const int16_t high = highline;
            static BranchRecord branches[LINES];
            static Code starts[LINES][91];
            std::memcpy(branches, linebranch, sizeof branches);
            std::memcpy(starts, linestart, sizeof starts);
            s.tp.move(560, 190).wait(0.01).key('S').type("prop").key(13).wait(0.01);
            test::runloop(s.tp);
            s.tp.move(560, 190).wait(0.01).key('G').type("prop").key(13).wait(0.01);
            test::runloop(s.tp);
            EXPECT_TRUE(nodebytes() == tree);
            EXPECT_GE(highline, high);
            for (int line = 0; line <= high; ++line) {
                // A removed line may only come back when its start is a position of the study.
                if (branches[line].inuse != -1) continue;
                EXPECT_EQ(linebranch[line].inuse, -1) << line;
                if (line > 0 && searchnode(-1, line) < ENDINDEX) {
                    EXPECT_EQ(linebranch[line].branchnode, branches[line].branchnode) << line;
                    EXPECT_EQ(linebranch[line].parentline, branches[line].parentline) << line;
                }
                for (int cell = 11; cell <= 88; ++cell) EXPECT_EQ(linestart[line][cell], starts[line][cell]) << line;
            }
        }
        checktree("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }

}

}  // namespace

TEST(TreeProperty, RandomSessionsKeepTheTreeSound) {
    for (unsigned seed = 1; seed <= 20; ++seed) session(seed, 150);
}
