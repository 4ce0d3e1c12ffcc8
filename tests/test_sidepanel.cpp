// The side panel in both modes, the line overview and the redraw command.
#include <gtest/gtest.h>

#include <string>

#include "drive.h"
#include "platform/display.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lineinfo.h"
#include "tree/lines.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::screenbits;
using lw::test::textat;

TEST(SidePanel, CommandListRowsAndColumns) {
    test::Session s;
    struct Row {
        int row;
        const char* label;
        char key;
    };
    const Row rows[] = {{5, "New Line num: ", 'N'}, {7, "Help:", '?'},       {9, "Incrmnt Linenum:", 24},
                        {11, "Dcrmnt Linenum:", 25}, {13, "Save Game:", 'S'}, {15, "Load game file:", 'G'},
                        {17, "Move Tree:", 'D'},    {19, "Line Info:", 'I'}, {21, "Exit Program:", 'X'}};
    for (const Row& r : rows) {
        EXPECT_EQ(textat(r.row, 62, static_cast<int>(std::string(r.label).size())), r.label);
        EXPECT_EQ(screenchar(r.row, 78), r.key) << r.row;
    }
    EXPECT_EQ(textat(1, 62, 17), "Curr Linenum:   0");
    EXPECT_EQ(textat(22, 62, 16), "KEYBRD FLOW CTRL");
    EXPECT_EQ(textat(23, 62, 19), "   F    B    T     ");
    EXPECT_EQ(textat(24, 62, 19), "     L    R        ");
}

TEST(SidePanel, DebugModeShowsTheCurrentNodeAndLongNumbersStayInTheirRow) {
    test::Session s(true, "1");
    lw::test::play(s.tp, 25, 45);
    lw::test::play(s.tp, 75, 55);
    blanksidepanel(24);
    drawsidepanel();
    EXPECT_EQ(textat(5, 62, 17), "From Square:  75 ");
    EXPECT_EQ(textat(9, 62, 15), "To Square: 55  ");
    EXPECT_EQ(textat(11, 78, 2), "MT");
    EXPECT_EQ(textat(13, 78, 2), "RM");
    EXPECT_EQ(textat(15, 62, 18), "Next Index:  1000 ");
    EXPECT_EQ(textat(17, 77, 4), "  0 ");
    EXPECT_EQ(textat(19, 62, 19), "curindex%:       1 ");
    // After a line switch the current index is 1000: it ends in column 80.
    nextline();
    blanksidepanel(24);
    drawsidepanel();
    EXPECT_EQ(textat(19, 76, 5), " 1000");
    EXPECT_EQ(textat(20, 62, 19), std::string(19, ' '));
    // Three digits at column 77 end in column 80 too.
    debugmode = 0;
    nodenum = 123;
    drawsidepanel();
    EXPECT_EQ(textat(3, 77, 4), " 123");
    EXPECT_EQ(textat(4, 62, 19), std::string(19, ' '));
}

TEST(LineInfo, OneRowPerLineAKeyEachAndTheClosingPrompt) {
    test::Session s;
    nextline();
    nextline();
    nextline();
    linebranch[2].inuse = 0;  // removed by a take-back: passed over, line 3 is still listed
    std::string heading, row4, row5, row6, row7, closing;
    s.tp.wait(0.01).then([&] {
        heading = textat(3, 62, 15);
        row4 = textat(4, 62, 17);
    });
    s.tp.key(' ').wait(0.01).then([&] { row5 = textat(5, 62, 17); }).key(' ').wait(0.01);
    s.tp.then([&] { row6 = textat(6, 62, 17); }).key(' ').wait(0.01);
    s.tp.then([&] {
        row7 = textat(7, 62, 5);
        closing = textat(23, 62, 16) + "|" + textat(24, 62, 16);
    });
    s.tp.key(' ');
    lineinfo();
    EXPECT_EQ(heading, "      line node");
    EXPECT_EQ(row4, " 0   -1   -1     ");
    EXPECT_EQ(row5, " 1    0    0     ");
    EXPECT_EQ(row6, " 3    0    0     ");
    EXPECT_EQ(row7, "     ");
    EXPECT_EQ(closing, "Press Any Key To|Exit This Screen");
    EXPECT_EQ(textat(5, 62, 13), "New Line num:");  // the panel is back
}

