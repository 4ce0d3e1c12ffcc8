// Stepping through the move tree: every kind of move recorded, stepped back
// and replayed; take-back of moves and of the lines hanging off them; line
// starts; and where a move dropped in the middle of the tree is stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "moves.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"
#include "treecheck.h"

namespace {

using lw::test::ALL;
using lw::test::expectsame;
using lw::test::PLACE;
using lw::test::POSITION;
using lw::test::SCREEN;
using lw::test::Snapshot;
using lw::test::snapshot;
using lw::test::sq;
using lw::test::STORE;

class Stepping : public ::testing::Test {
protected:
    lw::test::Session s;
    void SetUp() override { s.tp.grace = 100; }

    void play(const char* from, const char* to, const char* keys = "") { lw::test::play(s.tp, sq(from), sq(to), keys); }
    // A command, then the main loop as it runs after one.
    static void step(const char* command) {
        if (command[0] == 'L')
            lw::steptoend();
        else
            lw::stepmove(command);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) lw::test::pass();
    }
    static void up() {  // Up arrow: the next line, created when it is new
        lw::nextline();
        settle();
    }
    static void down() {  // Down arrow: the previous line, at its start
        lw::previousline();
        settle();
    }
};

std::set<int> usedslots() {
    std::set<int> used;
    for (int i = 0; i < lw::NODESLOTS; ++i)
        if (lw::nodes[i].line != -1) used.insert(i);
    return used;
}

// The slots in use and their records as in `want`; freed slots may keep their
// squares and texts.
void expectsameslots(const Snapshot& want) {
    const auto* old = reinterpret_cast<const lw::NodeRecord*>(want.nodes.data());
    for (int i = 0; i < lw::NODESLOTS; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const bool used = old[i].line != -1;
        EXPECT_EQ(lw::nodes[i].line != -1, used);
        if (used) {
            EXPECT_EQ(lw::test::bytesof(&old[i], sizeof old[i]), lw::test::bytesof(&lw::nodes[i], sizeof old[i]));
        }
    }
}

// ---- back and forward

TEST_F(Stepping, OpeningStepsBackToSlotZeroAndNoFurther) {
    play("e2", "e4");
    ASSERT_EQ(lw::curindex, 0);
    const Snapshot afterE4 = snapshot();
    play("e7", "e5");
    ASSERT_EQ(lw::curindex, 1);
    ASSERT_EQ(lw::nodes[1].previndex, 0);
    const Snapshot afterE5 = snapshot();

    step("B");
    expectsame(afterE4, snapshot(), POSITION | PLACE);
    expectsame(afterE5, snapshot(), STORE);
    EXPECT_EQ(lw::nodenum, 1);
    EXPECT_EQ(lw::whiteturn, 0);

    const Snapshot atE4 = snapshot();
    step("B");  // slot 0 holds the first move: nothing to step back over
    expectsame(atE4, snapshot());

    step("F");
    expectsame(afterE5, snapshot());
    step("F");  // the end of the line
    expectsame(afterE5, snapshot());
}

