// Arrows and marked squares: read from a note's [%cal] and [%csl] marks,
// drawn over the board by exclusive-or, written by the Shift gestures, kept
// out of the note editor's rows and through a PGN round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive.h"
#include "files/marks.h"
#include "files/noteeditor.h"
#include "pgnsupport.h"
#include "platform/display.h"
#include "platform/png.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::middleof;
using lw::test::readfile;
using lw::test::runloop;
using lw::test::textat;
using lw::test::writefile;

namespace {

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// A text laid into 16-character rows the way a full row runs on into the next.
std::string rowsof(const std::string& text) {
    std::string rows = text;
    rows.resize((text.size() + 15) / 16 * 16, ' ');
    return rows;
}

void noterows(const std::string& text, NoteRow* rows, int& count) {
    const std::string r = rowsof(text);
    count = static_cast<int>(r.size() / 16);
    for (int i = 0; i < count; ++i) std::memcpy(rows[i], r.data() + i * 16, 16);
}

// A shifted drag from one square to another (a click when they are the same).
void shifted(TestPlatform& tp, int from, int to) {
    const Pixel a = middleof(from), b = middleof(to);
    tp.move(a.x, a.y).wait(0.01).shift(true).press().wait(0.01).move(b.x, b.y).wait(0.01).release().shift(false).wait(0.01);
    runloop(tp);
    markspass();
}

void passes(TestPlatform& tp) {
    runloop(tp);
    markspass();
}

void key(TestPlatform& tp, char k) {
    tp.move(560, 190).wait(0.01).key(k).wait(0.01);
    passes(tp);
}

const char* const MARKS = "[%cal Gd2d4,Rg1f3,Yb1c3,Be2e4][%csl Gd4,Re5,Yc6,Bf6]";

}  // namespace

TEST(Marks, ReadFromTheNotesText) {
    struct Case {
        const char* text;
        const char* written;  // the marks found, as the note writes them
        const char* visible;  // the rest of the note
    };
    const Case cases[] = {
        {"good [%cal Gd2d4,Rg1f3] move", "[%cal Gd2d4,Rg1f3]", "good  move"},
        {"[%csl Gd4][%cal Ye2e4]", "[%csl Gd4][%cal Ye2e4]", ""},
        {"[%cal Gd2d4] and [%cal Gd2d4, Bc1h6]", "[%cal Gd2d4,Bc1h6]", " and "},  // twice is once; blanks allowed
        {"[%cal Xd2d4,Gd2,Gd2d2,Gi1a1]", "", ""},                            // no colour, one square, none at all
        {"[%csl Gd4", "", "[%csl Gd4"},                                      // never closed: text
        {"plain text", "", "plain text"},
    };
    for (const Case& k : cases) {
        BoardMarks m;
        readmarks(k.text, m);
        char written[256];
        writemarks(m, written, sizeof written);
        EXPECT_STREQ(written, k.written) << k.text;
    }
}

TEST(Marks, TheMarksTakeRowsOfTheirOwnAfterTheText) {
    // An imported note, the marks among the words.
    NoteRow rows[16];
    int count = 0;
    noterows("Keep the centre [%cal Gd2d4,Rg1f3] and develop", rows, count);
    BoardMarks m;
    char text[512];
    notetext(rows, count, text, sizeof text);
    readmarks(text, m);
    int markrows = 0;
    const int textrows = layoutmarks(rows, count, 16, m, markrows);
    ASSERT_EQ(textrows, 3);
    ASSERT_EQ(markrows, 2);
    EXPECT_EQ(std::string(rows[3], 16), "[%cal Gd2d4,Rg1f");
    EXPECT_EQ(std::string(rows[4], 16), "3]              ");
    notetext(rows, textrows, text, sizeof text);
    EXPECT_STREQ(text, "Keep the centre    and develop");  // the mark's place left blank
    notetext(rows, textrows + markrows, text, sizeof text);
    BoardMarks again;
    readmarks(text, again);
    char written[256];
    writemarks(again, written, sizeof written);
    EXPECT_STREQ(written, "[%cal Gd2d4,Rg1f3]");
}

