// The mouse driver, the keyboard buffer, line input and the clock waits.
#include <gtest/gtest.h>

#include <string>

#include "files/noteeditor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/text.h"
#include "shell/program.h"
#include "support.h"

using namespace lw;

namespace {

struct Mouse {
    int16_t buttons, x, y;
};

Mouse readmouse() {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    return Mouse{bx, cx, dx};
}

void call(int16_t function, int16_t cx = 0, int16_t dx = 0) {
    int16_t ax = function, bx = 0;
    mousedriver(ax, bx, cx, dx);
}

}  // namespace

TEST(Mouse, VisibilityCounterNeverRisesAboveShown) {
    TestPlatform tp;
    call(0);
    EXPECT_EQ(mousecounter(), -1);
    call(1);
    call(1);
    EXPECT_EQ(mousecounter(), 0);
    call(2);
    call(2);
    EXPECT_EQ(mousecounter(), -2);
    call(1);
    EXPECT_EQ(mousecounter(), -1);  // hidden until shown as often as hidden
    call(0);
    EXPECT_EQ(mousecounter(), -1);
}

// Events that came in one burst are read one state at a time: the pointer's
// arrival, the press where it arrived, the motion with the button held, the
// release; motion between two changes of the buttons is read as one.
TEST(Mouse, AQuickClickInOneBurstIsSeenOneStateAtATime) {
    TestPlatform tp;
    tp.move(100, 50).press().move(110, 55).move(120, 60).release();
    tp.service();  // the whole click arrives before the program looks
    const Mouse want[] = {{0, 100, 50}, {1, 100, 50}, {1, 120, 60}, {0, 120, 60}, {0, 120, 60}};
    for (const Mouse& w : want) {
        const Mouse m = readmouse();
        EXPECT_EQ(m.buttons, w.buttons);
        EXPECT_EQ(m.x, w.x);
        EXPECT_EQ(m.y, w.y);
    }
    // Function 5: where the left button was last pressed.
    int16_t ax = 5, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(dx, 50);
}

// While the program is in a wait and reads nothing (the three seconds of a
// flash, a pause, a message), the pointer is drawn where the hand puts it;
// the reads after the wait still take the events in one state at a time.
TEST(Mouse, ThePointerFollowsTheHandWhileTheProgramReadsNothing) {
    TestPlatform tp;
    call(0);
    call(1);
    tp.move(100, 50);
    tp.service();
    readmouse();  // after the reset: where the program put the pointer
    ASSERT_EQ(readmouse().x, 100);
    const uint32_t before = displaychanges();
    tp.move(200, 80).move(300, 120).press();
    tp.service();
    EXPECT_NE(displaychanges(), before);  // a frame is due
    static uint32_t shown[SCREENW * SCREENH];
    renderscreen(shown, true);
    // The pointer's outline at its tip, its white inside one pixel in and two down.
    EXPECT_EQ(shown[(120 + 2) * SCREENW + 301], 0xFFFFFFu);
    EXPECT_EQ(shown[(50 + 2) * SCREENW + 101], 0x000000u);
    const Mouse want[] = {{0, 300, 120}, {1, 300, 120}};
    for (const Mouse& w : want) {
        const Mouse got = readmouse();
        EXPECT_EQ(got.buttons, w.buttons);
        EXPECT_EQ(got.x, w.x);
        EXPECT_EQ(got.y, w.y);
    }
}

TEST(Mouse, ButtonsPositionSetAndReset) {
    TestPlatform tp;
    tp.move(700, 300).press(2);
    readmouse();  // the pointer's arrival, then the press
    const Mouse a = readmouse();
    EXPECT_EQ(a.buttons, 2);  // bit 1: right button
    EXPECT_EQ(a.x, 639);      // positions stay on the screen
    EXPECT_EQ(a.y, 199);
    call(4, 33, 44);
    const Mouse b = readmouse();
    EXPECT_EQ(b.x, 33);
    EXPECT_EQ(b.y, 44);
    call(0);  // reset forgets the last press
    int16_t ax = 5, bx = 0, cx = 9, dx = 9;
    mousedriver(ax, bx, cx, dx);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(dx, 0);
}

