// Lines: creating and switching, the branch records, and moves and take-backs
// across lines, driven through the real gestures and commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::nline;
using lw::test::arrow;
using lw::test::command;
using lw::test::play;
using lw::test::textat;

namespace {

constexpr int UP = 72, DOWN = 80;

std::string cells(int line) {
    const Code a = linestart[line][89], b = linestart[line][90];
    return std::string{a.c[0], a.c[1], '|', b.c[0], b.c[1]};
}

// Twelve half-moves of an ordinary opening.
const int opening[12][2] = {{25, 45}, {75, 55}, {17, 36}, {82, 63}, {16, 52}, {71, 61},
                            {52, 41}, {87, 66}, {15, 17}, {86, 75}, {16, 15}, {72, 52}};

void playopening(TestPlatform& tp, int halfmoves) {
    for (int i = 0; i < halfmoves; ++i) play(tp, opening[i][0], opening[i][1]);
}

}  // namespace

TEST(Lines, UpAtTheStartCreatesLineOneFromTheInitialPosition) {
    test::Session s;
    arrow(s.tp, UP);
    EXPECT_EQ(linenum, 1);
    EXPECT_EQ(highline, 1);
    EXPECT_EQ(linebranch[1].inuse, -1);
    EXPECT_EQ(linebranch[1].branchnode, 0);
    EXPECT_EQ(linebranch[1].parentline, 0);
    EXPECT_EQ(cells(1), " 0|  ");
    EXPECT_EQ(whiteturn, -1);
    EXPECT_EQ(curindex, ENDINDEX);
    for (int c = 11; c <= 88; ++c) EXPECT_EQ(linestart[1][c], linestart[0][c]);
    // The first move of such a line is stored where stepping forward finds it.
    play(s.tp, 24, 44);
    EXPECT_LT(curindex, ENDINDEX);
    EXPECT_NE(curindex, 0);  // slot 0 still holds line 0's root
    EXPECT_EQ(nodes[curindex].previndex, -1);
    EXPECT_EQ(nodes[curindex].number, 1);
    EXPECT_EQ(searchnode(-1, 1), curindex);
    EXPECT_EQ(searchnode(-1, 0), NODESLOTS);
}

TEST(Lines, BranchNumbersSideToMoveAndSwitching) {
    test::Session s;
    playopening(s.tp, 12);
    arrow(s.tp, UP);
    EXPECT_EQ(cells(1), " 1|2 ");
    EXPECT_EQ(decodebranch(1), 12);
    EXPECT_EQ(linebranch[1].branchnode, 12);
    arrow(s.tp, DOWN);
    EXPECT_EQ(nodenum, 0);
    EXPECT_EQ(whiteturn, -1);
    EXPECT_EQ(board[25], code("WP"));
    arrow(s.tp, UP);
    EXPECT_EQ(nodenum, 12);
    EXPECT_EQ(whiteturn, -1);
    EXPECT_EQ(board[45], code("WP"));
    EXPECT_EQ(textat(3, 62, 18), "Curr NodeNum:   12");  // the digits in columns 78 and 79
}

TEST(Lines, AnOddBranchLeavesBlackToMoveAlsoAfterSwitchingBack) {
    test::Session s;
    playopening(s.tp, 7);
    arrow(s.tp, UP);
    EXPECT_EQ(whiteturn, 0);
    arrow(s.tp, DOWN);
    EXPECT_EQ(whiteturn, -1);
    arrow(s.tp, UP);
    EXPECT_EQ(whiteturn, 0);
    EXPECT_EQ(nodenum, 7);
}

