// The note editor: keys typed into the side panel, the rows shown and the
// bytes of the note file after each scripted sequence; the name prompt; the
// right button; notes of studies written by older versions.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "drive.h"
#include "files/noteeditor.h"
#include "files/notes.h"
#include "platform/display.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::readfile;
using lw::test::writefile;
using lw::test::textat;
namespace fs = std::filesystem;

namespace {

const std::string STARS(16, '*');
const std::string BLANK(16, ' ');
// Extended keys in a key script: the arrows and F1.
constexpr char UP = '\x80', DOWN = '\x81', F1 = '\x82';
constexpr char CTRLD = 4, CTRLU = 21, CTRLQ = 17, BS = 8;

// A key script: characters as typed, with the extended keys written as UP, DOWN
// and F1; typed at a pace the type-ahead buffer keeps up with.
void script(TestPlatform& tp, const std::string& keys) {
    for (char c : keys) {
        tp.wait(0.005);
        if (c == UP)
            tp.extkey(72);
        else if (c == DOWN)
            tp.extkey(80);
        else if (c == F1)
            tp.extkey(59);
        else
            tp.key(c);
    }
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::string record(const std::string& text) { return (text + BLANK).substr(0, 16); }

// Run the editor on the keys, look at the panel just before Ctrl-Q.
struct Shown {
    std::string rows[25];  // rows 1..24, columns 62 to 77
    int row = 0, col = 0;
    bool cursor = false;
};

Shown edit(TestPlatform& tp, const std::string& keys) {
    Shown shown;
    tp.wait(0.01);
    script(tp, keys);
    tp.wait(1).then([&] {
        for (int r = 1; r <= 24; ++r) shown.rows[r] = textat(r, 62, 16);
        shown.row = cursorrow(), shown.col = cursorcol();
        shown.cursor = cursorshown();
    });
    tp.key(CTRLQ).wait(0.01);
    noteeditor();
    return shown;
}

}  // namespace

TEST(NoteEditor, ScriptedKeysShowTheseRowsAndLeaveTheseBytes) {
    struct Case {
        const char* what;
        std::string before;  // the note file before ("" for none)
        std::string keys;
        std::map<int, std::string> rows;  // screen rows expected before Ctrl-Q
        int row, col;                     // the cursor then
        std::string after;                // the note file after
    };
    const std::string two = record("first row") + record("second row");
    const std::string thirty = [] {
        std::string s;
        for (int i = 1; i <= 30; ++i) s += record("row " + std::to_string(i));
        return s;
    }();
    const Case cases[] = {
        {"a new note", "", "Hello", {{1, "Hello" + repeat('*', 11)}, {2, STARS}, {24, STARS}}, 1, 67,
         "Hello" + repeat('*', 11)},
        {"a file of 32 bytes", two, std::string(2, DOWN) + "x", {{1, record("first row")}, {2, record("second row")},
         {3, "x" + repeat('*', 15)}, {24, STARS}}, 3, 63, two + "x" + repeat('*', 15)},
        {"a gap left by a far row shows as never typed", record("one") + repeat('\0', 32) + record("four"), "",
         {{1, record("one")}, {2, STARS}, {3, STARS}, {4, record("four")}, {5, STARS}}, 1, 62,
         record("one") + repeat('\0', 32) + record("four")},
        {"the 17th key goes to the next row, which is stored at once", "", "abcdefghijklmnopq",
         {{1, "abcdefghijklmnop"}, {2, "q" + repeat('*', 15)}}, 2, 63, "abcdefghijklmnopq" + repeat('*', 15)},
        {"on row 24 the window scrolls first", "", std::string(23, DOWN) + "abcdefghijklmnopq",
         {{1, STARS}, {23, "abcdefghijklmnop"}, {24, record("q")}}, 24, 63,
         repeat('\0', 23 * 16) + "abcdefghijklmnop" + record("q")},
        {"Ctrl-U at the top does nothing", two, std::string(3, CTRLU), {{1, record("first row")}, {24, STARS}}, 1,
         62, two},
        {"Ctrl-D past 24 shows the rows after, from the file and then blank", thirty, std::string(10, CTRLD),
         {{1, record("row 11")}, {20, record("row 30")}, {21, BLANK}, {24, BLANK}}, 1, 62, thirty},
        {"Ctrl-D 30 times and Ctrl-U 30 times come back to rows 1 to 24", thirty,
         std::string(30, CTRLD) + std::string(30, CTRLU), {{1, record("row 1")}, {24, record("row 24")}}, 1, 62,
         thirty},
        {"row 124 is the last one a note can hold", "", std::string(100, CTRLD) + std::string(23, DOWN) + "z",
         {{24, record("z")}, {23, BLANK}}, 24, 63, repeat('\0', 123 * 16) + record("z")},
        {"row 125 cannot be stored", "", std::string(101, CTRLD) + std::string(23, DOWN) + "z", {{24, record("z")}},
         24, 63, ""},
        {"arrows go to column 62 of the row", "", "abc" + std::string(1, DOWN) + "d" + std::string(1, UP) + "X" +
         std::string(3, UP), {{1, "Xbc" + repeat('*', 13)}, {2, "d" + repeat('*', 15)}}, 1, 63,
         "Xbc" + repeat('*', 13) + "d" + repeat('*', 15)},  // Up on row 1 leaves the cursor
        {"Backspace writes its row as it shows", "", std::string("ab") + BS + BS + BS,
         {{1, "  " + repeat('*', 14)}}, 1, 62, "  " + repeat('*', 14)},
        {"the rubbed-out text does not come back", "", std::string("abc") + BS + BS,
         {{1, "a  " + repeat('*', 13)}}, 1, 63, "a  " + repeat('*', 13)},
        {"Backspace alone never writes", two, std::string(1, DOWN) + "\b\b" + std::string(1, UP) + "\b",
         {{1, record("first row")}, {2, record("second row")}}, 1, 62, two},
        {"other control keys and extended keys do nothing", "", std::string("\x01\x05\x1b\x7f\r") + F1 + "k",
         {{1, "k" + repeat('*', 15)}}, 1, 63, "k" + repeat('*', 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        std::snprintf(gamename, GAMENAMESIZE, "study.HBD");
        if (!c.before.empty()) {
            fs::create_directory("study");
            writefile("study/TXT00000.DAT", c.before);
        }
        const Shown shown = edit(s.tp, c.keys);
        for (const auto& [row, text] : c.rows) EXPECT_EQ(shown.rows[row], text) << "row " << row;
        EXPECT_EQ(shown.row, c.row);
        EXPECT_EQ(shown.col, c.col);
        EXPECT_TRUE(shown.cursor);
        EXPECT_EQ(readfile("study/TXT00000.DAT"), c.after);
        // Closed: the side panel is back and the cursor is off.
        EXPECT_EQ(textat(1, 62, 13), "Curr Linenum:");
        EXPECT_EQ(textat(2, 62, 18), std::string(18, ' '));
        EXPECT_FALSE(cursorshown());
    }
}

TEST(NoteEditor, ANoteIsNamedAfterTheLineAndTheCurrentNode) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "STUDY.HBD");
    struct Case {
        int line, index, number;
        const char* file;
    } cases[] = {
        {12, 5, 104, "STUDY/TXT12104.DAT"},
        {3, 7, 17, "STUDY/TXT03017.DAT"},
        // The start of a line has its note of its own, whatever slot 1000 holds.
        {3, ENDINDEX, 17, "STUDY/TXT03000.DAT"},
        {4, ENDINDEX, 0, "STUDY/TXT04000.DAT"},
    };
    for (const Case& c : cases) {
        linenum = static_cast<int16_t>(c.line);
        curindex = static_cast<int16_t>(c.index);
        nodes[c.index].number = c.number;
        edit(s.tp, "n");
        EXPECT_EQ(readfile(c.file), "n" + repeat('*', 15)) << c.file;
    }
}

TEST(NoteEditor, WithoutAStudyNameItAsksUntilTheNameIsGood) {
    test::Session s;
    ASSERT_EQ(gamename[0], 0);
    std::string prompt[6];
    std::vector<std::string> refusals;
    const char* bad[] = {"", "   ", "ninechars", "ninechars.x", "a.bcde", ".hidden", "a*b", "x/y", "abcdefgh.ijkl"};
    s.tp.wait(0.5).then([&] {
        for (int r = 1; r <= 5; ++r) prompt[r] = textat(r, 62, 18);
    });
    for (const char* name : bad) {
        s.tp.type(name).key(13).wait(1.5).then([&] { refusals.push_back(textat(5, 62, 8)); }).wait(2);
    }
    s.tp.type("  my.stu ").key(13);
    edit(s.tp, "hi");
    EXPECT_EQ(prompt[1], "There is no       ");
    EXPECT_EQ(prompt[2], "current game name ");
    EXPECT_EQ(prompt[3], "Please set one    ");
    EXPECT_EQ(prompt[4], "now. ?            ");
    ASSERT_EQ(refusals.size(), std::size(bad));
    for (const std::string& r : refusals) EXPECT_EQ(r, "bad name");
    EXPECT_STREQ(gamename, "my.stu");
    EXPECT_EQ(readfile("my/TXT00000.DAT"), "hi" + repeat('*', 14));
}

// The answer is judged whole, however long, and the prompt's row shows only
// what is part of it.
TEST(NoteEditor, TheNamePromptShowsAndJudgesTheWholeAnswer) {
    struct Case {
        const char* typed;
        const char* name;  // "" when refused
    } cases[] = {
        {"abcdefgh.ijkl", ""},  // 13 characters, four after the dot
        {"abcdefgh.ijk", "abcdefgh.ijk"},
        {"     abcdefgh", "abcdefgh"},  // blanks before it add nothing
        {"abcdefghi", ""},
        {"ab\bcd", "acd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::Session s;
        std::string refused;
        s.tp.wait(0.1).type(c.typed).key(13).wait(1).then([&] { refused = textat(5, 62, 8); });
        if (c.name[0] == 0) {
            // After "bad name" the row shows the next answer alone.
            std::string row;
            s.tp.wait(3).type("st").wait(0.1).then([&] { row = textat(4, 62, 19); }).key(13);
            edit(s.tp, "");
            EXPECT_EQ(refused, "bad name");
            EXPECT_EQ(row, "now. ? st" + std::string(10, ' '));
            EXPECT_STREQ(gamename, "st");
        } else {
            edit(s.tp, "");
            EXPECT_NE(refused, "bad name");
            EXPECT_STREQ(gamename, c.name);
        }
    }
}

// Backspace at the S and G prompts takes the character off the screen too.
TEST(NameEntry, BackspaceAtTheSaveAndLoadPromptsBlanksTheCharacter) {
    test::Session s;
    std::string saverow, loadrow;
    s.tp.move(560, 190).wait(0.01).key('S').type("abc").key(BS).wait(0.1).then([&] { saverow = textat(14, 62, 19); });
    s.tp.key(BS).key(BS).key(13).wait(0.1);
    s.tp.key('G').type("xyz").key(BS).key(BS).wait(0.1).then([&] { loadrow = textat(16, 62, 19); });
    s.tp.key(BS).key(13).wait(0.1);
    test::runloop(s.tp);
    EXPECT_EQ(saverow, "? ab" + std::string(15, ' '));
    EXPECT_EQ(loadrow, "?  x" + std::string(15, ' '));
}

TEST(NoteEditor, AFolderThatIsThereLeavesNoFlagForTheFileCommands) {
    test::Session s;
    fs::create_directory("kept");
    std::snprintf(gamename, GAMENAMESIZE, "kept");
    edit(s.tp, "a");
    EXPECT_EQ(accessflag, 0);
    EXPECT_EQ(notfoundflag, 0);
    EXPECT_EQ(readfile("kept/TXT00000.DAT"), "a" + repeat('*', 15));
    // A save afterwards writes the study under the same name at once.
    s.tp.move(560, 190).wait(0.01).key('S').key(13).wait(0.5);
    test::runloop(s.tp);
    EXPECT_TRUE(fs::exists("kept.GAM"));
    EXPECT_EQ(fs::file_size("kept.GAM"), 16016u);
}

TEST(NoteEditor, AFolderThatCannotBeMadeIsReportedOnceAndTheEditorCloses) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "nodir\\x.HBD");  // as a save into a folder that has gone leaves it
    int messages = 0;
    for (int i = 0; i < 3; ++i) {
        s.tp.wait(2).then([&] { messages += currentmode() == TEXTMODE && textat(12, 20, 17) == "Path Not Found..."; });
        s.tp.wait(5).key('k');
    }
    noteeditor();
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(nopathflag, 0);
    EXPECT_EQ(textat(1, 62, 13), "Curr Linenum:");
    EXPECT_FALSE(cursorshown());
}

