// Study files: the name entry and its rules, the records byte for byte, and
// loads of good, short and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "drive.h"
#include "files/gamefiles.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"
#include "treecheck.h"

using namespace lw;
using lw::test::readfile;
using lw::test::writefile;
using lw::test::save;
using lw::test::load;
using lw::test::nline;
using lw::test::noderecord;
using lw::test::arrow;
using lw::test::command;
using lw::test::play;
using lw::test::textat;
namespace fs = std::filesystem;

namespace {

std::string nodebytes() { return std::string(reinterpret_cast<const char*>(nodes), sizeof nodes); }

}  // namespace

TEST(GameFiles, SavedRecordsMatchTheLayoutByteForByte) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    play(s.tp, 12, 33);
    command(s.tp, 'T');  // a freed slot keeps its squares and texts
    save(s.tp, "study");
    std::string game;
    game += noderecord(1, 0, 25, 45, "MT", "RM", 1, -1);
    game += noderecord(2, 0, 75, 55, "MT", "RM", 1000, 0);
    game += noderecord(0, -1, 12, 33, "MT", "RM", 1000, -1);
    const std::string untouched = noderecord(0, -1, 0, 0, "\0\0", "\0\0", 0, 0);
    for (int k = 3; k <= 1000; ++k) game += untouched;
    ASSERT_EQ(game.size(), 16016u);
    EXPECT_EQ(readfile("study.GAM"), game);
    std::string lines;
    const char* initial[8] = {"WRWNWBWQWKWBWNWR", "WPWPWPWPWPWPWPWP", "MTMTMTMTMTMTMTMT", "MTMTMTMTMTMTMTMT",
                              "MTMTMTMTMTMTMTMT", "MTMTMTMTMTMTMTMT", "BPBPBPBPBPBPBPBP", "BRBNBBBQBKBBBNBR"};
    for (int rank = 1; rank <= 8; ++rank) {
        lines += initial[rank - 1];
        if (rank < 8) lines += "KOKO";  // cells 19 and 20 (29 and 30, ...)
    }
    EXPECT_EQ(readfile("study.HBD"), lines);
    EXPECT_STREQ(gamename, "study.HBD");
}

TEST(GameFiles, TheLineFileHoldsEveryLineUpToTheHighest) {
    test::Session s;
    arrow(s.tp, 72);
    arrow(s.tp, 72);
    save(s.tp, "two");
    EXPECT_EQ(fs::file_size("two.HBD"), 3u * 156);
    // Enter alone saves under the current name again; the panel shows it first.
    std::string shown;
    s.tp.move(560, 190).wait(0.01).key('S').wait(0.01).then([&] { shown = textat(16, 62, 9); }).key(13).wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(shown, "two.HBD  ");
}

TEST(GameFiles, NameRules) {
    struct Case {
        const char* typed;
        const char* game;  // nullptr: refused
    };
    const Case cases[] = {{"study", "study.GAM"}, {"study.", "study.GAM"}, {"study.x", "study.GAM"},
                          {"abcdefgh.ijk", "abcdefgh.GAM"}, {"abcdefgh", "abcdefgh.GAM"}, {"abcdefghi", nullptr},
                          {"abcdefghi.x", nullptr}, {"ab.cdef", nullptr}, {"NODIR\\A", "NODIR\\A.GAM"}};
    for (const Case& c : cases) {
        char game[64], line[64];
        const bool ok = studyfilenames(c.typed, game, line, sizeof game);
        EXPECT_EQ(ok, c.game != nullptr) << c.typed;
        if (ok && c.game != nullptr) {
            EXPECT_STREQ(game, c.game) << c.typed;
            EXPECT_EQ(std::string(line).substr(std::string(line).size() - 4), ".HBD");
        }
    }
}

TEST(GameFiles, NameEntryKeyByKey) {
    test::Session s;
    // a, b, Backspace, c gives "ac"; a first Backspace changes nothing; a refused name is asked again.
    std::string asked;
    s.tp.move(560, 190).wait(0.01).key('S').type("abcdefghi").key(13);
    s.tp.wait(0.2).then([&] { asked = textat(14, 62, 11); });
    s.tp.key(8).type("ab").key(8).type("c").key(13).wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(asked, "?          ");  // refused, the prompt row blanked and asked again
    EXPECT_TRUE(fs::exists("ac.GAM"));
    EXPECT_FALSE(fs::exists("abcdefghi.GAM"));
    EXPECT_GE(s.tp.bells(), 2);  // a beep for each name checked
    // No name and no current name: nothing is saved.
    gamename[0] = 0;
    const int files = static_cast<int>(std::distance(fs::directory_iterator("."), fs::directory_iterator()));
    s.tp.move(560, 190).wait(0.01).key('S').key(13).wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), files);
}