TEST(Lines, LineByNumber) {
    test::Session s;
    arrow(s.tp, UP);
    arrow(s.tp, UP);
    ASSERT_EQ(highline, 2);
    std::string shown;
    s.tp.move(560, 190).wait(0.01).key('N').type("5").key(13).wait(2).then([&] { shown = textat(6, 62, 17); });
    test::runloop(s.tp);
    EXPECT_EQ(shown, "High line is  2  ");
    EXPECT_EQ(highline, 2);
    nline(s.tp, "3");
    EXPECT_EQ(highline, 3);
    EXPECT_EQ(linenum, 3);
    nline(s.tp, "abc");
    EXPECT_EQ(linenum, 0);
    nline(s.tp, "2.5");  // rounds to the even neighbour
    EXPECT_EQ(linenum, 2);
    nline(s.tp, "-1");
    EXPECT_EQ(linenum, 2);
    nline(s.tp, "100");
    EXPECT_EQ(linenum, 2);
}

TEST(Lines, UpOnLine99GoesNoFurther) {
    test::Session s;
    for (int i = 0; i < 99; ++i) nextline();
    ASSERT_EQ(linenum, 99);
    ASSERT_EQ(highline, 99);
    nextline();
    EXPECT_EQ(linenum, 99);
    EXPECT_EQ(highline, 99);
    nline(s.tp, "99.6");  // would round to 100
    EXPECT_EQ(linenum, 99);
    EXPECT_EQ(highline, 99);
}

TEST(Lines, ALineCreatedRightAfterASwitchBranchesWhereThatLineStarts) {
    test::Session s;
    playopening(s.tp, 3);
    arrow(s.tp, UP);  // line 1 after node 3
    play(s.tp, 82, 63);
    play(s.tp, 16, 52);
    arrow(s.tp, DOWN);
    arrow(s.tp, UP);  // back at line 1's start
    ASSERT_EQ(curindex, ENDINDEX);
    nline(s.tp, "2");  // a new line at once
    EXPECT_EQ(linebranch[2].branchnode, 3);
    EXPECT_EQ(linebranch[2].parentline, 0);
    EXPECT_EQ(decodebranch(2), 3);
    EXPECT_EQ(whiteturn, 0);
    play(s.tp, 72, 62);
    EXPECT_EQ(nodes[curindex].previndex, searchnode(3, 0));
    EXPECT_EQ(nodes[curindex].number, 4);
}

TEST(Lines, DropsWhereTheLineGoesOnFollowOrBranch) {
    test::Session s;
    playopening(s.tp, 2);  // line 0: e2-e4 (slot 0), e7-e5 (slot 1)
    nline(s.tp, "0");      // back to the start of line 0
    play(s.tp, 25, 45);    // the same first move: step into it
    EXPECT_EQ(curindex, 0);
    EXPECT_EQ(highline, 0);
    EXPECT_EQ(whiteturn, 0);
    play(s.tp, 74, 54);  // another reply: a new line from node 1
    EXPECT_EQ(linenum, 1);
    EXPECT_EQ(highline, 1);
    EXPECT_EQ(nodes[curindex].previndex, 0);
    EXPECT_EQ(nodes[0].nextindex, 1);  // line 0 still goes on with e7-e5
    EXPECT_EQ(linebranch[1].branchnode, 1);
    nline(s.tp, "0");
    play(s.tp, 24, 44);  // another first move: a new line from the initial position
    EXPECT_EQ(linenum, 2);
    EXPECT_EQ(linebranch[2].branchnode, 0);
    EXPECT_EQ(nodes[curindex].previndex, -1);
    EXPECT_EQ(searchnode(-1, 0), 0);
    EXPECT_EQ(searchnode(-1, 2), curindex);

    // Take-back of a line's first move keeps everything else.
    const int d4 = curindex;
    command(s.tp, 'T');
    EXPECT_EQ(nodes[d4].line, -1);
    EXPECT_EQ(linenum, 2);
    EXPECT_EQ(curindex, ENDINDEX);
    EXPECT_EQ(highline, 2);
    EXPECT_EQ(nodes[0].line, 0);
    EXPECT_EQ(nodes[1].line, 0);
    EXPECT_EQ(linebranch[1].inuse, -1);
    // Taking back e7-e5 keeps the line that branches at e2-e4.
    nline(s.tp, "0");
    command(s.tp, 'F');
    command(s.tp, 'F');
    ASSERT_EQ(curindex, 1);
    command(s.tp, 'T');
    EXPECT_EQ(curindex, 0);
    EXPECT_EQ(nodes[1].line, -1);
    EXPECT_EQ(linebranch[1].inuse, -1);
    EXPECT_NE(searchnode(-1, 1), NODESLOTS);
    EXPECT_EQ(highline, 2);
}

