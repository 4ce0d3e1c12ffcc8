// A study is never lost on disk and every study written loads again: saves
// that fail at any step, files written by older versions in ordinary use,
// hand-made and damaged pairs, and the pair read and written as plain bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive.h"
#include "files/gamefiles.h"
#include "platform/display.h"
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

std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

const std::string FREE = noderecord(0, -1, 0, 0, "MT", "RM", 1000, -1);

// A game file from the records of its first slots; the rest free.
std::string gamefile(const std::vector<std::string>& slots, const std::string& slot1000 = FREE) {
    std::string g;
    for (const std::string& r : slots) g += r;
    while (g.size() < 1000 * 16) g += FREE;
    return g + slot1000;
}

// Runs the loop over the script; true when the program ended on the way.
bool runtoend(TestPlatform& tp) {
    try {
        test::runloop(tp);
    } catch (const ProgramEnd&) {
        return true;
    }
    return false;
}

// Everything of the study in memory that a load could change.
std::string studybytes() {
    std::string s(reinterpret_cast<const char*>(nodes), sizeof nodes);
    s.append(reinterpret_cast<const char*>(linestart), sizeof linestart);
    s.append(reinterpret_cast<const char*>(linebranch), sizeof linebranch);
    s += le16(highline);
    return s;
}

// What a study means: its nodes, and the start and branch point of every line in use.
std::string studymeaning() {
    std::string s(reinterpret_cast<const char*>(nodes), sizeof nodes);
    s += le16(highline);
    for (int line = 0; line <= highline; ++line) {
        const BranchRecord& b = linebranch[line];
        s += le16(b.inuse);
        if (b.inuse != -1) continue;
        s += le16(b.branchnode) + le16(b.parentline);
        s.append(reinterpret_cast<const char*>(&linestart[line][11]), 80 * sizeof(Code));
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- files the program writes load again

TEST(StudyFiles, AStudyWithAllHundredLinesLoadsAgain) {
    test::Session s;
    play(s.tp, 25, 45);
    for (int i = 0; i < 99; ++i) arrow(s.tp, 72);
    ASSERT_EQ(highline, 99);
    save(s.tp, "full");
    EXPECT_EQ(fs::file_size("full.HBD"), 100u * 156);
    startup("");
    studysetup();
    load(s.tp, "full");
    EXPECT_STREQ(gamename, "full.HBD");
    EXPECT_EQ(highline, 99);
    for (int line = 1; line < LINES; ++line) {
        EXPECT_EQ(linebranch[line].inuse, -1) << line;
        EXPECT_EQ(decodebranch(line), 1) << line;
    }
    nline(s.tp, "99");
    EXPECT_EQ(linenum, 99);
    EXPECT_EQ(board[45], code("WP"));
    EXPECT_EQ(whiteturn, 0);
}

TEST(StudyFiles, ALineOfAThousandHalfMovesLoadsAndSteps) {
    // Knights going back and forth: slots 0..999, numbers 1..1000, one line.
    test::Session s;
    std::vector<std::string> slots;
    const int hops[4][2] = {{12, 33}, {82, 63}, {33, 12}, {63, 82}};
    for (int k = 0; k < 1000; ++k) {
        const auto& h = hops[k % 4];
        slots.push_back(noderecord(k + 1, 0, h[0], h[1], "MT", "RM", k == 999 ? 1000 : k + 1, k - 1));
    }
    writefile("long.GAM", gamefile(slots));
    load(s.tp, "long");
    ASSERT_STREQ(gamename, "long.HBD");
    EXPECT_EQ(readfile("long.GAM"), std::string(reinterpret_cast<const char*>(nodes), sizeof nodes));
    command(s.tp, 'L');
    EXPECT_EQ(nodenum, 1000);
    EXPECT_EQ(board[12], code("WN"));
    EXPECT_EQ(board[82], code("BN"));
}

TEST(StudyFiles, SavingOverALongerGameFileLeavesAStudyOfTheRightLength) {
    test::Session s;
    writefile("over.GAM", std::string(40000, 'x'));
    writefile("over.HBD", std::string(20000, 'y'));
    play(s.tp, 25, 45);
    save(s.tp, "over");
    EXPECT_EQ(fs::file_size("over.GAM"), 16016u);
    EXPECT_EQ(fs::file_size("over.HBD"), 156u);
    const std::string before = studymeaning();
    newstudy();
    load(s.tp, "over");
    EXPECT_STREQ(gamename, "over.HBD");
    EXPECT_EQ(studymeaning(), before);
}

TEST(StudyFiles, ALineRemovedByATakeBackStaysRemoved) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    arrow(s.tp, 72);  // line 1 after e7-e5
    play(s.tp, 17, 36);
    nline(s.tp, "0");
    play(s.tp, 24, 44);  // line 2 from the initial position
    nline(s.tp, "0");
    command(s.tp, 'L');
    command(s.tp, 'T');  // e7-e5 taken back: line 1 goes with it
    ASSERT_EQ(linebranch[1].inuse, 0);
    ASSERT_EQ(highline, 2);
    play(s.tp, 75, 55);  // and played again: line 1's start position is back in the study
    save(s.tp, "gone");
    EXPECT_EQ(readfile("gone.HBD").substr(156, 2), "NU");
    startup("");
    studysetup();
    load(s.tp, "gone");
    EXPECT_EQ(highline, 2);
    EXPECT_EQ(linebranch[1].inuse, 0);
    EXPECT_EQ(linebranch[2].inuse, -1);
    arrow(s.tp, 72);  // Up passes over the removed line
    EXPECT_EQ(linenum, 2);
}

TEST(StudyFiles, TheMovesWinOverTheLineFile) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    arrow(s.tp, 72);  // line 1 after e7-e5
    play(s.tp, 17, 36);
    save(s.tp, "moves");
    Code row1[91];
    std::memcpy(row1, linestart[1], sizeof row1);
    // The line file says line 1 starts with the white queen on d5.
    std::string h = readfile("moves.HBD");
    const int d5 = 78 + (54 - 11);
    h[2 * d5] = 'W', h[2 * d5 + 1] = 'Q';
    writefile("moves.HBD", h);
    newstudy();
    load(s.tp, "moves");
    ASSERT_STREQ(gamename, "moves.HBD");
    for (int cell = 11; cell <= 88; ++cell) EXPECT_EQ(linestart[1][cell], row1[cell]) << cell;
    arrow(s.tp, 72);
    EXPECT_EQ(board[54], MT);
    EXPECT_EQ(board[55], code("BP"));
}

