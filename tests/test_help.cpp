// The help viewer: small help files and the rows they show after Downs and
// Ups, a missing file, a long one, the board as it was after "Q".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "drive.h"
#include "files/help.h"
#include "platform/display.h"
#include "platform/files.h"
#include "shell/errors.h"
#include "support.h"

using namespace lw;
using lw::test::writefile;
using lw::test::textat;

namespace {

// PC scan codes of the arrow keys; extkey sends them as extended keys, so they are not taken for
// the characters with codes 80 and 72.
constexpr int DOWN = 80, UP = 72;

// Trailing blanks are cut so that a row compares equal to its bare entry, and a row of 80 blanks
// becomes "".
std::string rowtext(int row) {
    std::string s = textat(row, 1, 80);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

using Screen = std::vector<std::string>;  // rows 1 to 24

// Row r lands at index r - 1, so index 17 is row 18.
Screen textscreen() {
    Screen s;
    for (int r = 1; r <= 24; ++r) s.push_back(rowtext(r));
    return s;
}

// What rows 1 to 24 show when entry `bottom` is on row 23.
Screen expected(const std::vector<std::string>& entries, int bottom) {
    // Row r shows entry bottom - 23 + r: with bottom 24, row 1 holds entry 2 and row 23 entry 24.
    // Numbers before the first entry or past the last give a blank row, and row 24 is expected
    // blank in each case.
    Screen s;
    for (int r = 1; r <= 23; ++r) {
        const int e = bottom - 23 + r;
        s.push_back(e >= 1 && e <= static_cast<int>(entries.size()) ? entries[static_cast<size_t>(e - 1)] : "");
    }
    s.push_back("");
    return s;
}

// Only queues the keys; they arrive once helpviewer or runloop is running. The closing pause gives
// the viewer time to draw before a following then() reads the screen.
void keys(TestPlatform& tp, int scan, int times) {
    for (int i = 0; i < times; ++i) tp.wait(0.005).extkey(scan);
    tp.wait(0.2);
}

}  // namespace

// The whole script is queued first, and its snapshots are taken while helpviewer runs. The viewer
// starts with entry 23 on row 23, so 1 Down gives bottom 24 and 30 give 53, even when the file has
// fewer entries and the rows run blank.
TEST(Help, SmallHelpFilesShowTheseRowsAfterDownsAndUps) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;
    };
    std::string lines23;
    std::vector<std::string> entries23;
    for (int i = 1; i <= 23; ++i) {
        lines23 += "item " + std::to_string(i) + "\n";
        entries23.push_back("item " + std::to_string(i));
    }
    std::string lines60;
    std::vector<std::string> entries60;
    for (int i = 1; i <= 60; ++i) {
        lines60 += "line " + std::to_string(i) + "\n";
        entries60.push_back("line " + std::to_string(i));
    }
    const std::string a85(85, 'a');
    const Case cases[] = {
        {"23 lines fill rows 1 to 23", lines23, entries23},
        {"60 lines", lines60, entries60},
        {"fewer lines leave the rows below blank", "one\ntwo\r\nthree\n", {"one", "two", "three"}},
        {"a comma splits an item", "first, second\n  leading blanks go\n\"quoted, kept whole\"\nlast", {"first",
         "second", "leading blanks go", "quoted, kept whole", "last"}},
        {"a line longer than a row goes on in the next row", a85 + "\nafter\n", {std::string(80, 'a'), "aaaaa",
         "after"}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        writefile("QUIP.HLP", c.file);
        Screen at0, at1, at30, back29, back30, pastthetop;
        s.tp.wait(0.2).then([&] { at0 = textscreen(); });
        keys(s.tp, DOWN, 1);
        s.tp.then([&] { at1 = textscreen(); });
        keys(s.tp, DOWN, 29);
        s.tp.then([&] { at30 = textscreen(); });
        keys(s.tp, UP, 29);
        s.tp.then([&] { back29 = textscreen(); });
        keys(s.tp, UP, 1);
        s.tp.then([&] { back30 = textscreen(); });
        // Entry 1 is back on row 1 by now, so three more Ups must change nothing.
        keys(s.tp, UP, 3);
        s.tp.then([&] { pastthetop = textscreen(); });
        // The viewer returns on a small q as well as on the capital one the other tests send.
        s.tp.key('q');
        helpviewer();
        EXPECT_EQ(at0, expected(c.entries, 23));
        EXPECT_EQ(at1, expected(c.entries, 24));
        EXPECT_EQ(at30, expected(c.entries, 53));
        EXPECT_EQ(back29, at1);
        EXPECT_EQ(back30, at0);
        EXPECT_EQ(pastthetop, at0);
        EXPECT_EQ(currentmode(), GRAPHICSMODE);
    }
}