TEST(Lines, TakeBackRemovesTheLinesOfRemovedNodesOnly) {
    test::Session s;
    playopening(s.tp, 4);
    arrow(s.tp, UP);  // line 1 at node 4
    play(s.tp, 16, 52);
    arrow(s.tp, UP);  // line 2 at node 5 of line 1
    play(s.tp, 71, 61);
    nline(s.tp, "0");
    command(s.tp, 'L');  // end of line 0 (node 4)
    nline(s.tp, "3");
    ASSERT_EQ(highline, 3);  // line 3 at node 4 of line 0, empty
    ASSERT_EQ(linebranch[3].branchnode, 4);
    nline(s.tp, "0");
    command(s.tp, 'L');
    command(s.tp, 'B');  // node 3
    command(s.tp, 'B');  // node 2
    command(s.tp, 'F');  // node 3
    command(s.tp, 'T');  // removes node 3 and node 4: lines 1, 2 and 3 branch from node 4
    EXPECT_EQ(nodenum, 2);
    EXPECT_EQ(linebranch[1].inuse, 0);
    EXPECT_EQ(linebranch[2].inuse, 0);
    EXPECT_EQ(linebranch[3].inuse, 0);
    EXPECT_EQ(highline, 0);
    for (int i = 0; i < NODESLOTS; ++i) EXPECT_TRUE(nodes[i].line == -1 || nodes[i].line == 0) << i;
}

TEST(Lines, StepBackOverTheFirstMoveOfALineContinuesInItsParent) {
    test::Session s;
    playopening(s.tp, 12);
    arrow(s.tp, UP);
    play(s.tp, 24, 34);
    command(s.tp, 'B');
    EXPECT_EQ(linenum, 0);
    EXPECT_EQ(curindex, searchnode(12, 0));
    command(s.tp, 'F');  // there is nothing after node 12 in line 0
    EXPECT_EQ(nodenum, 12);
    EXPECT_EQ(board[24], code("WP"));
    // "B" and "T" at the start of a line never touch slot 1000.
    arrow(s.tp, UP);
    const NodeRecord slot1000 = nodes[ENDINDEX];
    command(s.tp, 'T');
    EXPECT_EQ(curindex, ENDINDEX);
    command(s.tp, 'B');
    EXPECT_EQ(linenum, 0);
    EXPECT_EQ(curindex, searchnode(12, 0));
    EXPECT_EQ(0, std::memcmp(&slot1000, &nodes[ENDINDEX], sizeof slot1000));
}

TEST(Commands, ClickZonesOfTheSidePanel) {
    struct Case {
        int x, y;
        char key;  // 0 none; 'u' and 'd' for the arrows
    };
    const Case cases[] = {
        {611, 26, 'N'}, {610, 26, 0}, {611, 25, 0}, {611, 42, 'N'}, {639, 43, 0}, {611, 44, '?'}, {620, 58, '?'},
        {620, 59, 0},   {620, 60, 0}, {620, 61, 'u'}, {620, 73, 'u'}, {620, 74, 0}, {620, 75, 'd'}, {620, 89, 'd'},
        {620, 90, 0},   {620, 92, 0}, {620, 93, 'S'}, {620, 104, 'S'}, {620, 105, 0}, {620, 107, 0}, {620, 108, 'G'},
        {620, 123, 'G'}, {620, 124, 0}, {620, 125, 'D'}, {620, 138, 'D'}, {620, 139, 0}, {620, 140, 'I'},
        {620, 149, 'I'}, {620, 150, 0}, {620, 151, 'X'}, {620, 168, 'X'}, {620, 169, 0}, {620, 199, 0},
    };
    for (const Case& c : cases) {
        const Key k = clickkey(c.x, c.y);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        if (c.key == 0) {
            EXPECT_TRUE(k.none());
        } else if (c.key == 'u' || c.key == 'd') {
            EXPECT_TRUE(k.extended());
            EXPECT_EQ(k.code(), c.key == 'u' ? 72 : 80);
        } else {
            EXPECT_EQ(k.len, 1);
            EXPECT_EQ(k.code(), c.key);
        }
    }
}