struct ReplayCase {
    const char* name;
    const char* placement;  // "" for the initial position
    bool white;
    std::vector<const char*> before;  // moves played first, as "e2e4"
    const char* move;                 // the move stepped over
    const char* keys;                 // promotion choice
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class Replay : public Stepping, public ::testing::WithParamInterface<ReplayCase> {
protected:
    void playmove(const char* m, const char* keys = "") {
        const std::string text(m);
        play(text.substr(0, 2).c_str(), text.substr(2, 2).c_str(), keys);
    }
};

// Back restores the position, the screen and the generated lists exactly as
// they were before the move; forward brings back exactly those after it,
// without asking for a promotion piece again.
TEST_P(Replay, BackThenForwardIsExact) {
    const ReplayCase& c = GetParam();
    if (c.placement[0] != 0) lw::test::setposition(c.placement, c.white);
    for (const char* m : c.before) playmove(m);
    const Snapshot before = snapshot();
    playmove(c.move, c.keys);
    const Snapshot after = snapshot();
    ASSERT_NE(before.board, after.board) << "the move was not played";
    ASSERT_TRUE(lw::test::boardbits() == lw::test::redrawnboard());

    step("B");
    expectsame(before, snapshot(), POSITION | PLACE | SCREEN);
    expectsame(after, snapshot(), STORE);
    step("F");
    expectsame(after, snapshot());
    step("B");
    step("F");
    expectsame(after, snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Replay,
    ::testing::Values(
        ReplayCase{"Capture", "", true, {"e2e4", "d7d5"}, "e4d5", ""},
        // A move of the other side first: the first move of a study stays in slot 0.
        ReplayCase{"WhiteCastlesKingSide", "WK15 WR18 WR11 BK81", false, {"a8b8"}, "e1g1", ""},
        ReplayCase{"WhiteCastlesQueenSide", "WK15 WR11 WR18 BK81", false, {"a8b8"}, "e1c1", ""},
        ReplayCase{"BlackCastlesKingSide", "WK11 BK85 BR88 BR81", true, {"a1b1"}, "e8g8", ""},
        ReplayCase{"BlackCastlesQueenSide", "WK11 BK85 BR81 BR88", true, {"a1b1"}, "e8c8", ""},
        ReplayCase{"WhiteEnPassant", "WK15 WP55 BP74 BK85", false, {"d7d5"}, "e5d6", ""},
        ReplayCase{"BlackEnPassant", "WK15 WP23 BP44 BK85", true, {"c2c4"}, "d4c3", ""},
        ReplayCase{"WhitePromotesToAKnightTakingARook", "WK15 WP77 BR88 BK81", false, {"a8b8"}, "g7h8", "n"},
        ReplayCase{"BlackPromotesToAQueen", "WK15 BP22 BK85", true, {"e1f1"}, "b2b1", "q"},
        ReplayCase{"BlackPromotesTakingAKnight", "WK15 WN13 BP22 BK85", true, {"e1f1"}, "b2c1", "r"}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

// ---- take-back

class TakeBack : public Stepping {
protected:
    // e4 e5 Nf3 Nc6 Bb5 in line 0, slots 0..4; positions after each move.
    std::vector<Snapshot> game;
    void SetUp() override {
        Stepping::SetUp();
        game.push_back(snapshot());
        const char* moves[][2] = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}, {"f1", "b5"}};
        for (auto& m : moves) {
            play(m[0], m[1]);
            game.push_back(snapshot());
        }
        ASSERT_EQ(lw::curindex, 4);
    }
};

TEST_F(TakeBack, AtTheEndRemovesTheLastMove) {
    step("T");
    expectsame(game[4], snapshot(), POSITION | PLACE | SCREEN);
    expectsameslots(game[4]);
    EXPECT_EQ(lw::nodes[3].nextindex, lw::ENDINDEX);
    EXPECT_EQ(lw::highline, 0);
    step("F");  // nothing left to replay
    expectsame(game[4], snapshot(), POSITION | PLACE);
}

TEST_F(TakeBack, InTheMiddleRemovesTheRestOfTheLine) {
    step("B");
    step("B");
    step("B");
    ASSERT_EQ(lw::curindex, 1);
    step("T");
    expectsame(game[1], snapshot(), POSITION | PLACE | SCREEN);
    expectsameslots(game[1]);
    EXPECT_EQ(usedslots(), (std::set<int>{0}));

    // The line goes on from here in the freed slots.
    play("d7", "d5");
    EXPECT_EQ(lw::curindex, 1);
    EXPECT_EQ(lw::nodes[1].previndex, 0);
    EXPECT_EQ(lw::nodes[0].nextindex, 1);
    EXPECT_EQ(lw::nodes[1].number, 2);
    EXPECT_EQ(lw::nodes[1].nextindex, lw::ENDINDEX);
}

TEST_F(Stepping, TakeBackUndoesCastlingAndPromotion) {
    lw::test::setposition("WK15 WR18 WP77 BK81 BR88", false);
    play("a8", "b8");
    const Snapshot start = snapshot();
    play("e1", "g1");
    ASSERT_EQ(lw::nodes[lw::curindex].special, lw::code("CK"));
    const Snapshot castled = snapshot();
    play("b8", "a8");
    play("g7", "h8", "q");
    ASSERT_EQ(lw::board[88], lw::code("WQ"));
    step("T");
    step("T");
    expectsame(castled, snapshot(), POSITION | PLACE | SCREEN);
    expectsameslots(castled);
    step("T");
    expectsame(start, snapshot(), POSITION | PLACE | SCREEN);
    expectsameslots(start);
    EXPECT_EQ(lw::nodes[0].nextindex, lw::ENDINDEX);
}

// ---- line starts

TEST_F(Stepping, AtTheStartOfALineBranchedFromAMove) {
    play("e2", "e4");
    play("e7", "e5");
    up();  // line 1 starts after e5
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_EQ(lw::curindex, lw::ENDINDEX);
    const Snapshot start = snapshot();

    step("T");  // nothing of this line to take back
    expectsame(start, snapshot());
    step("F");  // the line has no moves
    expectsame(start, snapshot());
    step("L");
    expectsame(start, snapshot());

    // Back goes to the branch point: the same position, in line 0.
    step("B");
    expectsame(start, snapshot(), POSITION | STORE);
    EXPECT_EQ(lw::linenum, 0);
    EXPECT_EQ(lw::curindex, 1);
    EXPECT_EQ(lw::nodenum, 2);
    step("B");
    EXPECT_EQ(lw::curindex, 0);
    EXPECT_EQ(lw::board[sq("e7")], lw::code("BP"));
}

TEST_F(Stepping, AtTheStartOfALineFromTheInitialPosition) {
    up();  // line 1 starts at the initial position
    ASSERT_EQ(lw::linenum, 1);
    const Snapshot start = snapshot();
    for (const char* command : {"B", "T", "F", "L"}) {
        SCOPED_TRACE(command);
        step(command);
        expectsame(start, snapshot());
    }
}

TEST_F(Stepping, FirstNodeSearchSkipsTheRoot) {
    EXPECT_GT(lw::searchnode(-1, 0), 999);
    settle();
    const Snapshot start = snapshot();
    step("F");
    step("L");
    expectsame(start, snapshot());
    up();
    down();  // line 0 at its start, still without moves
    ASSERT_EQ(lw::curindex, lw::ENDINDEX);
    step("F");
    step("L");
    EXPECT_EQ(lw::curindex, lw::ENDINDEX);
    expectsame(start, snapshot(), POSITION);
}

TEST_F(Stepping, StepToEndFromTheStartOfALine) {
    std::vector<Snapshot> game;
    const char* moves[][2] = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}};
    for (auto& m : moves) {
        play(m[0], m[1]);
        game.push_back(snapshot());
    }
    up();
    down();  // line 0 at its start: the initial position, White to move
    ASSERT_EQ(lw::curindex, lw::ENDINDEX);
    ASSERT_EQ(lw::board[sq("e2")], lw::code("WP"));