// Every note that cannot be opened is reported, once, and the editor stays
// shut: keys typed for it meanwhile run no command.
TEST(NoteEditor, ANoteThatCannotBeOpenedIsReportedAndItsKeysAreNoCommands) {
    struct Case {
        const char* what;
        const char* message;
    } cases[] = {
        {"a file where the folder goes", "Note folder cannot be made."},
        {"a folder that may not be written", "Note file cannot be opened."},
        {"a folder where the note file goes", "Note file cannot be opened."},
        {"an error the table does not name", "Note folder cannot be made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        const std::string what = c.what;
        if (what == "a file where the folder goes") writefile("plain", "x");
        if (what == "a folder that may not be written") s.tp.inject(Device::open, "TXT", -EACCES, 100);
        if (what == "a folder where the note file goes") fs::create_directories("plain/TXT00000.DAT");
        if (what == "an error the table does not name") s.tp.inject(Device::mkdir, "", -EXDEV, 100);
        std::snprintf(gamename, GAMENAMESIZE, "plain.HBD");
        int messages = 0;
        bool was = false;
        std::string shown;
        s.tp.move(200, 100).wait(0.05).press(2).wait(0.5).type("hit").wait(0.5).release(2);
        for (int i = 0; i < 16; ++i) {
            s.tp.wait(0.5).then([&] {
                const bool now = currentmode() == TEXTMODE;
                if (now && !was && messages++ == 0) shown = textat(12, 20, 27);
                was = now;
            });
        }
        s.tp.move(560, 190).wait(0.5);
        s.tp.grace = 2;
        test::runloop(s.tp, 50);  // a command waiting for keys would end the script here
        EXPECT_EQ(messages, 1);
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(textat(1, 62, 13), "Curr Linenum:");
        EXPECT_EQ(textat(5, 62, 14), "New Line num: ");
        EXPECT_EQ(nodenum, 0);
        EXPECT_EQ(accessflag, 0);
    }
}

// A disk that fills while a note is typed: the message comes once, typing
// goes on in the panel, and the rows are written when there is room again;
// what never found room is said at the close.
TEST(NoteEditor, ADiskThatFillsWhileANoteIsTypedLosesNothingShown) {
    for (bool room : {true, false}) {
        SCOPED_TRACE(room ? "room again" : "still full");
        test::Session s;
        std::snprintf(gamename, GAMENAMESIZE, "full.HBD");
        s.tp.inject(Device::write, "TXT", 61, room ? 10 : 100000);  // one try for each of the ten keys
        int messages = 0;
        bool was = false;
        std::string notice;
        const std::string board = test::boardbits();
        s.tp.wait(0.01);
        // Ten keys while the disk is full: "abcdef", Backspace, Down and "xyz".
        script(s.tp, std::string("abcdef") + BS + DOWN + "xyz");
        for (int i = 0; i < 20; ++i) {
            s.tp.wait(0.5).then([&] {
                const bool now = currentmode() == TEXTMODE;
                messages += now && !was;
                was = now;
            });
        }
        Shown shown;
        if (room) {
            s.tp.key('!');  // the room is back: this key writes every row waiting
        }
        s.tp.wait(0.5).then([&] {
            for (int r = 1; r <= 24; ++r) shown.rows[r] = textat(r, 62, 16);
            shown.row = cursorrow(), shown.col = cursorcol();
            shown.cursor = cursorshown();
        });
        s.tp.key(CTRLQ).wait(1).then([&] { notice = textat(6, 62, 15) + "|" + textat(7, 62, 16); });
        const double start = s.tp.elapsed();
        noteeditor();
        EXPECT_EQ(messages, 1);
        EXPECT_LT(s.tp.elapsed() - start, 14);
        EXPECT_EQ(shown.rows[1], "abcde " + repeat('*', 10));
        EXPECT_EQ(shown.rows[2], (room ? "xyz!" : "xyz") + repeat('*', room ? 12 : 13));
        EXPECT_EQ(shown.row, 2);  // the cursor where the typing left it
        EXPECT_EQ(shown.col, room ? 66 : 65);
        EXPECT_TRUE(shown.cursor);
        EXPECT_EQ(test::boardbits(), board);  // nothing drawn on the board
        if (room) {
            EXPECT_EQ(readfile("full/TXT00000.DAT"), shown.rows[1] + shown.rows[2]);
            EXPECT_NE(notice, "Disk full: rows|of note not kept");
        } else {
            EXPECT_EQ(readfile("full/TXT00000.DAT"), "");
            EXPECT_EQ(notice, "Disk full: rows|of note not kept");
        }
    }
}

TEST(NoteEditor, OnePressOfTheRightButtonOpensItOnce) {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "once");
    bool open = false;
    // Pressed over the board; closed while the button is still down; let go a second later.
    s.tp.move(200, 100).wait(0.05).press(2).wait(0.2).type("one").wait(0.2).then([&] {
        open = textat(1, 62, 16) == "one" + repeat('*', 13);
    });
    s.tp.key(CTRLQ).wait(1).release(2).wait(0.2).move(560, 190).wait(0.2);
    s.tp.grace = 2;
    test::runloop(s.tp, 50);  // a second opening would wait for keys until the script's grace is over
    EXPECT_TRUE(open);
    EXPECT_EQ(readfile("once/TXT00000.DAT"), "one" + repeat('*', 13));
    EXPECT_EQ(textat(1, 62, 13), "Curr Linenum:");
    EXPECT_EQ(textat(5, 62, 14), "New Line num: ");
}

