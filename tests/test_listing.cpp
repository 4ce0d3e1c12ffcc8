// The move listing: a line's moves in the side panel, a pair per key, and on
// the printer, byte for byte; which line a typed number lists; stopping with
// Q; a printer that fails.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "drive.h"
#include "files/listing.h"
#include "platform/display.h"
#include "shell/errors.h"
#include "support.h"
#include "tree/evals.h"
#include "tree/places.h"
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

TEST(Listing, AnEvaluatedLineShowsEachMovesScoreUnderItOrBesideIt) {
    test::Session s;
    twolines(s.tp);
    // Scores of the positions after 1. e4 (White's side) and 1... e5; none after 2. Nf3.
    placesround();
    const int e4 = searchnode(1, 0), e5 = searchnode(2, 0);
    ASSERT_TRUE(keepevaluation(placeof(e4).key, false, 35, 16));
    ASSERT_TRUE(keepevaluation(placeof(e5).key, true, -3, 16));
    std::string rows[8];
    answer(s.tp, "0", "S");
    s.tp.key(' ').wait(0.1).then([&] {
        for (int r = 4; r <= 7; ++r) rows[r] = panel(r);
    });
    s.tp.key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(rows[4], "1.  E2-E4   E7-E5");
    EXPECT_EQ(rows[5], "    +0.35   -#3");  // columns 66 and 74
    EXPECT_EQ(rows[6], "2.  G1-F3");
    EXPECT_EQ(rows[7], "Any key continues");
    answer(s.tp, "0", "P");
    s.tp.key(' ').wait(0.1).key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(s.tp.printed(), "Printing line number 0\nE2-E4 +0.35" + std::string(8, ' ') + "E7 - E5 -#3\nG1-F3\n");
    // Line 1 has no score: listed as ever.
    answer(s.tp, "1", "S");
    std::string first;
    s.tp.key(' ').wait(0.1).then([&] { first = panel(4) + "|" + panel(5) + "|" + panel(6); }).key(' ').wait(0.1);
    movelisting();
    EXPECT_EQ(first, "            D7-D5|2.  E4-D5|Any key continues");
}