// The file has more lines than the table has entries; those beyond HELPLINES must never show.
TEST(Help, DownBeyondTheLastEntryTheTableHoldsScrollsInBlankRows) {
    test::Session s;
    std::string file;
    std::vector<std::string> entries;
    for (int i = 1; i <= 1010; ++i) {
        file += "entry " + std::to_string(i) + "\n";
        if (i <= HELPLINES) entries.push_back("entry " + std::to_string(i));
    }
    writefile("QUIP.HLP", file);
    Screen at990, at1005;
    // The first screen already has entry 23 at the bottom, so 967 Downs bring entry 990 there.
    keys(s.tp, DOWN, 990 - 23);
    s.tp.then([&] { at990 = textscreen(); });
    keys(s.tp, DOWN, 15);
    s.tp.then([&] { at1005 = textscreen(); });
    keys(s.tp, UP, 10);
    s.tp.key('Q');
    helpviewer();
    EXPECT_EQ(at990, expected(entries, 990));
    EXPECT_EQ(at1005, expected(entries, 1005));
    // With bottom 1005, row 18 shows entry 1005 - 23 + 18 = 1000. The literal pins the table's
    // size, which the expected rows would otherwise just follow through HELPLINES.
    EXPECT_EQ(at1005[17], "entry 1000");
    EXPECT_EQ(at1005[18], "");
}

TEST(Help, QBringsBackTheScreenAsItWasPixelForPixel) {
    test::Session s;
    test::play(s.tp, 22, 42);  // b2-b4: a board that is not the start position
    // The pointer is moved and the loop run before the snapshot, so both pictures are taken with
    // it at the same place.
    s.tp.move(560, 190).wait(0.05);
    test::runloop(s.tp);
    static uint32_t before[SCREENW * SCREENH], after[SCREENW * SCREENH];
    const std::string bits = test::screenbits();
    renderscreen(before, false);
    bool textshown = false;
    // Here the help is opened by its key through the main loop, not by a direct call. The flag is
    // set only if text mode was really on, so an ignored key cannot pass as an unchanged screen.
    s.tp.key('?').wait(0.2).then([&] { textshown = currentmode() == TEXTMODE && rowtext(1).rfind("LINEWISE", 0) == 0; });
    keys(s.tp, DOWN, 5);
    s.tp.key('Q').wait(0.2);
    test::runloop(s.tp);
    EXPECT_TRUE(textshown);  // the shipped help file, found in the data folder
    EXPECT_EQ(test::screenbits(), bits);
    renderscreen(after, false);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    EXPECT_TRUE(viewset());
}

TEST(Help, WithoutAHelpFileTheMessageShowsAndTheBoardStays) {
    test::Session s;
    s.tp.data = "/nonexistent-linewise-data";
    const std::string bits = test::screenbits();
    std::string message;
    // No key is queued, so helpviewer has to return by itself after showing the message.
    s.tp.wait(1).then([&] { message = textat(12, 20, 14); });
    helpviewer();
    EXPECT_EQ(message, "File not found");
    EXPECT_EQ(test::screenbits(), bits);
    EXPECT_EQ(currentmode(), GRAPHICSMODE);
    EXPECT_EQ(notfoundflag, 0);  // nothing left for a later save or load to trip on
}

TEST(Help, TheShippedHelpFileHasEnoughItemsAndNoneTooLong) {
    test::Session s;
    const int f = opentext("QUIP.HLP");
    ASSERT_NE(f, 0);
    int items = 0;
    // Much wider than a row, so that an item over 80 characters shows its real length in the check
    // below.
    char item[512];
    while (!endoffile(f)) {
        readitem(f, item, sizeof item);
        ++items;
        EXPECT_LE(std::strlen(item), 80u) << item;
    }
    closefile(f);
    // Fewer than 23 items would leave blank rows on the first screen.
    EXPECT_GE(items, 23);
}
