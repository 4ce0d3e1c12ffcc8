// The drag-and-drop gesture on the board: what a press, a drag and a drop
// record, and what a refused drop leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive.h"
#include "flash.h"
#include "graphics/images.h"
#include "platform/errors.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::middleof;
using lw::test::play;
using lw::test::screenbits;

TEST(Gestures, PressAndReleaseOnOneSquareRecordsNothing) {
    test::Session s;
    const std::string before = screenbits();
    const Pixel e2 = middleof(25);
    s.tp.move(e2.x, e2.y).wait(0.01).press().wait(0.01).move(e2.x + 5, e2.y + 3).wait(0.01).release().wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(nodenum, 0);
    EXPECT_EQ(nodes[0].number, 0);
    EXPECT_EQ(whiteturn, -1);
    EXPECT_TRUE(screenbits() == before);
}

TEST(Gestures, DraggingE2ToE4RecordsTheMove) {
    test::Session s;
    test::runloop(s.tp, 1);  // the first generation, with its bell
    const int bells = s.tp.bells();
    play(s.tp, 25, 45);
    const NodeRecord& n = nodes[0];
    EXPECT_EQ(n.number, 1);
    EXPECT_EQ(n.line, 0);
    EXPECT_EQ(n.fromsquare, 25);
    EXPECT_EQ(n.tosquare, 45);
    EXPECT_EQ(n.material, MT);
    EXPECT_EQ(n.special, code("RM"));
    EXPECT_EQ(n.nextindex, ENDINDEX);
    EXPECT_EQ(n.previndex, -1);
    EXPECT_EQ(whiteturn, 0);
    EXPECT_EQ(board[45], code("WP"));
    EXPECT_EQ(board[25], MT);
    EXPECT_EQ(screenboard[45], code("WP"));
    EXPECT_EQ(movelist[75][1], 65);  // Black's moves are listed now
    EXPECT_EQ(s.tp.bells(), bells + 1);
    EXPECT_EQ(lw::test::textat(3, 62, 17), "Curr NodeNum:   1");
    // The second move links from the first.
    play(s.tp, 75, 55);
    EXPECT_EQ(nodes[0].nextindex, 1);
    EXPECT_EQ(nodes[1].previndex, 0);
    EXPECT_EQ(nodes[1].number, 2);
}

