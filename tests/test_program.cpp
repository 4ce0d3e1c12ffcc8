// The program as a whole on the headless machine: title, start position,
// the exit prompt and the command line.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive.h"
#include "graphics/images.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/png.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::textat;

namespace {

// Runs the whole program; the script must end it.
int run(TestPlatform& tp, const char* commandline = "") {
    // The script can end the program in two ways: runprogram returns, which counts as status 0, or
    // a ProgramEnd is thrown from somewhere inside it, whose status is passed on. A test that
    // expects 0 accepts both.
    try {
        runprogram(commandline);
    } catch (const ProgramEnd& e) {
        return e.status;
    }
    (void)tp;
    return 0;
}

}  // namespace

// The script is queued in full before run starts. Its lambdas then fire while the program is
// running and copy what the screen shows into locals, since by the time run returns the screen has
// changed again.
TEST(Program, TitleThenStartPositionThenExit) {
    test::TempDir dir;
    TestPlatform tp;
    tp.data = LINEWISE_TEST_DATA;
    std::string title1, title2;
    int modeattitle = -1, modeatboard = -1;
    double boardshown = 0;
    tp.wait(1.0).then([&] {
        title1 = textat(12, 20, 37);
        title2 = textat(14, 25, 27);
        modeattitle = currentmode();
    });
    // Waits add up, so this step comes about three seconds in, when the title has given way to the
    // board.
    tp.wait(2.0).then([&] {
        modeatboard = currentmode();
        boardshown = tp.elapsed();
        // Squares are numbered rank times ten plus file, so 15 is e1, the white king's home.
        EXPECT_EQ(board[15], code("WK"));
        EXPECT_EQ(textat(1, 62, 13), "Curr Linenum:");
    });
    tp.move(600, 100).wait(0.1).key('X').key('N');
    EXPECT_EQ(run(tp), 0);
    EXPECT_EQ(title1, "L I N E W I S E   Chess Study Utility");
    EXPECT_EQ(title2, "authored by Wren Pallistrom");
    EXPECT_EQ(modeattitle, TEXTMODE);
    EXPECT_EQ(modeatboard, GRAPHICSMODE);
    EXPECT_EQ(currentmode(), TEXTMODE);  // the program ends on the text screen
}

TEST(Program, StartPositionMatchesTheGoldenPicture) {
    test::Session s;
    // Static, so that two whole screens of 32-bit pixels do not lie on the stack.
    static uint32_t shown[SCREENW * SCREENH], golden[SCREENW * SCREENH];
    renderscreen(shown, false);
    const std::string path = std::string(LINEWISE_SOURCE_DIR) + "/tests/golden/start-position.png";
    // With the variable set, the picture just drawn becomes the golden one and is read back below,
    // so that run compares the screen with itself. Only a run without it checks anything.
    if (std::getenv("LINEWISE_UPDATE_GOLDEN") != nullptr) writepng(path.c_str(), shown, SCREENW, SCREENH);
    int w = 0, h = 0;
    ASSERT_TRUE(readpng(path.c_str(), golden, SCREENW * SCREENH, w, h)) << path;
    ASSERT_EQ(w, SCREENW);
    ASSERT_EQ(h, SCREENH);
    int differ = 0;
    // Differing pixels are counted, so a changed screen gives one failure with a number and not
    // one for each pixel.
    for (int i = 0; i < SCREENW * SCREENH; ++i) differ += shown[i] != golden[i];
    EXPECT_EQ(differ, 0);
}