    // Four moves leave White to move: the lists are made again all the same.
    lw::steptoend();
    EXPECT_NE(lw::forcegen, 0);
    settle();
    expectsame(game.back(), snapshot(), POSITION | PLACE | SCREEN);
    EXPECT_EQ(lw::curindex, 3);
    EXPECT_EQ(lw::nodenum, 4);

    lw::steptoend();  // at the end: nothing is played and nothing is forced
    EXPECT_EQ(lw::forcegen, 0);
    settle();
    expectsame(game.back(), snapshot(), POSITION | PLACE | SCREEN);

    step("B");
    step("B");
    step("L");
    expectsame(game.back(), snapshot(), POSITION | PLACE);
}

// ---- lines and take-back

TEST_F(Stepping, BackOverTheFirstMoveOfALineContinuesInItsParent) {
    play("e2", "e4");
    play("e7", "e5");
    step("B");
    play("d7", "d5");  // line 1, branching after e4
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_EQ(lw::curindex, 2);
    step("B");
    EXPECT_EQ(lw::linenum, 0);
    EXPECT_EQ(lw::curindex, 0);
    step("F");
    EXPECT_EQ(lw::linenum, 0);
    EXPECT_EQ(lw::curindex, 1);
    EXPECT_EQ(lw::board[sq("e5")], lw::code("BP"));
    EXPECT_EQ(lw::board[sq("d5")], lw::MT);
}

