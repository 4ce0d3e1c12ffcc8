// The move listing: a line's moves in the side panel, a pair per key, and on
// the printer, byte for byte; which line a typed number lists; stopping with
// Q; a printer that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "drive.h"
#include "files/listing.h"
#include "shell/errors.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::readfile;
using lw::test::textat;

namespace {

constexpr int sq(const char* name) { return (name[1] - '0') * 10 + (name[0] - 'a' + 1); }

std::string panel(int row) {
    std::string s = textat(row, 62, 19);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Line 0: 1. e2-e4 e7-e5 2. g1-f3; line 1 branches after 1. e2-e4 with d7-d5 and e4-d5.
void twolines(TestPlatform& tp) {
    test::play(tp, sq("e2"), sq("e4"));
    test::play(tp, sq("e7"), sq("e5"));
    test::play(tp, sq("g1"), sq("f3"));
    test::command(tp, 'B');
    test::command(tp, 'B');
    test::play(tp, sq("d7"), sq("d5"));  // another move where the line goes on: line 1
    test::play(tp, sq("e4"), sq("d5"));
    ASSERT_EQ(highline, 1);
}

// The answers to the two prompts.
void answer(TestPlatform& tp, const char* line, const char* where) {
    tp.wait(0.01).type(line).key(13).wait(0.01).type(where).key(13).wait(0.1);
}

}  // namespace

TEST(Listing, TheExampleLineOnTheScreenOnePairPerKey) {
    test::Session s;
    twolines(s.tp);
    std::string first[7], second[7];
    answer(s.tp, "0", "s");  // a lower-case s is S
    s.tp.then([&] {
        for (int r = 1; r <= 6; ++r) first[r] = panel(r);
    });
    s.tp.key(' ').wait(0.1).then([&] {
        for (int r = 1; r <= 6; ++r) second[r] = panel(r);
    });
    s.tp.key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(first[1], "line number 0");
    EXPECT_EQ(first[2], "Press 'Q' to quit");
    EXPECT_EQ(first[3], "other keys scroll");
    EXPECT_EQ(first[4], "1.  E2-E4   E7-E5");  // columns 62, 66 and 74
    EXPECT_EQ(first[5], "");
    EXPECT_EQ(second[4], first[4]);
    EXPECT_EQ(second[5], "2.  G1-F3");
    EXPECT_EQ(second[6], "Any key continues");
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(panel(r), "") << r;  // the panel is left blank for its redraw
}

TEST(Listing, TheExampleLineOnThePrinterByteForByte) {
    test::Session s;
    twolines(s.tp);
    std::string shown, printedbefore;
    answer(s.tp, "0", "P");
    s.tp.key('x').wait(0.1).then([&] {
        shown = panel(cursorrow() - 1);
        printedbefore = s.tp.printed();
    });
    s.tp.key(' ').wait(0.1);
    movelisting();
    const std::string expected = "Printing line number 0\nE2-E4" + std::string(14, ' ') + "E7 - E5\nG1-F3\n";
    EXPECT_EQ(shown, "Any key continues");
    // All of it is out, and printing has ended, before the key that closes the listing.
    EXPECT_EQ(printedbefore, expected);
    EXPECT_EQ(s.tp.printends(), 1);
    EXPECT_EQ(s.tp.printed(), expected);
}

TEST(Listing, ALineStartingWithABlackMoveAndTheNumbersThatNameALine) {
    struct Case {
        const char* typed;
        const char* header;
        const char* firstrow;
    } cases[] = {
        {"1", "line number 1", "            D7-D5"},
        {"7", "line number  1", "            D7-D5"},   // above the highest line: the highest
        {"-3", "line number  0", "1.  E2-E4   E7-E5"},  // no line below 0
        {"xy", "line number  0", "1.  E2-E4   E7-E5"},
        {"0.6", "line number 0.6", "            D7-D5"},  // rounded to line 1
    };
    test::Session s;
    twolines(s.tp);
    for (const Case& c : cases) {
        std::string header, row4;
        answer(s.tp, c.typed, "S");
        s.tp.then([&] {
            header = panel(1);
            row4 = panel(4);
        });
        s.tp.key('q').wait(0.1);
        movelisting();
        EXPECT_EQ(header, c.header) << c.typed;
        EXPECT_EQ(row4, c.firstrow) << c.typed;
    }
    answer(s.tp, "1", "p");
    s.tp.key(' ').wait(0.1).key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(s.tp.printed(), "Printing line number 1\n" + std::string(19, ' ') + "D7 - D5\nE4-D5\n");
}

TEST(Listing, OnlySOrPIsTakenAsTheDestination) {
    test::Session s;
    twolines(s.tp);
    int asked = 0;
    s.tp.wait(0.01).type("0").key(13);
    for (const char* a : {"x", "", "sp", "screen"}) {
        s.tp.wait(0.01).then([&] { asked += panel(2) == "Screen or Printer" && panel(3).rfind("(S/P): ?", 0) == 0; });
        s.tp.type(a).key(13);
    }
    s.tp.wait(0.01).type(" s ").key(13).wait(0.1).key('Q').wait(0.1);
    movelisting();
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(s.tp.printed(), "");
}

TEST(Listing, QAfterTheFirstPairStopsOnTheScreenAndOnThePrinter) {
    test::Session s;
    twolines(s.tp);
    answer(s.tp, "0", "S");
    s.tp.key('Q');
    movelisting();
    EXPECT_EQ(panel(4), "");
    answer(s.tp, "0", "P");
    s.tp.key('q');
    movelisting();
    EXPECT_EQ(s.tp.printed(), "Printing line number 0\nE2-E4" + std::string(14, ' ') + "E7 - E5\n");
    EXPECT_EQ(s.tp.printends(), 1);  // what was printed is out at once
    // The program goes on as before.
    test::command(s.tp, 'B');
    EXPECT_EQ(panel(1), "Curr Linenum:   1");
}

TEST(Listing, APrinterCommandThatFailsShowsItsMessageOnce) {
    test::Session s;
    twolines(s.tp);
    s.tp.realprinter = true;
    struct Case {
        const char* printer;
        const char* output;  // a file the command writes, "" for none
    } cases[] = {
        {"|cat > out1.txt; exit 3", "out1.txt"},  // takes it all, then fails
        {"|linewise-no-such-command", ""},
        {"/nonexistent-dir/printer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        ::setenv("LINEWISE_PRINTER", c.printer, 1);
        int messages = 0;
        bool ended = false;
        answer(s.tp, "0", "P");
        // The failure shows when the command has finished or at once: keys that are not X go on.
        for (int i = 0; i < 3; ++i) {
            s.tp.wait(2).then([&] {
                messages += currentmode() == TEXTMODE && textat(12, 20, 18) == "Device Unavailable";
            });
            s.tp.wait(4).key('k').wait(0.5).then([&] {
                for (int r = 1; r <= 24; ++r) ended = ended || panel(r) == "Any key continues";
            });
        }
        movelisting();
        EXPECT_EQ(messages, 1);
        EXPECT_TRUE(ended);
        EXPECT_EQ(unavailableflag, 0);
        if (c.output[0] != 0) {
            EXPECT_EQ(readfile(c.output), "Printing line number 0\nE2-E4" + std::string(14, ' ') + "E7 - E5\nG1-F3\n");
        }
        s.tp.clearfaults();
        while (!s.tp.scriptdone()) inkey();
        while (inkey().len != 0) {
        }
    }
    // X at the message ends the program.
    ::setenv("LINEWISE_PRINTER", "/nonexistent-dir/printer", 1);
    answer(s.tp, "0", "P");
    s.tp.wait(6).key('x');
    EXPECT_THROW(movelisting(), ProgramEnd);
    ::unsetenv("LINEWISE_PRINTER");
}

TEST(Listing, APrinterFileOnAFullDiskIsOutOfPaperAndTriedAgain) {
    test::Session s;
    s.tp.realprinter = true;
    ::setenv("LINEWISE_PRINTER", "/dev/full", 1);
    Platform& real = s.tp;
    EXPECT_EQ(real.printer("E2-E4\n", 6), 27);  // "Printer Out Of Paper.", a key tries again
    EXPECT_EQ(real.printer("E2-E4\n", 6), 27);
    EXPECT_EQ(real.printerend(), 0);
    ::unsetenv("LINEWISE_PRINTER");
}

TEST(Listing, ThePrinterFileHoldsEachListingWhenItEnds) {
    test::Session s;
    twolines(s.tp);
    s.tp.realprinter = true;
    ::setenv("LINEWISE_PRINTER", "listing.txt", 1);
    std::string during;
    answer(s.tp, "1", "P");
    s.tp.key(' ').wait(0.1).then([&] { during = readfile("listing.txt"); });
    s.tp.key(' ').wait(0.1);
    movelisting();
    answer(s.tp, "0", "P");
    s.tp.key(' ').wait(0.1).key(' ').wait(0.1);
    movelisting();
    ::unsetenv("LINEWISE_PRINTER");
    const std::string one = "Printing line number 1\n" + std::string(19, ' ') + "D7 - D5\nE4-D5\n";
    EXPECT_EQ(during, one);
    EXPECT_EQ(readfile("listing.txt"),
              one + "Printing line number 0\nE2-E4" + std::string(14, ' ') + "E7 - E5\nG1-F3\n");
}

// Knights out and back, 30 pairs: longer than the panel is high.
TEST(Listing, ALongLineScrollsThePanelAndLeavesTheBoard) {
    test::Session s;
    const int moves[4][2] = {{17, 36}, {87, 66}, {36, 17}, {66, 87}};
    for (int i = 0; i < 60; ++i) {
        NodeRecord& n = nodes[i];
        n.number = i + 1;
        n.line = 0;
        n.fromsquare = moves[i % 4][0];
        n.tosquare = moves[i % 4][1];
        n.material = MT;
        n.special = code("RM");
        n.nextindex = i == 59 ? ENDINDEX : i + 1;
        n.previndex = i - 1;
    }
    auto board = [] {
        std::string b;
        for (int y = 0; y < SCREENH; ++y) b.append(reinterpret_cast<const char*>(graphicsmemory()) + y * 80, 60);
        return b;
    };
    const std::string before = board();
    std::string last[25];
    answer(s.tp, "0", "s");
    for (int i = 0; i < 30; ++i) s.tp.wait(0.01).key(' ');
    s.tp.wait(0.1).then([&] {
        for (int r = 1; r <= 24; ++r) last[r] = panel(r);
    });
    s.tp.key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(board(), before);
    // 36 rows written (3 of the header, 30 pairs, a blank, the end and its line end): 12 scrolled away.
    EXPECT_EQ(last[1], "10. F3-G1   F6-G8");
    EXPECT_EQ(last[20], "29. G1-F3   G8-F6");
    EXPECT_EQ(last[21], "30. F3-G1   F6-G8");
    EXPECT_EQ(last[22], "");
    EXPECT_EQ(last[23], "Any key continues");
    EXPECT_EQ(last[24], "");
}

TEST(Listing, SquareTexts) {
    const std::pair<int, const char*> cases[] = {{11, "A1"}, {52, "B5"}, {88, "H8"}, {45, "E4"}};
    for (const auto& [square, text] : cases) {
        char out[8];
        squaretext(square, out);
        EXPECT_STREQ(out, text);
    }
}