TEST(Gestures, RefusedDropsLeaveEverythingAndFlashTheDestinations) {
    struct Case {
        const char* what;
        int from, to;
        std::vector<int> marked;  // the squares that carry the marker during the flash
    };
    // The knight's d2 is listed but holds a pawn of its own colour: no marker there.
    const Case cases[] = {
        {"not a listed square", 25, 55, {35, 45}},
        {"onto a piece of the same colour", 12, 24, {31, 33}},
        {"a piece of the side not to move", 75, 55, {}},
        {"a king shaped like castling", 15, 17, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        test::runloop(s.tp, 1);  // the first generation
        const std::string before = screenbits();
        const std::string marked = test::withmarkers(before, c.marked);
        const NodeRecord root = nodes[0];
        test::FlashSeen seen;
        const Pixel a = middleof(c.from), b = middleof(c.to);
        s.tp.move(a.x, a.y).wait(0.01).press().wait(0.01).move(b.x, b.y).wait(0.01);
        s.tp.then([&] { test::clockintosecond(s.tp, test::FLASHPHASE); }).release();
        test::watchflash(s.tp, marked, before, seen);
        const double held = test::longestpass(s.tp);
        // After the flash: the screen and the tables as they were.
        EXPECT_TRUE(screenbits() == before);
        EXPECT_EQ(nodes[0].number, root.number);
        EXPECT_EQ(nodenum, 0);
        EXPECT_EQ(whiteturn, -1);
        for (int cell = 11; cell <= 88; ++cell) ASSERT_EQ(board[cell], screenboard[cell]) << cell;
        EXPECT_EQ(board[c.from].first(), c.from == 75 ? 'B' : 'W');
        // From the release the screen showed the markers on the listed
        // squares and nothing else, for the three seconds of the flash.
        EXPECT_EQ(seen.others, 0);
        EXPECT_GE(held, test::FLASHSHORTEST);
        EXPECT_LE(held, test::FLASHLONGEST);
        if (!c.marked.empty()) {
            EXPECT_GE(seen.lasted(), test::FLASHSHORTEST);
            EXPECT_LE(seen.lasted(), test::FLASHLONGEST);
        }
    }
}

// The next drag may come in whole while the program is still busy after a
// drop (the journal's sync, a slow machine): the reset of move generation,
// due before the next poll, must neither take in its press nor send the
// pointer back, and the drag is seen from its start.
TEST(Gestures, ADragThatCameInWhileTheMoveBeforeWasTakenIsSeenWhole) {
    test::Session s;
    test::runloop(s.tp, 1);
    const Pixel e2 = middleof(25), e4 = middleof(45), e7 = middleof(75), e5 = middleof(55);
    s.tp.move(e2.x, e2.y).wait(0.01).press().wait(0.01).move(e4.x, e4.y).wait(0.01).release();
    while (nodenum == 0) {
        genmoves();
        inputpoll();
    }
    // All of the next drag at once, before the pass that generates Black's moves.
    s.tp.move(e7.x, e7.y).press().move(e7.x, (e7.y + e5.y) / 2).move(e5.x, e5.y).release().wait(0.05);
    test::runloop(s.tp);
    EXPECT_EQ(nodenum, 2);
    EXPECT_EQ(board[55], code("BP"));
    EXPECT_EQ(board[75], MT);
    for (int cell = 11; cell <= 88; ++cell) ASSERT_EQ(board[cell], screenboard[cell]) << cell;
    EXPECT_TRUE(test::boardbits() == test::redrawnboard());
    EXPECT_EQ(s.tp.warps(), 0);  // the host's pointer stayed where the hand put it
}

TEST(Gestures, DraggingAcrossAnOccupiedSquareRestoresItsPicture) {
    test::Session s;
    const std::string before = screenbits();
    const Pixel b1 = middleof(12), b2 = middleof(22), d2 = middleof(24), b1back = middleof(12);
    // The knight is dragged over b2 and d2 (own pawns) and back home.
    s.tp.move(b1.x, b1.y).wait(0.01).press().wait(0.01).move(b2.x, b2.y).wait(0.01).move(d2.x, d2.y).wait(0.01);
    s.tp.then([&] {
        EXPECT_EQ(screenboard[22], code("WP"));  // left behind: the pawn again
        EXPECT_EQ(screenboard[24], code("WN"));
    });
    s.tp.move(b1back.x, b1back.y).wait(0.01).release().wait(4);
    test::runloop(s.tp);
    EXPECT_TRUE(screenbits() == before);
    EXPECT_EQ(nodenum, 0);
}

TEST(Gestures, APieceDroppedOnAPieceOfTheSameKindComesBack) {
    test::Session s;
    test::runloop(s.tp, 1);
    const std::string before = screenbits();
    play(s.tp, 23, 24);  // pawn onto pawn
    test::runloop(s.tp, 1);
    s.tp.wait(4);
    test::runloop(s.tp);
    EXPECT_TRUE(screenbits() == before);
    EXPECT_EQ(screenboard[23], code("WP"));
    EXPECT_EQ(nodenum, 0);
}

TEST(Gestures, TheLineAndNodeNumbersAreRewrittenAfterEveryBoardPoll) {
    test::Session s;
    locate(3, 62);
    writetext("xxxxxxxxxxxxxxxxxx");
    test::runloop(s.tp, 1);
    EXPECT_EQ(lw::test::textat(3, 62, 13), "Curr NodeNum:");
    EXPECT_EQ(lw::test::textat(3, 75, 5), "xx 0 ");  // what stands between is not blanked
}

TEST(Gestures, AFullStoreRefusesTheMoveAndLosesNoNode) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    // Every other slot below 1000 is taken by a line of its own.
    for (int i = 2; i < ENDINDEX; ++i) {
        nodes[i].line = 7;
        nodes[i].number = static_cast<int16_t>(i);
    }
    const std::string tree(reinterpret_cast<const char*>(nodes), sizeof nodes);
    const std::string before = screenbits();
    std::string notice;
    const Pixel a = middleof(17), b = middleof(36);
    s.tp.move(a.x, a.y).wait(0.01).press().wait(0.01).move(b.x, b.y).wait(0.01).release();
    s.tp.wait(1).then([&] { notice = lw::test::textat(6, 62, 16) + "|" + lw::test::textat(7, 62, 17); }).wait(3);
    test::runloop(s.tp);
    EXPECT_EQ(notice, "Move store full:|move not recorded");
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(nodes), sizeof nodes) == tree);
    EXPECT_TRUE(screenbits() == before);
    EXPECT_EQ(nodenum, 2);
    EXPECT_EQ(board[17], code("WN"));
    EXPECT_EQ(whiteturn, -1);
}