TEST_F(Stepping, TakeBackOfTheFirstMoveOfALineKeepsTheParentLine) {
    play("e2", "e4");
    play("e7", "e5");
    play("g1", "f3");
    step("B");
    const Snapshot atE5 = snapshot();
    play("d2", "d4");  // another move than Nf3: line 1 starts here
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_EQ(lw::curindex, 3);
    EXPECT_EQ(lw::nodes[3].previndex, 1);
    EXPECT_EQ(lw::nodes[1].nextindex, 2);  // line 0 still goes on with Nf3
    step("B");
    play("c2", "c3");  // line 2, another variation of line 0 at e5
    ASSERT_EQ(lw::linenum, 2);
    const int c3 = lw::curindex;
    step("B");
    up();  // line 1 at its start
    ASSERT_EQ(lw::linenum, 1);
    step("F");
    ASSERT_EQ(lw::curindex, 3);
    const Snapshot withD4 = snapshot();

    step("T");
    expectsame(atE5, snapshot(), POSITION);
    EXPECT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::curindex, lw::ENDINDEX);
    EXPECT_EQ(usedslots(), (std::set<int>{0, 1, 2, c3}));
    EXPECT_EQ(lw::nodes[1].nextindex, 2);
    EXPECT_EQ(lw::nodes[2].line, 0);
    EXPECT_EQ(lw::linebranch[1].inuse, -1);
    EXPECT_EQ(lw::linebranch[2].inuse, -1);
    EXPECT_EQ(lw::highline, 2);
    for (int slot : {0, 1, 2, c3}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(lw::test::bytesof(&lw::nodes[slot], 16), withD4.nodes.substr(static_cast<size_t>(slot) * 16, 16));
    }

    // The emptied line takes a new first move after the same branch point.
    play("f1", "c4");
    EXPECT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::nodes[lw::curindex].line, 1);
    EXPECT_EQ(lw::nodes[lw::curindex].previndex, 1);
    EXPECT_EQ(lw::nodes[1].nextindex, 2);
    step("B");
    EXPECT_EQ(lw::linenum, 0);
    step("F");
    EXPECT_EQ(lw::curindex, 2);  // Nf3, line 0's own continuation
}

