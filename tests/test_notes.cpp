// Note files: their names, their folder in any letter case, and the rows read
// and written as 16-byte records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/notes.h"
#include "platform/files.h"
#include "shell/errors.h"
#include "support.h"

using namespace lw;
using lw::test::readfile;
using lw::test::writefile;
namespace fs = std::filesystem;

namespace {

std::string row(const NoteRow& r) { return std::string(r, NOTEWIDTH); }

const std::string STARS(16, '*');

}  // namespace

TEST(NoteFiles, NamesPadLineAndNumberAndTakeTheFolderBeforeTheDot) {
    struct Case {
        const char* study;
        int line, number;
        const char* folder;
        const char* file;
    } cases[] = {
        {"STUDY", 3, 17, "STUDY", "STUDY\\TXT03017.DAT"},
        {"STUDY.HBD", 12, 104, "STUDY", "STUDY\\TXT12104.DAT"},
        {"ab.c", 0, 0, "ab", "ab\\TXT00000.DAT"},
        {"openings", 99, 999, "openings", "openings\\TXT99999.DAT"},
        {"x", 5, 1000, "x", "x\\TXT051000.DAT"},  // four digits where the number has them
        {"x", -1, -7, "x", "x\\TXT00000.DAT"},
    };
    for (const Case& c : cases) {
        char folder[NOTENAMESIZE], file[NOTENAMESIZE];
        notefolder(c.study, folder, sizeof folder);
        notefilename(c.study, c.line, c.number, file, sizeof file);
        EXPECT_STREQ(folder, c.folder) << c.study;
        EXPECT_STREQ(file, c.file) << c.study << " " << c.line << " " << c.number;
    }
}

TEST(NoteFiles, RowsAreRecordsAndGapsAndMissingRowsAreNeverTyped) {
    test::Session s(false);
    const int f = opennote("game.HBD", 2, 5);
    ASSERT_NE(f, 0);
    EXPECT_TRUE(fs::is_directory("game"));
    EXPECT_EQ(accessflag, 0);
    NoteRow rows[30];
    EXPECT_EQ(readnoterows(f, rows, 30, 24), 24);  // a new note: all never typed
    EXPECT_EQ(row(rows[0]), STARS);
    EXPECT_EQ(row(rows[23]), STARS);
    writenoterow(f, 1, "Hello***********");
    writenoterow(f, 4, "fourth row      ");  // rows 2 and 3 become a gap of zero bytes
    closefile(f);
    EXPECT_EQ(readfile("game/TXT02005.DAT"), std::string("Hello***********") + std::string(32, '\0') + "fourth row      ");

    const int g = opennote("game", 2, 5);
    EXPECT_EQ(accessflag, 0);  // the folder was there: no failure recorded
    EXPECT_EQ(readnoterows(g, rows, 30, 0), 4);
    EXPECT_EQ(row(rows[0]), "Hello***********");
    EXPECT_EQ(row(rows[1]), STARS);
    EXPECT_EQ(row(rows[2]), STARS);
    EXPECT_EQ(row(rows[3]), "fourth row      ");
    EXPECT_EQ(readnoterows(g, rows, 2, 24), 2);  // never more than the table holds
    closefile(g);
}

TEST(NoteFiles, UpperCaseFolderAndFileOfOlderVersionsAreFoundFromLowerCase) {
    test::Session s(false);
    fs::create_directory("STUDY");
    writefile("STUDY/TXT03017.DAT", "from an old one ab");  // 18 bytes: one whole row
    const int f = opennote("study", 3, 17);
    ASSERT_NE(f, 0);
    EXPECT_EQ(accessflag, 0);
    NoteRow rows[24];
    EXPECT_EQ(readnoterows(f, rows, 24, 24), 24);
    EXPECT_EQ(row(rows[0]), "from an old one ");
    EXPECT_EQ(row(rows[1]), STARS);
    writenoterow(f, 2, "second          ");
    closefile(f);
    EXPECT_FALSE(fs::exists("study"));
    EXPECT_EQ(readfile("STUDY/TXT03017.DAT"), "from an old one second          ");
}