TEST(Listing, ALineStartingWithABlackMoveAndTheNumbersThatNameALine) {
    struct Case {
        const char* typed;
        const char* header;
        const char* firstrow;
    } cases[] = {
        {"1", "line number 1", "            D7-D5"},
        {"7", "line number  1", "            D7-D5"},   // above the highest line: the highest
        {"1.5", "line number  1", "            D7-D5"},  // rounded to 2, above the highest
        // Any other text is shown as typed.
        {"-3", "line number -3", "1.  E2-E4   E7-E5"},  // no line below 0
        {"xy", "line number xy", "1.  E2-E4   E7-E5"},  // not a number: line 0
        {"", "line number", "1.  E2-E4   E7-E5"},
        {"a1", "line number a1", "1.  E2-E4   E7-E5"},
        {"0.6", "line number 0.6", "            D7-D5"},  // rounded to line 1
        {"0.5", "line number 0.5", "1.  E2-E4   E7-E5"},  // halves to the even neighbour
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

// Keys typed at given times from now, with a look at the screen every half
// second meanwhile: how many message screens came, and the first one's text.
struct Screens {
    int count = 0;
    bool was = false;
    std::string first;
    bool continues = false;  // the listing got to its end
    void script(TestPlatform& tp, std::vector<std::pair<double, char>> keys, double until) {
        size_t next = 0;
        double now = 0;
        for (double t = 0.5; t <= until; t += 0.5) {
            while (next < keys.size() && keys[next].first <= t) {
                tp.wait(keys[next].first - now).key(keys[next].second);
                now = keys[next++].first;
            }
            tp.wait(t - now).then([this] {
                const bool shown = currentmode() == TEXTMODE;
                if (shown && !was && count++ == 0) first = textat(12, 20, 40);
                was = shown;
                for (int r = 1; r <= 24 && !shown; ++r) continues = continues || panel(r) == "Any key continues";
            });
            now = t;
        }
    }
};

// What the script still holds is delivered, and keys left over are dropped.
void drain(TestPlatform& tp) {
    while (!tp.scriptdone()) inkey();
    while (!inkey().none()) {
    }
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
        Screens screens;
        answer(s.tp, "0", "P");
        // The failure shows when the command has finished or at once; a key
        // that is not X lets it pass, and this listing prints no more.
        screens.script(s.tp, {{6, 'k'}, {12.5, 'k'}, {19, 'k'}}, 25);
        movelisting();
        drain(s.tp);
        EXPECT_EQ(screens.count, 1);
        EXPECT_EQ(screens.first.substr(0, 18), "Device Unavailable");
        EXPECT_EQ(unavailableflag, 0);
        if (c.output[0] != 0) {
            EXPECT_TRUE(screens.continues);  // it failed when it had taken it all: the listing went to its end
            EXPECT_EQ(readfile(c.output), "Printing line number 0\nE2-E4" + std::string(14, ' ') + "E7 - E5\nG1-F3\n");
        }
    }
    ::unsetenv("LINEWISE_PRINTER");
}

// One Esc at a printer failure that is tried again gives up the printing of
// the whole listing: one message screen, and the listing ends as after Q.
TEST(Listing, OneEscGivesUpTheRestOfTheListingsPrinting) {
    struct Case {
        const char* what;
        int error;            // injected, 0 for a real printer
        const char* printer;  // LINEWISE_PRINTER for a real one
        const char* text;
    } cases[] = {
        {"device timeout", 24, "", "Device Timeout"},
        {"device fault", 25, "", "Device Fault..."},
        {"out of paper", 27, "", "Printer Out Of Paper."},
        {"a full disk", 0, "/dev/full", "Printer Out Of Paper."},
        {"a command that fails", 0, "|exit 1", "Device Unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        twolines(s.tp);
        const std::string board = test::boardbits();
        if (c.error != 0) s.tp.inject(Device::printer, "", c.error, 1000);
        s.tp.realprinter = c.error == 0;
        if (c.error == 0) ::setenv("LINEWISE_PRINTER", c.printer, 1);
        Screens screens;
        answer(s.tp, "0", "P");
        // Esc, and more for a command that takes the listing and fails at its end.
        screens.script(s.tp, {{6, 27}, {12, 27}, {18, 27}, {24, 27}}, 30);
        const double start = s.tp.elapsed();
        movelisting();
        const double took = s.tp.elapsed() - start;
        drain(s.tp);
        ::unsetenv("LINEWISE_PRINTER");
        EXPECT_EQ(screens.first.substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(screens.count, 1);
        if (c.error != 0) {
            EXPECT_LT(took, 7);  // one message of 5 seconds and the Esc after it
            EXPECT_FALSE(screens.continues);
        }
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(panel(r), "") << r;
        EXPECT_EQ(test::boardbits(), board);
        EXPECT_EQ(highline, 1);
        EXPECT_EQ(unavailableflag, 0);
    }
}

// A printer command that never ends: the panel says so, and Esc ends it;
// closing the window ends it too.
TEST(Listing, APrinterCommandThatHangsIsEndedWithEsc) {
    test::Session s;
    twolines(s.tp);
    s.tp.realprinter = true;
    ::setenv("LINEWISE_PRINTER", "|echo $$ > pid.txt; exec sleep 1000", 1);
    std::string waiting;
    bool continues = false;
    answer(s.tp, "0", "P");
    s.tp.key(' ').wait(0.1).then([&] { waiting = panel(1) + "|" + panel(2) + "|" + panel(3); });
    s.tp.key(27).wait(0.1).then([&] { continues = panel(cursorrow() - 1) == "Any key continues"; });
    s.tp.key(' ');
    movelisting();
    EXPECT_EQ(waiting, "Printer command|still running:|Esc ends it");
    EXPECT_TRUE(continues);
    const int pid = std::atoi(readfile("pid.txt").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the command is ended and reaped";

    // A close request while it waits: with moves not saved, the listing ends
    // at once and the question comes next; with nothing to lose, the program ends.
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "not saved");
        setunsaved(!saved);
        std::remove("pid.txt");
        answer(s.tp, "0", "P");
        s.tp.key(' ').wait(0.1).close();
        if (saved) {
            EXPECT_THROW(movelisting(), ProgramEnd);
        } else {
            movelisting();
            EXPECT_TRUE(closerequested());
            clearcloserequest();
        }
        const int other = std::atoi(readfile("pid.txt").c_str());
        ASSERT_GT(other, 0);
        EXPECT_NE(::kill(other, 0), 0);
        drain(s.tp);
    }
    ::unsetenv("LINEWISE_PRINTER");
}

// A printer command still running when the program is killed outright (or
// crashes) dies with it instead of running on as an orphan.
TEST(Listing, APrinterCommandDiesWithAProgramKilledOutright) {
    test::Session s;
    s.tp.realprinter = true;
    ::setenv("LINEWISE_PRINTER", "|echo $$ > pid.txt; exec sleep 1000", 1);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        Platform& real = s.tp;
        if (real.printer("E2-E4\n", 6) != 0) ::_exit(1);
        for (;;) ::pause();
    }
    ::unsetenv("LINEWISE_PRINTER");
    // Real time: neither process is the test platform's.
    for (int i = 0; i < 500 && std::atoi(readfile("pid.txt").c_str()) <= 0; ++i) ::usleep(10000);
    const int pid = std::atoi(readfile("pid.txt").c_str());
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::endswithin(pid, 5));
    ::kill(pid, SIGKILL);
}

// X at "Device Unavailable" ends the program only when nothing is lost;
// with moves not saved the window's close question is asked instead.
TEST(Listing, XAtAPrinterFailureAsksFirstWhenMovesAreNotSaved) {
    test::Session s;
    twolines(s.tp);
    ASSERT_NE(unsaved, 0);
    s.tp.realprinter = true;
    ::setenv("LINEWISE_PRINTER", "/nonexistent-dir/printer", 1);
    answer(s.tp, "0", "P");
    s.tp.wait(6).key('x');
    movelisting();
    EXPECT_TRUE(closerequested());
    std::string question;
    s.tp.wait(0.1).then([&] { question = panel(4) + "|" + panel(5); }).key(27).wait(0.1);
    test::runloop(s.tp);
    EXPECT_EQ(question, "Close the window:|moves not saved.");
    EXPECT_EQ(highline, 1);  // Esc: back to the study
    // Saved: X ends the program.
    setunsaved(false);
    answer(s.tp, "0", "P");
    s.tp.wait(6).key('x');
    try {
        movelisting();
        ADD_FAILURE() << "X did not end the program";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.status, 1);
    }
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