TEST_F(Stepping, TakeBackRemovesOnlyLinesBranchingFromRemovedMoves) {
    play("e2", "e4");  // slot 0
    play("e7", "e5");  // 1
    play("g1", "f3");  // 2
    play("b8", "c6");  // 3
    for (int i = 0; i < 3; ++i) step("B");
    play("d7", "d5");  // line 1 after e4 (kept): slot 4
    ASSERT_EQ(lw::linenum, 1);
    down();
    for (int i = 0; i < 3; ++i) step("F");
    play("g8", "f6");  // line 2 after Nf3 (removed): slot 5
    ASSERT_EQ(lw::linenum, 2);
    play("f1", "c4");  // 6
    step("B");
    play("d2", "d4");  // line 3 after Nf6 of line 2 (removed with it): slot 7
    ASSERT_EQ(lw::linenum, 3);
    for (int i = 0; i < 3; ++i) down();
    step("F");
    play("c7", "c5");  // line 4 after e4 (kept): slot 8
    ASSERT_EQ(lw::linenum, 4);
    ASSERT_EQ(usedslots(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const Snapshot tree = snapshot();

    for (int i = 0; i < 4; ++i) down();
    ASSERT_EQ(lw::linenum, 0);
    step("F");
    step("F");
    ASSERT_EQ(lw::curindex, 1);
    step("T");  // e5 and everything after it in line 0

    EXPECT_EQ(lw::curindex, 0);
    EXPECT_EQ(lw::linenum, 0);
    EXPECT_EQ(lw::nodes[0].nextindex, lw::ENDINDEX);
    EXPECT_EQ(usedslots(), (std::set<int>{0, 4, 8}));
    for (int slot : {0, 4, 8}) {
        SCOPED_TRACE(slot);
        const std::string now = lw::test::bytesof(&lw::nodes[slot], 16), was = tree.nodes.substr(slot * 16u, 16);
        // Only the current node's link to the removed move changes.
        if (slot == 0)
            EXPECT_EQ(now.substr(0, 12), was.substr(0, 12));
        else
            EXPECT_EQ(now, was);
    }
    EXPECT_EQ(lw::linebranch[1].inuse, -1);
    EXPECT_EQ(lw::linebranch[2].inuse, 0);
    EXPECT_EQ(lw::linebranch[3].inuse, 0);
    EXPECT_EQ(lw::linebranch[4].inuse, -1);
    EXPECT_EQ(lw::highline, 4);
    EXPECT_EQ(lw::board[sq("e7")], lw::code("BP"));
    EXPECT_EQ(lw::board[sq("e4")], lw::code("WP"));
}

TEST_F(Stepping, HighLineDropsToTheHighestLineLeft) {
    play("e2", "e4");
    play("e7", "e5");
    step("B");
    play("c7", "c5");  // line 1 after e4
    step("B");
    step("F");         // back in line 0, at e5
    play("g1", "f3");
    play("b8", "c6");
    step("B");
    play("g8", "f6");  // line 2 after Nf3
    ASSERT_EQ(lw::highline, 2);
    step("B");
    step("B");         // line 0, at e5
    ASSERT_EQ(lw::linenum, 0);
    step("T");
    EXPECT_EQ(lw::highline, 1);
    EXPECT_EQ(lw::linebranch[2].inuse, 0);
    up();  // the next line is line 1 again, not a new one
    EXPECT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::highline, 1);
    EXPECT_EQ(lw::board[sq("e4")], lw::code("WP"));
    EXPECT_EQ(lw::board[sq("e7")], lw::code("BP"));
}

TEST_F(Stepping, TakeBackOfTheFirstMoveOfALineTakesItsOwnBranchesWithIt) {
    play("e2", "e4");  // slot 0
    play("e7", "e5");  // 1
    step("B");
    const Snapshot afterE4 = snapshot();
    play("d7", "d5");  // line 1: slot 2
    play("e4", "d5");  // 3
    play("d8", "d5");  // 4
    step("B");
    play("g8", "f6");  // line 2 after exd5: slot 5
    ASSERT_EQ(lw::linenum, 2);
    step("B");
    step("B");
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_EQ(lw::curindex, 2);

    step("T");
    expectsame(afterE4, snapshot(), POSITION);
    EXPECT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::curindex, lw::ENDINDEX);
    EXPECT_EQ(usedslots(), (std::set<int>{0, 1}));
    EXPECT_EQ(lw::nodes[0].nextindex, 1);
    EXPECT_EQ(lw::linebranch[1].inuse, -1);
    EXPECT_EQ(lw::linebranch[2].inuse, 0);
    EXPECT_EQ(lw::highline, 1);
}

// En passant as the first move of a line: the double step it answers is the
// line's branch node, in the parent line.
TEST_F(Stepping, EnPassantOpeningALine) {
    play("e2", "e4");
    play("a7", "a6");
    play("e4", "e5");
    play("d7", "d5");  // slot 3
    play("g1", "f3");  // 4
    step("B");
    const Snapshot afterD5 = snapshot();
    play("e5", "d6");
    ASSERT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::nodes[lw::curindex].special, lw::code("EP"));
    EXPECT_EQ(lw::nodes[lw::curindex].material, lw::code("BP"));
    EXPECT_EQ(lw::board[sq("d5")], lw::MT);
    const Snapshot taken = snapshot();

    step("B");  // into line 0, at d5
    expectsame(afterD5, snapshot(), POSITION | PLACE | SCREEN);
    step("F");  // line 0 goes on with Nf3
    EXPECT_EQ(lw::curindex, 4);
    step("B");

    up();  // line 1 at its start
    ASSERT_EQ(lw::linenum, 1);
    const Snapshot start = snapshot();
    step("F");
    expectsame(taken, snapshot(), POSITION | PLACE | SCREEN);
    step("T");
    expectsame(start, snapshot(), POSITION | PLACE | SCREEN);
    EXPECT_EQ(usedslots(), (std::set<int>{0, 1, 2, 3, 4}));
}

// ---- where a dropped move goes