namespace {

// A pointer trace: "e2" moves to the middle of a square, "@x,y" to a pixel
// (off the screen when outside 640x200), "down"/"up" the left button,
// "rdown"/"rup" the right one, "type:abc" types keys and "ctrl-q" and "enter"
// those two keys; "|" ends a poll: what stands between two bars arrives
// together, in one read of the mouse.
void trace(TestPlatform& tp, const std::string& steps) {
    size_t at = 0;
    tp.wait(0.01);
    while (at < steps.size()) {
        size_t end = steps.find(' ', at);
        if (end == std::string::npos) end = steps.size();
        const std::string t = steps.substr(at, end - at);
        at = end + 1;
        if (t.empty()) continue;
        if (t == "|") {
            tp.wait(0.01);
        } else if (t == "down") {
            tp.press(1);
        } else if (t == "up") {
            tp.release(1);
        } else if (t == "rdown") {
            tp.press(2);
        } else if (t == "rup") {
            tp.release(2);
        } else if (t.rfind("type:", 0) == 0) {
            tp.type(t.c_str() + 5);
        } else if (t == "ctrl-q") {
            tp.key(17);
        } else if (t == "enter") {
            tp.key(13);
        } else if (t[0] == '@') {
            const size_t comma = t.find(',');
            tp.move(std::stoi(t.substr(1, comma - 1)), std::stoi(t.substr(comma + 1)));
        } else {
            const Pixel p = middleof((t[1] - '0') * 10 + (t[0] - 'a' + 1));
            tp.move(p.x, p.y);
        }
    }
    tp.wait(0.01);
}

struct Outcome {
    std::string screen;
    Code position[100];
    std::string tree;  // every node slot
    int16_t number, index, line, turn;
};

Outcome outcome() {
    Outcome o{screenbits(), {}, std::string(reinterpret_cast<const char*>(nodes), sizeof nodes), nodenum, curindex,
              linenum, whiteturn};
    for (int i = 0; i < 100; ++i) o.position[i] = board[i];
    return o;
}

// What the program shows and holds after `moves` (pairs of squares) played
// with ordinary, slow drags.
Outcome reference(std::initializer_list<int> moves) {
    test::Session s;
    test::runloop(s.tp, 1);
    for (auto m = moves.begin(); m != moves.end(); m += 2) play(s.tp, m[0], m[1]);
    return outcome();
}

void expectsame(const Outcome& want, bool wholetree = true) {
    const Outcome got = outcome();
    EXPECT_TRUE(got.screen == want.screen) << "the screen differs";
    for (int cell = 11; cell <= 88; ++cell) {
        ASSERT_EQ(board[cell], want.position[cell]) << "board, cell " << cell;
        ASSERT_EQ(screenboard[cell], board[cell]) << "screenboard, cell " << cell;
    }
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.turn, want.turn);
    if (wholetree) {
        EXPECT_TRUE(got.tree == want.tree) << "the node store differs";
    }
}

}  // namespace