TEST(StudyFiles, AFlagLeftByAnEarlierStepDoesNotSpoilASave) {
    test::Session s;
    play(s.tp, 25, 45);
    // A missing image file, a failed note: the flags they left behind.
    notfoundflag = badnameflag = nopathflag = accessflag = -1;
    const int bells = s.tp.bells();
    save(s.tp, "flags");
    EXPECT_EQ(fs::file_size("flags.GAM"), 16016u);
    EXPECT_STREQ(gamename, "flags.HBD");
    EXPECT_EQ(s.tp.bells() - bells, 1);  // one name checked: not asked again
}

// ---------------------------------------------------------------- files written by older versions

TEST(StudyFiles, FilesOlderVersionsWriteInOrdinaryUseLoad) {
    struct Case {
        const char* what;
        std::vector<std::string> slots;
        std::string slot1000;
        // The moves of line `line`, stepped through from its start with "F".
        int line;
        std::vector<int> squares;  // tosquare of each move along the line
    };
    const Case cases[] = {
        // e4 e5, B, then d5 over e5: e5 stays in line 0 and nothing links to it.
        {"unlinked node",
         {noderecord(1, 0, 25, 45, "MT", "RM", 2, -1), noderecord(2, 0, 75, 55, "MT", "RM", 1000, 0),
          noderecord(2, 0, 74, 54, "MT", "RM", 1000, 0)},
         FREE, 0, {45, 54}},
        // Line 1 from the initial position: its first move went to slot 1000.
        {"record in slot 1000",
         {noderecord(1, 0, 25, 45, "MT", "RM", 1000, -1), noderecord(2, 1, 75, 55, "MT", "RM", 1000, 1000)},
         noderecord(1, 1, 24, 44, "MT", "RM", 1, 1000), 1, {44, 55}},
        // Back at line 0's start before any move: its first move went to slot 1000.
        {"line 0 beginning in slot 1000",
         {noderecord(0, 0, 0, 0, "MT", "RM", 1000, -1), noderecord(2, 0, 75, 55, "MT", "RM", 1000, 1000)},
         noderecord(1, 0, 25, 45, "MT", "RM", 1, 1000), 0, {45, 55}},
        // Two first nodes in line 1: stepping finds the lower slot's.
        {"two first nodes in one line",
         {noderecord(1, 0, 25, 45, "MT", "RM", 1000, -1), noderecord(2, 1, 75, 55, "MT", "RM", 1000, 0),
          noderecord(2, 1, 74, 54, "MT", "RM", 1000, 0)},
         FREE, 1, {55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        writefile("old.GAM", gamefile(c.slots, c.slot1000));
        // The line file: every line from the initial position.
        std::string row;
        static Code initial[100];
        initialposition(initial);
        for (int cell = 11; cell <= 88; ++cell) row += std::string(initial[cell].c, 2);
        writefile("old.HBD", row + row);
        load(s.tp, "old");
        ASSERT_STREQ(gamename, "old.HBD");
        EXPECT_EQ(nodes[ENDINDEX].line, -1);
        if (c.line == 0) {
            EXPECT_EQ(nodes[0].tosquare, c.squares[0]);  // line 0 begins in slot 0, shown after the load
            EXPECT_EQ(board[c.squares[0]], code("WP"));
        }
        // Every node in use is reached by stepping; every line has one first node.
        int inuse = 0;
        for (int i = 0; i < ENDINDEX; ++i) inuse += nodes[i].line != -1;
        EXPECT_EQ(inuse, static_cast<int>(c.squares.size()) + (c.line == 0 ? 0 : 1));
        test::walklines(c.what);
        gotoline(c.line);
        for (const int to : c.squares) {
            stepmove("F");
            ASSERT_LT(curindex, ENDINDEX);
            EXPECT_EQ(nodes[curindex].tosquare, to);
        }
        const int last = curindex;
        stepmove("F");
        EXPECT_EQ(curindex, last);  // the line ends there
    }
}

// ---------------------------------------------------------------- damaged and hand-made files

TEST(StudyFiles, DamagedStudiesAreRefusedOrLoadSoundly) {
    const std::string e4 = noderecord(1, 0, 25, 45, "MT", "RM", 1, -1);
    const std::string e5 = noderecord(2, 0, 75, 55, "MT", "RM", 1000, 0);
    auto with = [&](int slot, const std::string& r, std::vector<std::string> slots) {
        if (slots.size() <= static_cast<size_t>(slot)) slots.resize(slot + 1, FREE);
        slots[slot] = r;
        return slots;
    };
    const std::vector<std::string> base = {e4, e5};
    // A slot in use after the load; every slot not listed is free.
    struct Kept {
        int slot, line, number, previndex, nextindex;
    };
    struct Case {
        const char* what;
        std::string game;
        bool loads;
        std::vector<Kept> kept = {};  // none given: not looked at
    };
    std::vector<Case> cases = {
        {"the pair as saved", gamefile(base), true},
        {"short", gamefile(base).substr(0, 16000), false},
        {"long", gamefile(base) + std::string(16, '\0'), false},
        {"empty", "", false},
        {"next link to itself", gamefile(with(1, noderecord(2, 0, 75, 55, "MT", "RM", 1, 0), base)), false},
        {"previous link to itself", gamefile(with(1, noderecord(2, 0, 75, 55, "MT", "RM", 1000, 1), base)), false},
        {"circle of two", gamefile({noderecord(1, 0, 25, 45, "MT", "RM", 1, 1), noderecord(2, 0, 75, 55, "MT", "RM", 0, 0)}),
         false},
        {"circle through the predecessors",
         gamefile({e4, e5, noderecord(3, 1, 12, 33, "MT", "RM", 1000, 3), noderecord(4, 1, 82, 63, "MT", "RM", 2, 2)}), false},
        {"line -2", gamefile(with(1, noderecord(2, -2, 75, 55, "MT", "RM", 1000, 0), base)), false},
        {"line 100", gamefile(with(1, noderecord(2, 100, 75, 55, "MT", "RM", 1000, 0), base)), false},
        {"line 99", gamefile({noderecord(1, 0, 25, 45, "MT", "RM", 1000, -1), noderecord(2, 99, 75, 55, "MT", "RM", 1000, 0)}),
         true},
        {"number 1001", gamefile(with(1, noderecord(1001, 0, 75, 55, "MT", "RM", 1000, 0), base)), false},
        // e4 e5 in line 0 and Nf3 in line 1 after e5, numbered 5, 7 and 9: counted again from the moves.
        {"numbers that do not count the moves",
         gamefile({noderecord(5, 0, 25, 45, "MT", "RM", 1, -1), noderecord(7, 0, 75, 55, "MT", "RM", 1000, 0),
                   noderecord(9, 1, 17, 36, "MT", "RM", 1000, 1)}),
         true,
         {{0, 0, 1, -1, 1}, {1, 0, 2, 0, 1000}, {2, 1, 3, 1, 1000}}},
        {"castling code on a pawn move", gamefile(with(1, noderecord(2, 0, 75, 55, "MT", "CK", 1000, 0), base)), true},
        {"en passant on the first move", gamefile(with(0, noderecord(1, 0, 25, 45, "MT", "EP", 1, -1), base)), true},
        {"promotion on a knight move", gamefile(with(1, noderecord(2, 0, 82, 63, "MT", "PQ", 1000, 0), base)), true},
        {"unknown move code", gamefile(with(1, noderecord(2, 0, 75, 55, "MT", "XX", 1000, 0), base)), false},
        {"link to a free slot", gamefile(with(1, noderecord(2, 0, 75, 55, "MT", "RM", 5, 0), base)), false},
        {"link into another line",
         gamefile({e4, noderecord(2, 0, 75, 55, "MT", "RM", 2, 0), noderecord(3, 1, 12, 33, "MT", "RM", 1000, 1)}), false},
        {"predecessor in a free slot", gamefile(with(2, noderecord(3, 1, 12, 33, "MT", "RM", 1000, 9), base)), true},
        {"slot 1000 holding rubbish", gamefile(base, std::string(16, '\x7f')), true},
        // Found by fuzzing: the move in slot 1000 follows a free slot, the slot it would move to.
        {"slot 1000 following a free slot",
         gamefile({noderecord(0, 0, 0, 0, "MT", "RM", 1000, -1), FREE, noderecord(1, 0, 24, 44, "MT", "RM", 1000, 255)},
                  noderecord(255, 2, 17, 36, "MT", "RM", 1000, 1)),
         true},
    };
    for (const int square : {0, 10, 89, 99, 100, -1}) {
        cases.push_back({"from square off the board",
                         gamefile(with(1, noderecord(2, 0, square, 55, "MT", "RM", 1000, 0), base)), false});
        cases.push_back({"to square off the board",
                         gamefile(with(1, noderecord(2, 0, 75, square, "MT", "RM", 1000, 0), base)), false});
    }
    {
        // A full store: slots 0..999 in use by one line of knight moves.
        std::vector<std::string> slots;
        const int hop[4][2] = {{12, 33}, {82, 63}, {33, 12}, {63, 82}};
        for (int k = 0; k < 1000; ++k)
            slots.push_back(noderecord(k + 1, 0, hop[k % 4][0], hop[k % 4][1], "MT", "RM", k == 999 ? 1000 : k + 1, k - 1));
        cases.push_back({"a full store", gamefile(slots), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        play(s.tp, 24, 44);
        writefile("bad.GAM", c.game);
        const std::string before = studybytes();
        std::string shown;
        s.tp.move(560, 190).wait(0.01).key('G').type("bad").key(13);
        // A missing line file is reported first (5 s), then the load goes on.
        s.tp.wait(1).then([&] { shown = textat(6, 62, 17); });
        s.tp.wait(6).key(13).wait(0.01);
        test::runloop(s.tp);
        if (c.loads) {
            EXPECT_STREQ(gamename, "bad.HBD");
            if (!c.kept.empty()) {
                for (int slot = 0; slot <= ENDINDEX; ++slot) {
                    SCOPED_TRACE("slot " + std::to_string(slot));
                    const NodeRecord& n = nodes[slot];
                    const Kept* k = nullptr;
                    for (const Kept& e : c.kept) k = e.slot == slot ? &e : k;
                    if (k == nullptr) {
                        EXPECT_EQ(n.line, -1);
                        continue;
                    }
                    EXPECT_EQ(n.line, k->line);
                    EXPECT_EQ(n.number, k->number);
                    EXPECT_EQ(n.previndex, k->previndex);
                    EXPECT_EQ(n.nextindex, k->nextindex);
                }
            }
            test::walklines(c.what);
        } else {
            EXPECT_EQ(shown, "Not a study file:");
            EXPECT_EQ(studybytes(), before);
            EXPECT_STREQ(gamename, "");
        }
    }
}

// ---------------------------------------------------------------- failures on the way

namespace {

enum class After : uint8_t { older, saved, ended };

struct Failure {
    Device device;
    const char* file;  // the part of the name that fails
    int error;
    char key;          // given 6 s after the save starts (0 for none); 27 is Esc
    After after;
};

const char* devicename(Device d) {
    switch (d) {
    case Device::open: return "open";
    case Device::read: return "read";
    case Device::write: return "write";
    case Device::sync: return "sync";
    case Device::close: return "close";
    case Device::rename: return "rename";
    default: return "other";
    }
}

std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(StudyFiles, ASaveFailingAtAnyStepLeavesTheOlderPairOrCompletes) {
    // Each error of the handler that a file step can meet: what it ends in.
    const struct {
        int error;
        char key;
        After after;
    } errors[] = {
        {53, 0, After::older},    {57, 0, After::saved},  {57, 27, After::older}, {61, 0, After::older},
        {64, 0, After::older},    {68, 'y', After::older}, {71, 'r', After::saved}, {71, 27, After::older},
        {72, 0, After::ended},    {75, 0, After::older},  {76, 'k', After::older}, {24, 'n', After::saved},
        {24, 27, After::older},   {25, 27, After::older}, {7, 0, After::ended},
    };
    const struct {
        Device device;
        const char* file;
    } steps[] = {{Device::open, ".GAM"},  {Device::open, ".HBD"},   {Device::write, ".GAM"}, {Device::write, ".HBD"},
                 {Device::sync, ".GAM"},  {Device::sync, ".HBD"},   {Device::close, ".GAM"}, {Device::close, ".HBD"},
                 {Device::rename, ".GAM"}, {Device::rename, ".HBD"}};
    for (const auto& step : steps) {
        for (const auto& e : errors) {
            SCOPED_TRACE(testing::Message() << devicename(step.device) << " " << step.file << " error " << e.error
                                            << " key " << static_cast<int>(e.key));
            test::Session s;
            play(s.tp, 25, 45);
            save(s.tp, "pair");
            const std::string oldgame = readfile("pair.GAM"), oldlines = readfile("pair.HBD");
            play(s.tp, 75, 55);
            arrow(s.tp, 72);  // the new study has two lines
            gamename[0] = 0;  // asked again, Enter alone leaves
            const std::string study = studybytes();
            s.tp.inject(step.device, step.file, e.error, 1);
            s.tp.move(560, 190).wait(0.01).key('S').type("pair").key(13);
            if (e.key != 0) s.tp.wait(6).key(e.key);
            s.tp.wait(14).key(13).wait(0.01);
            const bool ended = runtoend(s.tp);
            EXPECT_EQ(ended, e.after == After::ended);
            EXPECT_EQ(listing(), (std::vector<std::string>{"pair.GAM", "pair.HBD"})) << "no temporaries are left";
            if (e.after == After::saved) {
                EXPECT_EQ(readfile("pair.GAM"), std::string(reinterpret_cast<const char*>(nodes), sizeof nodes));
                EXPECT_EQ(fs::file_size("pair.HBD"), 2u * 156);
                EXPECT_STREQ(gamename, "pair.HBD");
                EXPECT_EQ(unsaved, 0);
            } else {
                EXPECT_EQ(readfile("pair.GAM"), oldgame);
                EXPECT_EQ(readfile("pair.HBD"), oldlines);
                if (!ended) {
                    EXPECT_STREQ(gamename, "");
                    EXPECT_NE(unsaved, 0) << "the study in memory is still not saved";
                }
            }
            EXPECT_EQ(studybytes(), study);
            if (!ended) {
                EXPECT_EQ(currentmode(), GRAPHICSMODE);
            }
        }
    }
}

TEST(StudyFiles, ALoadFailingOnTheWayLeavesTheStudyInMemory) {
    const Failure failures[] = {
        {Device::open, ".GAM", 76, 'k', After::older}, {Device::read, ".GAM", 57, 27, After::older},
        {Device::read, ".GAM", 71, 27, After::older},  {Device::read, ".HBD", 57, 27, After::older},
        {Device::read, ".HBD", 25, 27, After::older},  {Device::read, ".GAM", 57, 0, After::saved},
        {Device::read, ".HBD", 72, 0, After::ended},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(testing::Message() << devicename(f.device) << " " << f.file << " error " << f.error);
        test::Session s;
        play(s.tp, 25, 45);
        arrow(s.tp, 72);
        save(s.tp, "pair");
        newstudy();
        play(s.tp, 24, 44);
        gamename[0] = 0;
        const std::string study = studybytes();
        s.tp.inject(f.device, f.file, f.error, 1);
        s.tp.move(560, 190).wait(0.01).key('G').type("pair").key(13);
        if (f.key != 0) s.tp.wait(6).key(f.key);
        s.tp.wait(14).key(13).wait(0.01);
        const bool ended = runtoend(s.tp);
        EXPECT_EQ(ended, f.after == After::ended);
        if (f.after == After::saved) {  // tried again, and loaded
            EXPECT_STREQ(gamename, "pair.HBD");
            EXPECT_EQ(highline, 1);
        } else {
            EXPECT_EQ(studybytes(), study);
            EXPECT_STREQ(gamename, "");
        }
    }
}

TEST(StudyFiles, ANameThatLeadsNowhereIsAskedAgainNotTriedForEver) {
    test::Session s;
    fs::create_symlink("loop.GAM", "loop.GAM");  // a link to itself
    play(s.tp, 25, 45);
    for (const char command : {'S', 'G'}) {
        SCOPED_TRACE(command);
        std::string shown;
        const double start = s.tp.elapsed();
        s.tp.move(560, 190).wait(0.01).key(command).type("loop").key(13);
        s.tp.wait(2).then([&] { shown = textat(12, 20, 17); }).wait(5).key('k').wait(1).key(13).wait(0.01);
        test::runloop(s.tp);
        EXPECT_EQ(shown, "Path Not Found...");
        EXPECT_LT(s.tp.elapsed() - start, 12);  // back with the user at once, not retrying
        EXPECT_EQ(currentmode(), GRAPHICSMODE);
    }
    EXPECT_TRUE(fs::is_symlink("loop.GAM"));
    EXPECT_FALSE(fs::exists("loop.HBD"));
    EXPECT_EQ(nodes[0].tosquare, 45);
}

TEST(StudyFiles, ASaveThroughALinkReplacesTheFileItLeadsTo) {
    test::Session s;
    fs::create_directory("far");
    play(s.tp, 25, 45);
    save(s.tp, "far\\real");
    fs::create_symlink("far/real.GAM", "link.GAM");
    play(s.tp, 75, 55);
    save(s.tp, "link");
    EXPECT_TRUE(fs::is_symlink("link.GAM"));
    EXPECT_EQ(readfile("far/real.GAM"), std::string(reinterpret_cast<const char*>(nodes), sizeof nodes));
}

TEST(StudyFiles, ARetriedStepCanBeGivenUpWithEscape) {
    // A device that fails for good: the user leaves with Esc, the study stays.
    test::Session s;
    play(s.tp, 25, 45);
    const std::string study = studybytes();
    s.tp.inject(Device::write, ".GAM", 57, 1000000);
    std::string hint;
    s.tp.move(560, 190).wait(0.01).key('S').type("stuck").key(13);
    s.tp.wait(2).then([&] { hint = textat(14, 20, 20); });
    s.tp.wait(20).key(27).wait(1).then([&] { s.tp.clearfaults(); }).wait(4);
    test::runloop(s.tp);
    EXPECT_EQ(hint, "Press Esc to give up");
    EXPECT_LT(s.tp.elapsed(), 40);
    EXPECT_FALSE(fs::exists("stuck.GAM"));
    EXPECT_EQ(listing(), std::vector<std::string>{});
    EXPECT_EQ(studybytes(), study);
    EXPECT_STREQ(gamename, "");
}