TEST(Commands, KeysInEitherCaseAndOnlyOverTheSidePanel) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    s.tp.key('t');  // typed with the pointer over the board: it waits
    test::runloop(s.tp, 20);
    EXPECT_EQ(nodenum, 2);
    s.tp.move(560, 100).wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(nodenum, 1);  // "t" took the move back as "T" does
    EXPECT_EQ(nodes[1].line, -1);
    // A click on a command letter runs it once; held down, it repeats as a
    // held key does: at the press, then after half a second ten times a second.
    for (int i = 0; i < 6; ++i) arrow(s.tp, UP);
    ASSERT_EQ(linenum, 6);
    s.tp.move(620, 80).wait(0.01).press().wait(0.2).release().wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(linenum, 5);
    s.tp.move(620, 80).wait(0.01).press().wait(0.75).release().wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(linenum, 1);  // at the press, and at 0.5, 0.6 and 0.7 seconds
}

TEST(Lines, RemovedLinesArePassedOver) {
    test::Session s;
    playopening(s.tp, 4);
    nline(s.tp, "1");  // line 1 after node 4
    nline(s.tp, "0");
    command(s.tp, 'F');
    command(s.tp, 'F');
    nline(s.tp, "2");  // line 2 after node 2
    nline(s.tp, "0");
    command(s.tp, 'L');
    command(s.tp, 'B');
    command(s.tp, 'T');  // nodes 3 and 4 go, and line 1 with them
    ASSERT_EQ(linebranch[1].inuse, 0);
    ASSERT_EQ(highline, 2);
    arrow(s.tp, UP);
    EXPECT_EQ(linenum, 2);
    EXPECT_EQ(nodenum, 2);
    arrow(s.tp, DOWN);
    EXPECT_EQ(linenum, 0);
    std::string shown;
    s.tp.move(560, 190).wait(0.01).key('N').type("1").key(13).wait(2).then([&] { shown = textat(6, 62, 10); });
    test::runloop(s.tp);
    EXPECT_EQ(shown, "No line 1 ");
    EXPECT_EQ(linenum, 0);
}

// What closing the window must not lose: moves, take-backs and new lines since
// the last save or load.
TEST(Lines, UnsavedFollowsChangesSavesAndLoads) {
    test::Session s;
    auto save = [&](const char* name) {
        s.tp.move(560, 190).wait(0.01).key('S').type(name).key(13).wait(0.5);
        test::runloop(s.tp);
    };
    EXPECT_EQ(unsaved, 0);
    EXPECT_FALSE(closeguarded());
    play(s.tp, 25, 45);
    EXPECT_EQ(unsaved, -1);
    EXPECT_TRUE(closeguarded());
    save("one");
    EXPECT_EQ(unsaved, 0);
    command(s.tp, 'B');
    command(s.tp, 'F');
    EXPECT_EQ(unsaved, 0) << "stepping changes nothing to save";
    arrow(s.tp, UP);
    EXPECT_EQ(unsaved, -1) << "a new line";
    save("two");
    play(s.tp, 75, 55);
    save("two");
    command(s.tp, 'T');
    EXPECT_EQ(unsaved, -1) << "a take-back";
    s.tp.move(560, 190).wait(0.01).key('G').type("one").key(13).wait(0.5);
    test::runloop(s.tp);
    EXPECT_EQ(unsaved, 0) << "a load";
    EXPECT_FALSE(closeguarded());
}