TEST_F(Stepping, MoveAfterForwardStepsFollowsTheCurrentNode) {
    play("e2", "e4");  // slot 0
    play("e7", "e5");  // 1
    step("B");
    play("d7", "d5");  // line 1: slot 2
    const Snapshot afterD5 = snapshot();
    play("e4", "d5");  // 3
    down();
    up();  // line 1 at its start, after e4
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_EQ(lw::curindex, lw::ENDINDEX);

    // The line's own next move steps into it.
    const Snapshot store = snapshot();
    play("d7", "d5");
    expectsame(afterD5, snapshot(), POSITION | PLACE);
    expectsame(store, snapshot(), STORE);

    step("F");
    ASSERT_EQ(lw::curindex, 3);
    play("d8", "d5");
    EXPECT_EQ(lw::curindex, 4);
    EXPECT_EQ(lw::nodes[4].line, 1);
    EXPECT_EQ(lw::nodes[4].previndex, 3);
    EXPECT_EQ(lw::nodes[4].number, 4);
    EXPECT_EQ(lw::nodes[3].nextindex, 4);
    EXPECT_EQ(lw::nodes[0].nextindex, 1);

    // Another move where the line goes on starts a new line there.
    step("B");
    play("c7", "c6");
    EXPECT_EQ(lw::linenum, 2);
    EXPECT_EQ(lw::linebranch[2].branchnode, 3);
    EXPECT_EQ(lw::linebranch[2].parentline, 1);
    EXPECT_EQ(lw::curindex, 5);
    EXPECT_EQ(lw::nodes[5].previndex, 3);
    EXPECT_EQ(lw::nodes[5].line, 2);
    EXPECT_EQ(lw::nodes[3].nextindex, 4);
}

TEST_F(Stepping, FirstMovesOfLinesFromTheInitialPosition) {
    play("e2", "e4");  // slot 0
    play("e7", "e5");  // 1
    up();              // line 1 after e5
    down();            // line 0 at its start
    const Snapshot initial = snapshot();
    play("d2", "d4");  // not line 0's e4: line 2, from the initial position
    ASSERT_EQ(lw::linenum, 2);
    EXPECT_EQ(lw::linebranch[2].branchnode, 0);
    EXPECT_EQ(lw::curindex, 2);
    EXPECT_EQ(lw::nodes[2].previndex, -1);
    EXPECT_EQ(lw::nodes[2].number, 1);
    EXPECT_EQ(lw::nodes[lw::ENDINDEX].line, -1);
    const Snapshot afterD4 = snapshot();

    step("B");  // back to the start of line 2
    expectsame(initial, snapshot(), POSITION);
    EXPECT_EQ(lw::linenum, 2);
    EXPECT_EQ(lw::curindex, lw::ENDINDEX);
    step("F");
    expectsame(afterD4, snapshot());

    down();
    down();  // line 0 at its start
    play("c2", "c4");  // line 3, also from the initial position
    ASSERT_EQ(lw::linenum, 3);
    EXPECT_EQ(lw::curindex, 3);
    EXPECT_EQ(lw::nodes[3].previndex, -1);
    EXPECT_EQ(lw::test::bytesof(&lw::nodes[2], 16), afterD4.nodes.substr(32, 16));
    up();
    ASSERT_EQ(lw::linenum, 4);  // a new line after c4
    down();                     // line 3 at its start
    step("L");
    EXPECT_EQ(lw::curindex, 3);
    down();  // line 2 at its start
    step("L");
    expectsame(afterD4, snapshot(), POSITION | PLACE);
}

TEST_F(Stepping, FirstMoveOfLineZeroTakesTheRootSlot) {
    up();  // line 1 from the initial position, before any move
    play("d2", "d4");
    ASSERT_EQ(lw::linenum, 1);
    EXPECT_EQ(lw::curindex, 1);  // slot 0 still holds the root
    EXPECT_EQ(lw::nodes[1].previndex, -1);
    down();
    ASSERT_EQ(lw::linenum, 0);
    play("e2", "e4");
    EXPECT_EQ(lw::linenum, 0);
    EXPECT_EQ(lw::curindex, 0);
    EXPECT_EQ(lw::nodes[0].number, 1);
    EXPECT_EQ(lw::nodes[0].line, 0);
    EXPECT_EQ(lw::nodes[0].fromsquare, sq("e2"));
    EXPECT_EQ(lw::nodes[0].previndex, -1);
    EXPECT_EQ(lw::nodes[0].nextindex, lw::ENDINDEX);
    EXPECT_EQ(lw::nodes[1].line, 1);
    EXPECT_EQ(lw::nodes[1].fromsquare, sq("d2"));
    up();  // line 1 at its start: its own first move is still d4
    step("F");
    EXPECT_EQ(lw::curindex, 1);
    EXPECT_EQ(lw::board[sq("d4")], lw::code("WP"));
    EXPECT_EQ(lw::board[sq("e4")], lw::MT);
}