TEST(Program, StudyInitialisationSetsUpTheTables) {
    test::Session s;
    for (int cell = 0; cell < 100; ++cell) EXPECT_EQ(board[cell], screenboard[cell]) << cell;
    // Numbers ending in 9 or 0 lie beside the eight files and hold KO, so they are never taken for
    // empty squares.
    for (int cell : {39, 40, 49, 50, 59, 60}) EXPECT_EQ(board[cell], KO);
    // 31 to 68 spans ranks 3 to 6, empty at the start; the cells between the ranks are passed over
    // by onboard.
    for (int cell = 31; cell <= 68; ++cell) EXPECT_TRUE(!onboard(cell) || board[cell] == MT) << cell;
    // Flags here are -1 when set and 0 when clear.
    EXPECT_EQ(whiteturn, -1);
    EXPECT_EQ(forcegen, -1);
    EXPECT_EQ(curindex, 0);
    EXPECT_EQ(nodes[0].nextindex, ENDINDEX);
    EXPECT_EQ(nodes[0].previndex, -1);
    // ASSERT stops at the first slot in use, where EXPECT could report thousands.
    for (int i = 1; i < NODESLOTS; ++i) ASSERT_EQ(nodes[i].line, -1);
    EXPECT_EQ(linebranch[0].inuse, -1);
    EXPECT_EQ(linebranch[1].inuse, 0);
    EXPECT_EQ(mousecounter(), 0);  // the pointer is shown
}

TEST(Program, ExitPromptAnswers) {
    // Y starts another study from the title screen, any other key goes on, N ends.
    // A move is played first, so that the new study must really start afresh:
    // its first move goes into slot 0.
    test::TempDir dir;
    TestPlatform tp;
    tp.data = LINEWISE_TEST_DATA;
    auto drag = [&](int from, int to) {
        const Pixel a = lw::test::middleof(from), b = lw::test::middleof(to);
        tp.move(a.x, a.y).wait(0.05).press().wait(0.05).move(b.x, b.y).wait(0.05).release().wait(0.3);
    };
    int titles = 0;
    std::string prompt;
    tp.wait(3);
    drag(25, 45);
    // Shows that the drag was taken as a move; without it the restart below would prove nothing.
    tp.then([&] { EXPECT_EQ(nodenum, 1); });
    tp.move(600, 100).wait(0.1).key('x').wait(0.1).then([&] { prompt = textat(22, 62, 14); });
    tp.key('q').wait(0.1).then([&] {
        EXPECT_EQ(exitflag, 0);
        EXPECT_EQ(textat(22, 62, 16), "KEYBRD FLOW CTRL");  // the panel is drawn again after the command
    });
    tp.key('X').key('y').wait(1).then([&] {
        // Adds 1 only if the title is showing in text mode at this moment.
        titles += currentmode() == TEXTMODE && textat(12, 20, 9) == "L I N E W";
    });
    int16_t restartindex = -1, restartnumber = -1;
    tp.wait(3).then([&] {
        restartindex = curindex;
        restartnumber = nodenum;
    });
    // d2-d4, not e2-e4 again: had the first study's node stayed in slot 0, it would still read 25
    // to 45.
    drag(24, 44);
    tp.then([&] {
        EXPECT_EQ(nodes[0].fromsquare, 24);
        EXPECT_EQ(nodes[0].tosquare, 44);
        EXPECT_EQ(nodes[0].number, 1);
        EXPECT_EQ(nodes[0].nextindex, ENDINDEX);
        EXPECT_EQ(curindex, 0);
    });
    tp.move(600, 100).wait(0.1).key('X').key('n');
    EXPECT_EQ(run(tp), 0);
    EXPECT_EQ(prompt, "another (Y/N) ");
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(restartindex, 0);
    EXPECT_EQ(restartnumber, 0);
    EXPECT_EQ(curindex, 0);
}

TEST(Program, CommandLineNumberSwitchesTheSidePanel) {
    struct Case {
        const char* line;
        int16_t debug;
    };
    // A number at the start decides, with blanks before it and text after it passed over: "  7
    // more" gives 7 and so -1, while "abc" and "0.0" count as zero.
    const Case cases[] = {{"", 0}, {"abc", 0}, {"0", 0}, {"1", -1}, {"  7 more", -1}, {"-2", -1}, {"0.0", 0}};
    for (const Case& c : cases) {
        test::Session s(false, c.line);
        EXPECT_EQ(debugmode, c.debug) << "\"" << c.line << "\"";
    }
}