TEST(LineInfo, PastTwentyLinesOnlyThePanelScrollsAndQQuits) {
    test::Session s;
    for (int i = 0; i < 30; ++i) nextline();
    drawsidepanel();
    const std::string board = test::boardbits();
    std::string boardatquit, top, row22, row23;
    for (int i = 0; i < 21; ++i) s.tp.key('x').wait(0.01);
    s.tp.then([&] {
        boardatquit = test::boardbits();
        top = textat(1, 62, 15);
        row22 = textat(22, 62, 17);
        row23 = textat(23, 62, 17);
    });
    s.tp.key('q').wait(0.01).key(' ');
    lineinfo();
    // 22 rows written from row 4 (lines 0 to 21): the row ends of lines 20 and
    // 21 on row 24 scrolled the panel up by two rows; the board stayed.
    EXPECT_EQ(boardatquit, board);
    EXPECT_EQ(top, "      line node");
    EXPECT_EQ(row22, " 20    0    0    ");
    EXPECT_EQ(row23, " 21    0    0    ");
    EXPECT_EQ(test::boardbits(), board);
    EXPECT_EQ(textat(5, 62, 13), "New Line num:");
}

TEST(LineInfo, QStopsTheListingAtOnce) {
    test::Session s;
    nextline();
    nextline();
    std::string row5;
    s.tp.key('Q').wait(0.01).then([&] { row5 = textat(5, 62, 4) + textat(23, 62, 5); }).key('z');
    lineinfo();
    EXPECT_EQ(row5, "    Press");
}

namespace {

// The board's part of the screen (x 0..479 of every pixel row).
std::string boardpart() {
    const std::string all = screenbits();
    std::string b;
    for (int y = 0; y < SCREENH; ++y) b += all.substr(static_cast<size_t>(y * 80), 60);
    return b;
}

}  // namespace

// Typed text stops at the end of its field and Backspace goes on working.
TEST(SidePanel, TypedTextStaysInItsField) {
    struct Case {
        const char* what;
        char key;
        int row, col;       // where the answer is echoed
        const char* typed;  // more than the field holds
        const char* answer; // typed after as many Backspaces as characters typed
    };
    const Case cases[] = {
        {"save name", 'S', 14, 64, "abcdefghijklmnopqrstuvwxyz0123", "ok"},
        {"load name", 'G', 16, 65, "abcdefghijklmnopqrstuvwxyz0123", "ok"},
        {"line number", 'N', 6, 76, "123456789012", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        test::play(s.tp, 25, 45);
        if (c.key == 'G') {
            s.tp.move(560, 190).wait(0.01).key('S').type("ok").key(13).wait(0.5);
            test::runloop(s.tp);
        }
        const std::string board = boardpart();
        const int width = TEXTCOLS + 1 - c.col;
        std::string echoed, boardduring;
        s.tp.move(560, 190).wait(0.01).key(c.key).type(c.typed).wait(0.5).then([&] {
            echoed = textat(c.row, c.col, width);
            boardduring = boardpart();
        });
        for (const char* p = c.typed; *p != 0; ++p) s.tp.key(8);
        s.tp.type(c.answer).key(13).wait(2);
        try {
            test::runloop(s.tp);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "the prompt was still waiting for its answer";
        }
        EXPECT_EQ(echoed, std::string(c.typed, static_cast<size_t>(width)));
        EXPECT_TRUE(boardduring == board) << "the typed text ran out of the side panel";
        // The short answer was taken.
        if (c.key == 'N') {
            EXPECT_EQ(linenum, 1);
        } else {
            EXPECT_NE(std::string(gamename).find("ok"), std::string::npos) << gamename;
            EXPECT_EQ(nodes[0].tosquare, 45);
        }
    }
}

// A shorter number written where a longer one stood leaves no digit behind.
TEST(SidePanel, NumbersLeaveNoDigitsInColumn80) {
    test::Session s;
    nodenum = 123;
    linenum = 99;
    writelinenode();
    EXPECT_EQ(textat(3, 77, 4), " 123");
    nodenum = 5;
    linenum = 7;
    writelinenode();
    EXPECT_EQ(textat(1, 77, 4), " 7  ");
    EXPECT_EQ(textat(3, 77, 4), " 5  ");
}