TEST(GameFiles, SavingUnderAMissingDirectoryAsksAgain) {
    test::Session s;
    std::string shown;
    s.tp.move(560, 190).wait(0.01).key('S').type("NODIR\\A").key(13);
    s.tp.wait(2).then([&] { shown = textat(12, 20, 17); }).wait(5).key('k');  // the key after the message
    s.tp.type("here").key(13).wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(shown, "Path Not Found...");
    EXPECT_TRUE(fs::exists("here.GAM"));
    EXPECT_EQ(nopathflag, 0);
}

TEST(GameFiles, ASaveThatCannotWriteNeverLooksLikeASuccess) {
    test::Session s;
    accessflag = -1;  // left over from earlier: it says nothing about this save
    save(s.tp, "fine");
    EXPECT_TRUE(fs::exists("fine.GAM"));
    EXPECT_STREQ(gamename, "fine.HBD");
    s.tp.inject(Device::open, "locked.GAM", 75, 1);
    save(s.tp, "locked");
    EXPECT_FALSE(fs::exists("locked.GAM"));
    EXPECT_FALSE(fs::exists("locked.HBD"));
    EXPECT_STREQ(gamename, "fine.HBD");
}

TEST(GameFiles, SaveAndLoadKeepLinesAndTheirBranches) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    play(s.tp, 17, 36);
    arrow(s.tp, 72);  // line 1 after node 3
    play(s.tp, 72, 52);
    play(s.tp, 16, 52);
    arrow(s.tp, 72);  // line 2 after node 5 of line 1
    arrow(s.tp, 80);
    arrow(s.tp, 80);
    const std::string before = nodebytes();
    BranchRecord branches[3];
    std::memcpy(branches, linebranch, sizeof branches);
    save(s.tp, "keep");
    // The program started again, then the load.
    startup("");
    studysetup();
    play(s.tp, 24, 44);
    load(s.tp, "keep");
    EXPECT_EQ(nodebytes(), before);
    EXPECT_EQ(highline, 2);
    for (int line = 0; line <= 2; ++line) {
        EXPECT_EQ(linebranch[line].inuse, -1) << line;
        EXPECT_EQ(linebranch[line].branchnode, branches[line].branchnode) << line;
        EXPECT_EQ(linebranch[line].parentline, branches[line].parentline) << line;
    }
    EXPECT_EQ(decodebranch(1), 3);
    EXPECT_EQ(decodebranch(2), 5);
    // The position shown is node 0's, and it is Black's move.
    EXPECT_EQ(curindex, 0);
    EXPECT_EQ(nodenum, 1);
    EXPECT_EQ(whiteturn, 0);
    EXPECT_EQ(board[45], code("WP"));
    EXPECT_EQ(movelist[74][1], 64);  // the moves generated are Black's
    EXPECT_EQ(movelist[45][1], 0);
    // Switching and stepping behave as before the save.
    arrow(s.tp, 72);
    EXPECT_EQ(linenum, 1);
    EXPECT_EQ(nodenum, 3);
    EXPECT_EQ(whiteturn, 0);
    EXPECT_EQ(board[36], code("WN"));
    command(s.tp, 'L');
    EXPECT_EQ(nodenum, 5);
    EXPECT_EQ(board[52], code("WB"));
    arrow(s.tp, 72);
    EXPECT_EQ(nodenum, 5);
    play(s.tp, 71, 61);
    EXPECT_EQ(nodes[curindex].previndex, searchnode(5, 1));
}