// Each trace ends with the button up; then the pointer rests, and after it an
// ordinary drag e2-e4 must record e2-e4 (when the trace has not already).
TEST(Gestures, PointerTracesEndWithTheScreenShowingThePosition) {
    struct Case {
        const char* what;
        const char* steps;
        bool recorded;  // the trace itself plays e2-e4
    };
    const Case cases[] = {
        {"released over the side panel", "e2 | down | e3 | @560,100 | up | @560,100", false},
        {"released over the side panel in the read that got there", "e2 | down | e3 | @560,100 up |", false},
        {"released outside the window, right of it", "e2 | down | e3 | @700,100 | up | e2", false},
        {"released outside the window, left of it", "e2 | down | e3 | @-30,150 | up | e2", false},
        {"released below the window", "e2 | down | e3 | @270,260 up | e2", false},
        {"released on the frame column x = 480", "e2 | down | e3 | @480,180 | up | @480,180", false},
        {"a flick: the new square and the release in one read", "e2 | down | e3 | e4 up | e4", true},
        {"a flick straight from the start square", "e2 | down | e4 up | e4", true},
        {"moved on at once after the release", "e2 | down | e3 | e4 up e5 | e6", true},
        {"pressed on the frame column, dragged onto e1", "@480,10 | down | e1 | e1 | up | e1", false},
        {"pressed on an empty square, dragged onto a piece", "e4 | down | e3 | e2 | up | e2", false},
        // The right button opens the note editor: a study name, then Ctrl-Q closes it.
        {"the right button during the drag", "e2 | down | e3 | rdown | type:n enter | ctrl-q | rup | e4 | up | e4",
         false},
    };
    const Outcome start = reference({}), e2e4 = reference({25, 45});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        try {
            test::runloop(s.tp, 1);
            double released = 0;
            trace(s.tp, c.steps);
            s.tp.then([&] { released = s.tp.elapsed(); }).wait(0.2);
            test::runloop(s.tp);
            // The loop went on at once: nothing was refused, so nothing flashed.
            EXPECT_LT(s.tp.elapsed() - released, 1.0);
            expectsame(c.recorded ? e2e4 : start);
            if (!c.recorded) {
                // The board is whole: the next ordinary drag is taken as it should be.
                play(s.tp, 25, 45);
                expectsame(e2e4);
            }
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "the program was still waiting when the script had long ended";
        } catch (const ProgramEnd& e) {
            ADD_FAILURE() << "the program ended with status " << e.status;
        }
    }
}

TEST(Gestures, RestingOnTheStartSquareAfterAReleaseOffTheBoardDoesNothing) {
    test::Session s;
    test::runloop(s.tp, 1);
    const Outcome start = outcome();
    trace(s.tp, "e2 | down | e3 | @560,100 | up | e2 | e2");
    std::string during;
    s.tp.wait(1).then([&] { during = screenbits(); }).wait(3);
    test::runloop(s.tp);
    EXPECT_TRUE(during == start.screen) << "markers flashed on the board";
    expectsame(start);
}

TEST(Gestures, APieceCarriedOverThePanelAndBackIsStillHeld) {
    const Outcome e2e4 = reference({25, 45});
    test::Session s;
    test::runloop(s.tp, 1);
    std::string carried;
    // Over the letter S of the panel with the button down, long enough for a
    // held click to repeat: no click, no save prompt.
    trace(s.tp, "e2 | down | e3 | @560,100 | @620,100 |");
    s.tp.wait(0.7).move(621, 100).wait(0.1).then([&] { carried = lw::test::textat(13, 62, 17) + "|" + lw::test::textat(14, 62, 1); });
    trace(s.tp, "e4 | up | e4");
    try {
        test::runloop(s.tp);
    } catch (const ScriptEnded&) {
        ADD_FAILURE() << "a prompt was still waiting when the script had long ended";
    }
    EXPECT_EQ(carried, "Save Game:      S| ");
    expectsame(e2e4);
}

TEST(Gestures, AFullStoreStillStepsIntoTheLinesOwnNextMove) {
    const Outcome e4e5 = reference({25, 45, 75, 55});
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    test::command(s.tp, 'B');
    ASSERT_EQ(curindex, 0);
    for (int i = 2; i < ENDINDEX; ++i) {
        nodes[i].line = 7;
        nodes[i].number = static_cast<int16_t>(i);
    }
    const std::string tree(reinterpret_cast<const char*>(nodes), sizeof nodes);
    std::string notice;
    const Pixel a = middleof(75), b = middleof(55);
    s.tp.move(a.x, a.y).wait(0.01).press().wait(0.01).move(b.x, b.y).wait(0.01).release();
    s.tp.wait(1).then([&] { notice = lw::test::textat(6, 62, 16); }).wait(3);
    test::runloop(s.tp);
    EXPECT_NE(notice, "Move store full:");
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(nodes), sizeof nodes) == tree);
    EXPECT_EQ(curindex, 1);
    EXPECT_EQ(whiteturn, -1);
    expectsame(e4e5, false);  // the store was filled by hand: compared above
}