// ---- many operations in a row

// A long walk through moves, rejected drops, steps, take-backs and line
// switches, chosen by a fixed-seed generator. After every operation the board
// must be the position recorded when the current node was first played (or
// the line's start position), the screen must show it, and the tree must hold
// together.
class Walk : public Stepping, public ::testing::WithParamInterface<uint32_t> {
protected:
    std::mt19937 rng{GetParam()};
    std::map<int, std::string> positionafter;  // slot -> board when its move was played
    std::string history;

    int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

    // A piece of the side to move and a destination: allowed or, when `legal`
    // is false, one that is not in its row.
    bool choosemove(bool legal, int& from, int& to) {
        std::vector<std::pair<int, int>> choices;
        for (int f = 11; f <= 88; ++f) {
            if (lw::test::frame(f) || lw::board[f] == lw::MT) continue;
            for (int t = 11; t <= 88; ++t) {
                if (lw::test::frame(t) || t == f) continue;
                bool listed = false;
                for (int slot = 1; slot <= lw::MOVESLOTS; ++slot) listed = listed || lw::movelist[f][slot] == t;
                const bool allowed = listed && lw::board[t].first() != lw::board[f].first();
                if (allowed == legal && (legal || lw::board[f].first() == (lw::whiteturn ? 'W' : 'B')))
                    choices.emplace_back(f, t);
            }
        }
        if (choices.empty()) return false;
        const auto& c = choices[static_cast<size_t>(pick(static_cast<int>(choices.size())))];
        from = c.first, to = c.second;
        return true;
    }

    void checkconsistent() {
        SCOPED_TRACE(history);
        lw::test::checktree("");
        if (HasFatalFailure()) return;
        if (lw::curindex == lw::ENDINDEX) {
            EXPECT_EQ(lw::test::cells(lw::board), lw::test::cells(lw::linestart[lw::linenum])) << "line start";
        } else {
            const auto it = positionafter.find(lw::curindex);
            if (it != positionafter.end()) {
                EXPECT_EQ(lw::test::cells(lw::board), it->second) << "at slot " << lw::curindex;
            }
        }
    }
};

TEST_P(Walk, StaysConsistent) {
    settle();
    for (int op = 0; op < 160 && !HasFailure(); ++op) {
        const int r = pick(100);
        int from = 0, to = 0;
        if (r < 50 && choosemove(true, from, to)) {
            const std::set<int> before = usedslots();
            const bool promotes = lw::board[from].second() == 'P' && (to / 10 == 8 || to / 10 == 1);
            const char keys[2] = {"rnbq"[pick(4)], 0};
            history += " " + std::to_string(from) + "-" + std::to_string(to);
            lw::test::play(s.tp, from, to, promotes ? keys : "");
            const std::set<int> after = usedslots();
            for (int slot : after)
                if (before.count(slot) == 0) positionafter[slot] = lw::test::cells(lw::board);
        } else if (r < 55 && choosemove(false, from, to)) {
            history += " x" + std::to_string(from) + "-" + std::to_string(to);
            const Snapshot before = snapshot();
            lw::test::play(s.tp, from, to);
            expectsame(before, snapshot());
        } else {
            const char* commands[] = {"B", "B", "B", "F", "F", "T", "L", "U", "D"};
            const char* c = commands[pick(9)];
            history += std::string(" ") + c;
            if (c[0] == 'U') {
                up();
            } else if (c[0] == 'D') {
                down();
            } else {
                step(c);
            }
        }
        checkconsistent();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Walk, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