// Beyond the screen's edges the driver gives the nearest edge pixel and says
// the pointer is off the screen, as of the event the last read took in.
TEST(Mouse, OffTheScreenIsToldApartFromTheEdge) {
    struct Case {
        int x, y;
        bool off;
        int16_t cx, cy;
    };
    const Case cases[] = {{639, 199, false, 639, 199}, {640, 100, true, 639, 100}, {-1, 100, true, 0, 100},
                          {300, -5, true, 300, 0},     {300, 200, true, 300, 199}, {0, 0, false, 0, 0}};
    for (const Case& c : cases) {
        TestPlatform tp;
        tp.move(c.x, c.y).press().move(c.x, c.y);
        const Mouse m = readmouse();
        EXPECT_EQ(mouseoffscreen(), c.off) << c.x << "," << c.y;
        EXPECT_EQ(m.x, c.cx);
        EXPECT_EQ(m.y, c.cy);
    }
}

TEST(Keyboard, KeysWithoutWaitingAndExtendedKeys) {
    TestPlatform tp;
    EXPECT_TRUE(inkey().none());
    tp.key('a').extkey(72).key(4);
    const Key a = inkey(), up = inkey(), ctrld = inkey();
    EXPECT_EQ(a.len, 1);
    EXPECT_EQ(a.code(), 'a');
    EXPECT_TRUE(up.extended());
    EXPECT_EQ(up.ch[0], 0);
    EXPECT_EQ(up.code(), 72);
    EXPECT_EQ(ctrld.code(), 4);
    EXPECT_TRUE(inkey().none());
}

TEST(Keyboard, LineInputEchoesAndEditsWithBackspace) {
    TestPlatform tp;
    screenmode(GRAPHICSMODE);
    locate(6, 62);
    writetext("Line Number:? ");
    tp.type("12").key(8).type("5x").extkey(75).key(13);
    char text[32];
    EXPECT_EQ(readline(text, sizeof text), 3);
    EXPECT_STREQ(text, "15x");
    EXPECT_EQ(test::textat(6, 62, 18), "Line Number:? 15x ");
    EXPECT_FALSE(cursorshown());
}

TEST(Clock, WaitsRoundTheClockToWholeSeconds) {
    struct Case {
        double start, seconds, atleast, atmost;
    };
    const Case cases[] = {
        {100.0, 0, 0, 0.002},        // a wait of 0 returns at once
        {100.6, 2, 1.85, 1.95},      // both readings are rounded: from 101 to past 102.5
        {100.0, 3, 2.49, 3.0},
        {86399.0, 3, 2.4, 3.0},      // across midnight the wait still ends
        {86398.7, 5, 4.2, 5.0},
    };
    for (const Case& c : cases) {
        TestPlatform tp;
        tp.setclock(c.start);
        const double begin = tp.elapsed();
        waitseconds(static_cast<long>(c.seconds));
        const double took = tp.elapsed() - begin;
        EXPECT_GE(took, c.atleast) << c.start << " + " << c.seconds;
        EXPECT_LE(took, c.atmost) << c.start << " + " << c.seconds;
    }
}

TEST(Clock, MarkCursorKeepsOneSlot) {
    test::Session s(false);
    locate(4, 67);
    markcursor(0);
    locate(9, 9);
    markcursor(0);  // a second save overwrites the first
    locate(1, 1);
    markcursor(-1);
    EXPECT_EQ(cursorrow(), 9);
    EXPECT_EQ(cursorcol(), 9);
}

TEST(Text, NumericValueAndRounding) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"", 0}, {"abc", 0}, {"12", 12}, {" 1 2", 12}, {"-3.5", -3.5}, {"2.5e1", 25},
                          {"7x", 7}, {".5", 0.5}, {"+4", 4}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(numericvalue(c.text), c.value) << c.text;
    EXPECT_EQ(roundeven(2.5), 2);
    EXPECT_EQ(roundeven(3.5), 4);
    EXPECT_EQ(roundeven(-0.5), 0);
    EXPECT_EQ(roundeven(2.6), 3);
}