TEST(Marks, DrawnForThePositionShownAndGoneWithIt) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "m");
    std::filesystem::create_directory("m");
    writefile("m/TXT00000.DAT", rowsof(MARKS));
    const std::string board = test::boardbits();
    passes(s.tp);
    static uint32_t shown[SCREENW * SCREENH], golden[SCREENW * SCREENH];
    renderscreen(shown, false);
    const std::string path = std::string(LINEWISE_SOURCE_DIR) + "/tests/golden/arrows.png";
    if (std::getenv("LINEWISE_UPDATE_GOLDEN") != nullptr) writepng(path.c_str(), shown, SCREENW, SCREENH);
    int w = 0, h = 0;
    ASSERT_TRUE(readpng(path.c_str(), golden, SCREENW * SCREENH, w, h)) << path;
    int differ = 0;
    for (int i = 0; i < SCREENW * SCREENH; ++i) differ += shown[i] != golden[i];
    EXPECT_EQ(differ, 0);
    const std::string marked = test::boardbits();
    EXPECT_FALSE(marked == board);

    key(s.tp, 'Z');  // hidden: the board exactly as it was
    EXPECT_TRUE(test::boardbits() == board);
    key(s.tp, 'Z');
    EXPECT_TRUE(test::boardbits() == marked);
    key(s.tp, 'R');  // drawn again after a redraw
    EXPECT_TRUE(test::boardbits() == marked);

    test::play(s.tp, 25, 45);  // another position, without a note
    markspass();
    EXPECT_TRUE(test::boardbits() == test::redrawnboard());
    const std::string plaine4 = test::boardbits();
    writefile("m/TXT00001.DAT", rowsof("[%csl Re4]"));  // now it has one
    notechanged();
    markspass();
    const std::string aftere4 = test::boardbits();
    EXPECT_FALSE(aftere4 == plaine4);
    test::play(s.tp, 75, 55);
    markspass();
    EXPECT_TRUE(test::boardbits() == test::redrawnboard());
    key(s.tp, 'B');  // back to the position after e4: its marks again
    EXPECT_TRUE(test::boardbits() == aftere4);
    test::arrow(s.tp, 72);  // a new line, drawn anew from its start: the marks of its own (none)
    markspass();
    EXPECT_TRUE(test::boardbits() == test::redrawnboard());
}

TEST(Marks, ShiftGesturesWriteTheNote) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "g");
    std::filesystem::create_directory("g");
    writefile("g/TXT00000.DAT", "my own words    ");
    const std::string board = test::boardbits();
    shifted(s.tp, 25, 45);
    EXPECT_EQ(readfile("g/TXT00000.DAT"), "my own words    [%cal Ge2e4]    ");
    shifted(s.tp, 44, 44);
    shifted(s.tp, 71, 51);
    EXPECT_EQ(readfile("g/TXT00000.DAT"), "my own words    [%csl Gd4][%cal G" "e2e4,Ga7a5]    ");
    EXPECT_FALSE(test::boardbits() == board);
    shifted(s.tp, 25, 45);
    shifted(s.tp, 44, 44);
    shifted(s.tp, 71, 51);
    EXPECT_EQ(readfile("g/TXT00000.DAT"), "my own words    ");
    EXPECT_TRUE(test::boardbits() == board);
    EXPECT_EQ(nodenum, 0);  // no piece was moved
    EXPECT_TRUE(board == test::redrawnboard());
}

TEST(Marks, TheNoteEditorShowsTheTextAndKeepsTheMarksAfterIt) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "e");
    std::filesystem::create_directory("e");
    writefile("e/TXT00000.DAT", rowsof(std::string("Keep the centre [%csl Gd4] open")));
    s.tp.move(200, 100).wait(0.05).press(2).wait(0.05).then([] {
        EXPECT_EQ(textat(1, 62, 16), "Keep the centre ");
        EXPECT_EQ(textat(2, 62, 16), "           open ");
        EXPECT_EQ(textat(3, 62, 16), repeat('*', 16));
    }).extkey(80).extkey(80).type("more").key(17).wait(0.05).release(2);
    runloop(s.tp);
    EXPECT_EQ(readfile("e/TXT00000.DAT"),
              "Keep the centre " "           open " "more" + repeat('*', 12) + "[%csl Gd4]      ");
}

TEST(Marks, KeptThroughAPgnRoundTrip) {
    test::Session s;
    test::play(s.tp, 25, 45);
    test::save(s.tp, "trip");
    shifted(s.tp, 74, 54);
    shifted(s.tp, 36, 36);
    const test::Ran out = test::run(test::pgntool() + " export trip");
    ASSERT_EQ(out.status, 0) << out.err;
    // Written as other programs write them, not as a note of the notebook's own.
    EXPECT_NE(out.out.find("{[%csl Gf3][%cal Gd7d5]}"), std::string::npos) << out.out;
    test::spill("trip.pgn", out.out);
    ASSERT_EQ(test::run(test::pgntool() + " import trip.pgn back").status, 0);
    const test::Ran again = test::run(test::pgntool() + " export back");
    EXPECT_NE(again.out.find("[%csl Gf3][%cal Gd7d5]"), std::string::npos) << again.out;
    // The study read back shows them on the board after 1. e4.
    test::load(s.tp, "back");
    passes(s.tp);
    char text[256];
    currentnotetext(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(test::boardbits() == test::redrawnboard());
}