TEST(GameFiles, LoadingRefusesWhatIsNotAStudyAndKeepsTheStudyInMemory) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    save(s.tp, "good");
    const std::string good = readfile("good.GAM");
    play(s.tp, 17, 36);
    const std::string inmemory = nodebytes();
    auto patched = [&](int slot, int offset, int value) {
        std::string g = good;
        g[slot * 16 + offset] = static_cast<char>(value & 0xFF);
        g[slot * 16 + offset + 1] = static_cast<char>((value >> 8) & 0xFF);
        return g;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"short", good.substr(0, 1600)},
        {"long", good + "xx"},
        {"empty", ""},
        {"line out of range", patched(1, 2, 100)},
        {"square off the board", patched(1, 4, 19)},
        {"link out of the store", patched(0, 12, 2000)},
        {"link to a free slot", patched(1, 12, 7)},
        {"previous link out of the store", patched(1, 14, -7)},
        {"circle", patched(1, 12, 0)},
        {"number out of range", patched(1, 0, 30000)},
        {"bad piece code", [&] {
             std::string g = good;
             g[16 + 8] = 'Z';
             return g;
         }()},
    };
    for (const Case& c : cases) {
        writefile("bad.GAM", c.bytes);
        std::string shown;
        s.tp.move(560, 190).wait(0.01).key('G').type("bad").key(13).wait(1).then([&] { shown = textat(6, 62, 17); });
        s.tp.wait(3).key(13).wait(0.01);  // asked again: Enter leaves
        test::runloop(s.tp);
        EXPECT_EQ(shown, "Not a study file:") << c.what;
        EXPECT_EQ(nodebytes(), inmemory) << c.what;
        EXPECT_EQ(nodenum, 3) << c.what;
    }
    // A missing game file: "File not found", asked again, nothing made.
    s.tp.move(560, 190).wait(0.01).key('G').type("nothing").key(13).wait(6).key(13).wait(0.01);
    test::runloop(s.tp);
    EXPECT_FALSE(fs::exists("nothing.GAM"));
    EXPECT_EQ(nodebytes(), inmemory);
    EXPECT_STREQ(gamename, "");  // the empty entry that ended the load
}

TEST(GameFiles, AShortOrMissingLineFileIsRebuiltFromTheMoves) {
    for (const bool missing : {false, true}) {
        test::Session s;
        play(s.tp, 25, 45);
        play(s.tp, 75, 55);
        arrow(s.tp, 72);  // line 1 after node 2
        play(s.tp, 17, 36);
        save(s.tp, "part");
        static Code row1[91];
        std::memcpy(row1, linestart[1], sizeof row1);
        if (missing)
            fs::remove("part.HBD");
        else
            fs::resize_file("part.HBD", 156 + 10);  // line 0 and a few cells of line 1
        newstudy();
        load(s.tp, "part");
        SCOPED_TRACE(missing ? "missing" : "short");
        EXPECT_EQ(highline, 1);
        for (int c = 11; c <= 88; ++c) EXPECT_EQ(linestart[1][c], row1[c]) << c;
        arrow(s.tp, 72);
        EXPECT_EQ(nodenum, 2);
        EXPECT_EQ(whiteturn, -1);
        EXPECT_EQ(board[55], code("BP"));
        EXPECT_FALSE(missing && fs::exists("part.HBD"));  // loading makes no file
    }
}

TEST(GameFiles, DamagedFilesAreRefusedOrLoadSoundly) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    arrow(s.tp, 72);
    play(s.tp, 17, 36);
    play(s.tp, 82, 63);
    nline(s.tp, "0");
    play(s.tp, 24, 44);  // line 2 from the initial position
    save(s.tp, "seed");
    const std::string game = readfile("seed.GAM"), lines = readfile("seed.HBD");
    std::mt19937 rng(7);
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        std::string g = game, h = lines;
        const int flips = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int i = 0; i < flips; ++i) {
            std::string& f = (rng() % 4 == 0) ? h : g;
            const size_t at = (rng() % 8 == 0) ? rng() % f.size() : rng() % (16 * 8);  // mostly the slots in use
            f[at] = static_cast<char>(rng());
        }
        writefile("bent.GAM", g);
        writefile("bent.HBD", h);
        s.tp.move(560, 190).wait(0.01).key('G').type("bent").key(13).wait(4).key(13).wait(0.01);
        test::runloop(s.tp);
        loaded += std::strcmp(gamename, "bent.HBD") == 0;
        // Whatever was loaded is a sound tree, and every line can be walked to its end and back.
        test::walklines("round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
    // Both kinds of damage came up: files refused and files still loaded.
    EXPECT_GT(loaded, 10);
    EXPECT_LT(loaded, 140);
}