namespace {

// A drag from one square to another as a user makes it, scripted only.
void dragscript(TestPlatform& tp, int from, int to) {
    const Pixel a = lw::test::middleof(from), b = lw::test::middleof(to);
    tp.move(a.x, a.y).wait(0.05).press().wait(0.05).move(b.x, b.y).wait(0.05).release().wait(0.3);
}

bool fileexists(const char* name) {
    // Case is ignored, so FIRST.GAM is found however the program spelled the name typed as
    // "first".
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (strcasecmp(e.path().filename().c_str(), name) == 0) return true;
    return false;
}

}  // namespace

TEST(Program, ClosingTheWindowAsksFirstOnlyWhenMovesAreUnsaved) {
    struct Case {
        const char* what;
        bool move;           // e2-e4 is played
        const char* before;  // typed over the side panel before the close
        const char* answer;  // typed after the close
        bool asked, goeson;
        const char* file;    // a study file that must exist at the end, "" for none
    };
    const Case cases[] = {
        {"nothing played", false, "", "", false, false, ""},
        {"a move played, then saved", true, "Sfirst\r", "", false, false, "FIRST.GAM"},
        {"a move played, E ends without saving", true, "", "e", true, false, ""},
        {"a move played, S saves and ends", true, "", "Skept\r", true, false, "KEPT.GAM"},
        {"a move played, Esc goes back", true, "", "\x1b", true, true, ""},
        {"a move played, any other key goes back", true, "", "q", true, true, ""},
        {"a move played, S with no name goes back", true, "", "S\r", true, true, ""},
        {"a close while the save prompt waits: saved, so it ends", true, "S", "late\r", false, false, "LATE.GAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so a study saved by one cannot satisfy or upset the file
        // check of the next.
        test::TempDir dir;
        TestPlatform tp;
        tp.data = LINEWISE_TEST_DATA;
        tp.wait(3);
        if (c.move) dragscript(tp, 25, 45);
        tp.move(560, 190).wait(0.1).type(c.before).wait(0.5);
        std::string asked;
        double closed = 0;
        tp.then([&] { closed = tp.elapsed(); }).close().wait(0.2);
        // Two panel rows are joined with a bar, so one comparison covers the whole question.
        tp.then([&] { asked = textat(4, 62, 17) + "|" + textat(5, 62, 16); });
        double answered = 0;
        tp.type(c.answer).then([&] { answered = tp.elapsed(); }).wait(0.5);
        // Stays false if the program ends first, because the rest of the script is then not
        // reached.
        bool wenton = false;
        tp.then([&] {
            wenton = true;
            EXPECT_EQ(textat(5, 62, 13), "New Line num:");  // the panel is back
            EXPECT_EQ(nodes[0].tosquare, 45);               // and the study is as it was
        });
        // Ends the program in the cases that go back to the study; in the others it has already
        // ended.
        tp.key('X').key('n');
        EXPECT_EQ(run(tp), 0);
        EXPECT_EQ(asked == "Close the window:|moves not saved.", c.asked) << asked;
        EXPECT_EQ(wenton, c.goeson);
        // Where no question is expected, the end must follow within 0.1 seconds of the last thing
        // done: the typed name if there is one, as with "late", otherwise the close itself.
        if (!c.asked && !c.goeson) {
            EXPECT_LT(tp.elapsed() - (c.answer[0] != 0 ? answered : closed), 0.1) << "the program did not end at once";
        }
        if (c.file[0] != 0) {
            EXPECT_TRUE(fileexists(c.file)) << c.file;
        } else {
            EXPECT_FALSE(fileexists("KEPT.GAM"));
        }
    }
}