TEST(NoteEditor, AStudyOfOlderVersionsInUpperCaseIsOpenedByItsLowerCaseName) {
    test::Session s;
    test::play(s.tp, 23, 43);  // c2-c4
    s.tp.move(560, 190).wait(0.01).key('S').type("tmp").key(13).wait(0.01);
    test::runloop(s.tp);
    // The files as older versions wrote them: names in upper case.
    fs::rename("tmp.GAM", "STUDY.GAM");
    fs::rename("tmp.HBD", "STUDY.HBD");
    gamename[0] = 0;
    fs::create_directory("STUDY");
    writefile("STUDY/TXT00001.DAT", record("c4 the English") + record("opening"));
    s.tp.move(560, 190).wait(0.01).key('G').type("study").key(13).wait(0.5);
    test::runloop(s.tp);
    ASSERT_STREQ(gamename, "study.HBD");  // loaded from STUDY.GAM and STUDY.HBD
    ASSERT_EQ(curindex, 0);
    ASSERT_EQ(nodes[0].number, 1);
    const Shown shown = edit(s.tp, std::string(2, DOWN) + "!");
    EXPECT_EQ(shown.rows[1], record("c4 the English"));
    EXPECT_EQ(shown.rows[2], record("opening"));
    EXPECT_EQ(shown.rows[3], "!" + repeat('*', 15));
    EXPECT_FALSE(fs::exists("study"));
    EXPECT_EQ(readfile("STUDY/TXT00001.DAT"), record("c4 the English") + record("opening") + "!" + repeat('*', 15));
}
