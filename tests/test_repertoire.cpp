// The folder's studies as one repertoire: positions found across studies,
// by whatever order of moves, kept up to date by the files' stamps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/gamefiles.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "files/repertoire.h"
#include "moves.h"
#include "pgnsupport.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "shell/analysis.h"
#include "support.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace {

using namespace lw;

// The key of the position the moves (SAN) reach from the initial position.
uint64_t keyof(const std::vector<const char*>& sans) {
    Chess c;
    chessstart(c);
    for (const char* s : sans) {
        Move m;
        EXPECT_EQ(readsan(c, s, m), SanRead::ok) << s;
        playmove(c, m);
    }
    return positionkey(c);
}

// A study pair written from PGN, as the converter would make it.
void writestudy(const std::string& name, const std::string& pgn) {
    Notes notes;
    std::string error, failed;
    ASSERT_TRUE(importpgn(pgn, notes, error)) << error;
    ASSERT_TRUE(writestudyfiles((name + ".GAM").c_str(), (name + ".HBD").c_str(), failed)) << failed;
}

struct Where {
    std::string study;
    int line, number;
    bool operator==(const Where&) const = default;
};

std::vector<Where> placesat(uint64_t key) {
    const RepertoirePlace* first = nullptr;
    const int n = repertoireat(key, first);
    std::vector<Where> out;
    for (int i = 0; i < n; ++i)
        out.push_back({repertoirestudy(first[i].study).name, first[i].line, first[i].number});
    return out;
}

std::vector<std::string> movesfrom(uint64_t key) {
    const RepertoirePlace* const* first = nullptr;
    const int n = repertoirefrom(key, first);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string(repertoirestudy(first[i]->study).name) + " " +
                                              std::to_string(first[i]->move.from) + "-" +
                                              std::to_string(first[i]->move.to));
    return out;
}

std::vector<std::string> notices() {
    std::vector<std::string> out;
    while (const RepertoireNotice* n = repertoirenotice()) out.push_back(std::string(n->file) + ": " + n->why);
    std::sort(out.begin(), out.end());
    return out;
}

class Repertoire : public ::testing::Test {
protected:
    test::Session s;
    void SetUp() override {
        unsetenv("LINEWISE_REPERTOIRE");
        repertoirereset();
        // Open Games and a Four Knights by another order; the Queen's Gambit apart.
        writestudy("OPEN", "1. e4 e5 2. Nf3 Nc6 3. Bb5 (3. Bc4 Bc5) a6 *");
        writestudy("knights", "1. Nf3 Nc6 2. e4 e5 3. Nc3 Nf6 *");
        writestudy("QGD", "1. d4 d5 2. c4 e6 *");
        rootreset();  // the study shown: a study of its own, played below
    }
    void TearDown() override {
        unsetenv("LINEWISE_REPERTOIRE");
        repertoirereset();
    }
};

TEST_F(Repertoire, APositionReachedByTwoOrdersIsFoundInBothStudies) {
    repertoirerefresh();
    EXPECT_TRUE(notices().empty());
    ASSERT_EQ(repertoirestudies(), 3);
    const uint64_t four = keyof({"e4", "e5", "Nf3", "Nc6"});
    EXPECT_EQ(placesat(four), (std::vector<Where>{{"knights", 0, 4}, {"OPEN", 0, 4}}));
    // A variation's place is found too, and each study's moves from a position.
    EXPECT_EQ(placesat(keyof({"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"})), (std::vector<Where>{{"OPEN", 1, 6}}));
    EXPECT_EQ(movesfrom(four), (std::vector<std::string>{"knights 12-33", "OPEN 16-52", "OPEN 16-43"}));
    EXPECT_EQ(movesfrom(placeof(ROOTPLACE).key), (std::vector<std::string>{"knights 17-36", "OPEN 25-45", "QGD 24-44"}));
    // Only the second study passes through 1. Nf3, and no study holds 1. c4.
    EXPECT_EQ(placesat(keyof({"Nf3"})), (std::vector<Where>{{"knights", 0, 1}}));
    EXPECT_TRUE(repertoireholds(keyof({"d4", "d5"})));
    // A study's tables, for a drill over the folder: as a load reads them.
    const RepertoirePlace* open = nullptr;
    ASSERT_EQ(repertoireat(keyof({"e4", "e5", "Nf3", "Nc6", "Bc4"}), open), 1);
    static Study tables;
    ASSERT_TRUE(repertoiretables(open->study, tables));
    EXPECT_EQ(tables.highline, 1);
    EXPECT_EQ(tables.nodes[0].tosquare, 45);
    EXPECT_TRUE(repertoireholds(placeof(ROOTPLACE).key));
    EXPECT_FALSE(repertoireholds(keyof({"c4"})));
}

TEST_F(Repertoire, ReadingTheFolderLeavesTheStudyShownAsItWas) {
    // The study shown holds moves of its own: its places stay its own.
    Study shown;
    Notes notes;
    std::string error;
    ASSERT_TRUE(importpgn("1. c4 e5 2. Nc3 *", notes, error));
    takestudy(shown);
    const int slot = searchnode(2, 0);
    placesround();
    const uint64_t before = placeof(slot).key;
    repertoirerefresh();
    EXPECT_EQ(placeof(slot).key, before);
    placesround();
    EXPECT_EQ(placeof(slot).key, keyof({"c4", "e5"}));
    Study after;
    takestudy(after);
    EXPECT_EQ(std::memcmp(&after, &shown, sizeof after), 0);
}

TEST_F(Repertoire, ChangedStudiesAreReadAgainAndDamagedOnesSkippedOnce) {
    test::writefile("BROKEN.GAM", std::string(100, 'x'));  // no study: the wrong length
    test::writefile("empty.gam", "");
    repertoirerefresh();
    EXPECT_EQ(notices(), (std::vector<std::string>{"BROKEN.GAM: not a study file", "empty.gam: not a study file"}));
    EXPECT_EQ(placesat(keyof({"d4", "d5", "c4"})).size(), 1u);

    // Nothing changed: nothing is read or said again.
    repertoirerefresh();
    EXPECT_TRUE(notices().empty());

    // Another program saves QGD with other moves; the damaged file is mended; OPEN goes.
    writestudy("QGD", "1. d4 Nf6 2. c4 g6 *");
    writestudy("BROKEN", "1. c4 *");
    std::remove("OPEN.GAM");
    repertoirerefresh();
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(placesat(keyof({"d4", "d5", "c4"})).empty());
    EXPECT_EQ(placesat(keyof({"d4", "Nf6", "c4"})), (std::vector<Where>{{"QGD", 0, 3}}));
    EXPECT_EQ(placesat(keyof({"c4"})), (std::vector<Where>{{"BROKEN", 0, 1}}));
    EXPECT_EQ(placesat(keyof({"e4", "e5", "Nf3", "Nc6"})), (std::vector<Where>{{"knights", 0, 4}}));

    // Damaged again later: said again, once.
    test::writefile("BROKEN.GAM", std::string(16016, 'x'));
    repertoirerefresh();
    repertoirerefresh();
    EXPECT_EQ(notices(), (std::vector<std::string>{"BROKEN.GAM: not a study file"}));
    EXPECT_TRUE(placesat(keyof({"c4"})).empty());
}

TEST_F(Repertoire, TheSettingsFolderJoinsTheCurrentOne) {
    const std::string other = s.dir.path() + "/rep";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(chdir(other.c_str()), 0);
    writestudy("SICILIAN", "1. e4 c5 2. Nf3 d6 *");
    writestudy("qgd", "1. d4 d5 2. Nf3 *");  // the current folder's QGD is the one a load finds
    ASSERT_EQ(chdir(s.dir.path().c_str()), 0);
    setenv("LINEWISE_REPERTOIRE", other.c_str(), 1);
    repertoirerefresh();
    EXPECT_EQ(placesat(keyof({"e4", "c5", "Nf3"})), (std::vector<Where>{{"SICILIAN", 0, 3}}));
    const RepertoirePlace* first = nullptr;
    ASSERT_EQ(repertoireat(keyof({"e4", "c5"}), first), 1);
    EXPECT_EQ(repertoirestudy(first->study).folder, 1);
    EXPECT_TRUE(placesat(keyof({"d4", "d5", "Nf3"})).empty());
    EXPECT_EQ(placesat(keyof({"d4", "d5", "c4"})), (std::vector<Where>{{"QGD", 0, 3}}));

    // The setting naming the current folder by another path reads nothing twice.
    repertoirereset();
    setenv("LINEWISE_REPERTOIRE", (s.dir.path() + "/rep/..").c_str(), 1);
    repertoirerefresh();
    EXPECT_EQ(repertoirestudies(), 3);
}

// ---------------------------------------------------------------- in the window

class AcrossStudies : public Repertoire {
protected:
    void SetUp() override {
        Repertoire::SetUp();
        setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
        setenv("LINEWISE_ECO", "/nonexistent/eco.pgn", 1);
    }
    void TearDown() override {
        analysisend();
        unsetenv("LINEWISE_ENGINE");
        unsetenv("LINEWISE_ECO");
        Repertoire::TearDown();
    }
    // Keys typed with the pointer over the side panel, then the main loop.
    void keys(const std::string& typed) {
        s.tp.move(test::PANELX, test::PANELY).wait(0.01);
        for (const char k : typed) s.tp.key(static_cast<uint8_t>(k)).wait(0.01);
        test::runloop(s.tp);
        analysispoll();
    }
    static std::string row(int r) { return test::textat(r, 62, 19); }
    static std::string shown() { return gamename; }
};

TEST_F(AcrossStudies, AlsoInListsTheOtherStudiesAndJLoadsTheFirst) {
    keys("GOPEN\rFFF");  // 1. e4 e5 2. Nf3 Nc6
    keys("A");
    ASSERT_NE(analysisshown, 0);
    EXPECT_EQ(analysisview().places, 1);
    EXPECT_EQ(row(9), "Also in:         J ");
    EXPECT_EQ(row(10), "knights L0 N4      ");
    EXPECT_EQ(row(11), "                   ");
    // One node on, the position is the study's own.
    keys("F");
    EXPECT_EQ(row(9), "Also in: none      ");
    keys("B");

    keys("J");
    EXPECT_EQ(shown(), "knights.HBD");
    EXPECT_EQ(linenum, 0);
    EXPECT_EQ(int(nodenum), 4);
    EXPECT_NE(analysisshown, 0);  // the panel goes on with the study loaded
    EXPECT_EQ(row(10), "OPEN L0 N4         ");
    // The next move of the study now shown is its own: 3. Nc3.
    keys("F");
    EXPECT_EQ(nodes[curindex].tosquare, 33);
    keys("BJ");
    EXPECT_EQ(shown(), "OPEN.HBD");
    EXPECT_EQ(int(nodenum), 4);
}

TEST_F(AcrossStudies, JAsksFirstWhenTheMovesShownAreNotSaved) {
    keys("GOPEN\rFFF");
    // A move of a line of its own after 2... Nc6, then back: the study is not saved.
    test::play(s.tp, 24, 44);
    ASSERT_NE(unsaved, 0);
    keys("BA");
    ASSERT_EQ(analysisview().places, 1);
    // Esc: the study stays as it is.
    keys(std::string("J") + char(27));
    EXPECT_EQ(shown(), "OPEN.HBD");
    EXPECT_NE(unsaved, 0);
    EXPECT_EQ(int(nodenum), 4);
    // S: saved first, under its name, then the other study.
    keys("JS\r");
    EXPECT_EQ(shown(), "knights.HBD");
    EXPECT_EQ(unsaved, 0);
    keys("J");
    EXPECT_EQ(shown(), "OPEN.HBD");
    EXPECT_EQ(highline, 2);  // the line saved came back with it
    // G: gone without saving.
    test::play(s.tp, 24, 44);
    keys("BJG");
    EXPECT_EQ(shown(), "knights.HBD");
    keys("J");
    EXPECT_EQ(highline, 2);
}

TEST_F(AcrossStudies, ThePanelCountsTheGamesThatLeftThePositionShown) {
    test::spill("mine.pgn",
                "1. e4 e5 2. Nf3 Nc6 3. d4 *\n\n1. e4 e5 2. Nf3 Nc6 3. h3 *\n\n"
                "1. Nf3 Nc6 2. e4 e5 3. d3 *\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 *\n");
    setenv("LINEWISE_MYGAMES", (s.dir.path() + "/mine.pgn").c_str(), 1);
    keys("GOPEN\rFFFA");
    unsetenv("LINEWISE_MYGAMES");
    EXPECT_EQ(analysisview().mygames, 3);  // by either order of moves
    EXPECT_EQ(row(10), "knights L0 N4      ");
    EXPECT_EQ(row(13), "your games left    ");
    EXPECT_EQ(row(14), "here 3 times       ");
    keys("FF");
    EXPECT_EQ(row(13), "your games left    ");
    EXPECT_EQ(row(14), "here 1 time        ");
    keys("B");
    EXPECT_EQ(analysisview().mygames, 0);
    EXPECT_EQ(row(13), "                   ");
}

TEST_F(AcrossStudies, JLoadsAStudyOfTheSettingsFolderUnderItsName) {
    const std::string other = s.dir.path() + "/rep";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(chdir(other.c_str()), 0);
    writestudy("SPANISH", "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 *");
    ASSERT_EQ(chdir(s.dir.path().c_str()), 0);
    std::remove("OPEN.GAM");
    std::remove("knights.GAM");
    setenv("LINEWISE_REPERTOIRE", other.c_str(), 1);
    keys("GQGD\rN0\r");  // the start of line 0
    test::play(s.tp, 25, 45);  // 1. e4, a line of its own
    ASSERT_NE(unsaved, 0) << gamename << " " << int(nodenum) << " " << int(linenum);
    keys("A");
    EXPECT_EQ(row(10), "SPANISH L0 N1      ");
    keys("JG");
    EXPECT_EQ(shown(), "SPANISH.HBD");
    EXPECT_EQ(unsaved, 0);
    EXPECT_EQ(int(nodenum), 1);
    EXPECT_EQ(nodes[searchnode(6, 0)].tosquare, 66);  // 3... Nf6: the study of the other folder
    // Saved, it goes into the current folder, as a study loaded from a data folder does.
    keys("S\r");
    EXPECT_FALSE(test::readfile("SPANISH.GAM").empty());
}

TEST_F(AcrossStudies, ADamagedStudyIsSaidOnceAndTheRestGoesOn) {
    test::writefile("BROKEN.GAM", std::string(100, 'x'));
    keys("GOPEN\rFFF");
    // What the panel says one second into A, and again after A off and on.
    std::vector<std::string> first, again;
    const auto rows = [](std::vector<std::string>& into) {
        return [&into] { into = {row(6), row(7), row(8)}; };
    };
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('A').wait(1).then(rows(first));
    test::runloop(s.tp);
    EXPECT_EQ(first, (std::vector<std::string>{"Study skipped:     ", "BROKEN.GAM         ", "not a study file   "}));
    analysispoll();
    EXPECT_EQ(row(10), "knights L0 N4      ");
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('A').wait(0.01).key('A').wait(1).then(rows(again));
    test::runloop(s.tp);
    EXPECT_NE(again[0], first[0]);
    analysispoll();
    EXPECT_EQ(row(10), "knights L0 N4      ");
}

// ---------------------------------------------------------------- games checked

// The rows of check's table after its header, each as its fields.
std::vector<std::vector<std::string>> tableof(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "position\tgames\tplayed\tstudy\tnote");
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(Repertoire, CheckFindsWhereEachGameLeftTheStudies) {
    test::writefile("BROKEN.GAM", std::string(100, 'x'));
    test::spill("games.pgn",
                // The player's own move leaves the study, twice.
                "[White \"Me\"]\n[Black \"A\"]\n\n1. e4 e5 2. Nf3 Nc6 3. d4 exd4 *\n\n"
                "[White \"Me\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 Nc6 3. d4 Nxd4 *\n\n"
                // The opponent's: not prepared for 1... c5.
                "[White \"Me\"]\n[Black \"C\"]\n\n1. e4 c5 2. Nf3 d6 *\n\n"
                // Out after 1... Nc6, back in by another order, out for good after 3... a6, where OPEN ends.
                "[White \"Me\"]\n[Black \"D\"]\n\n1. e4 Nc6 2. Nf3 e5 3. Bb5 a6 4. Ba4 Nf6 *\n\n"
                // Never in: no study plays 1. c4. And one of another player, one that does not replay.
                "[White \"Me\"]\n[Black \"E\"]\n\n1. c4 e5 *\n\n"
                "[White \"F\"]\n[Black \"G\"]\n\n1. e4 e5 *\n\n"
                "[White \"H\"]\n[Black \"me\"]\n\n1. e4 e5 2. Ke3 *\n\n"
                // Black's games are the player's too: the study meets 1. Nf3 with Nc6, the player did not.
                "[White \"I\"]\n[Black \"ME\"]\n\n1. Nf3 d5 *\n");
    const test::Ran r = test::run(test::pgntool() + " check games.pgn --player me --pgn left.pgn");
    ASSERT_EQ(r.status, 0) << r.err;
    using Row = std::vector<std::string>;
    EXPECT_EQ(tableof(r.out),
              (std::vector<Row>{
                  {"1. e4 e5 2. Nf3 Nc6", "2", "d4 2", "Nc3, Bb5, Bc4",
                   "you left your preparation: the study has Nc3, Bb5, Bc4"},
                  {"(the initial position)", "1", "c4 1", "Nf3, e4, d4", "you left your preparation: the study has Nf3, e4, d4"},
                  {"1. Nf3", "1", "d5 1", "Nc6", "you left your preparation: the study has Nc6"},
                  {"1. e4", "1", "c5 1", "e5", "not prepared: c5 was met by Nf3 1"},
                  {"1. e4 Nc6 2. Nf3 e5 3. Bb5 a6", "1", "Ba4 1", "", "you left your preparation: the study ends here"},
              }));
    EXPECT_NE(r.err.find("BROKEN.GAM: not a study file; skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("games.pgn: game 7 (H - me): 2. Ke3 is not a legal move; not checked"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("6 games checked: 6 left the studies, 0 stayed in them to their end, 1 not checked; 1 games "
                         "of other players passed over"),
              std::string::npos)
        << r.err;

    // A repertoire folder that is not there is named, and the current folder checked.
    setenv("LINEWISE_REPERTOIRE", "nowhere", 1);
    const test::Ran away = test::run(test::pgntool() + " check games.pgn --player me");
    unsetenv("LINEWISE_REPERTOIRE");
    EXPECT_EQ(away.status, 0);
    EXPECT_NE(away.err.find("LINEWISE_REPERTOIRE nowhere: not a folder; its studies are left out"), std::string::npos)
        << away.err;
    EXPECT_EQ(away.out, r.out);

    // The positions with the games' continuations, ready for a study.
    const test::Ran in = test::run(test::pgntool() + " import left.pgn fromgame");
    ASSERT_EQ(in.status, 0) << in.err;
    ASSERT_EQ(test::run(test::pgntool() + " list left.pgn").out.substr(0, 2), "1\t");
    const std::string left = test::slurp("left.pgn");
    EXPECT_NE(left.find("1. e4 e5 2. Nf3 Nc6 {you left your preparation: the study has Nc3, Bb5, Bc4}"), std::string::npos)
        << left;
    EXPECT_NE(left.find("3. d4 exd4 ( 3... Nxd4 ) *"), std::string::npos) << left;

    // Against one study named: the others are no part of the repertoire. The
    // folder of its notes has its name, and the name still means the study.
    ASSERT_EQ(mkdir("OPEN", 0755), 0);
    const test::Ran one = test::run(test::pgntool() + " check games.pgn --player Me OPEN");
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<Row> rows = tableof(one.out);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        Row{"(the initial position)", "1", "Nf3 1", "e4", "not prepared: Nf3 was met by d5 1"}),
              rows.end())
        << one.out;
}

// Where the opponent left the studies by different moves at one position,
// each move keeps its count and the replies it met, apart from the others'.
TEST_F(Repertoire, CheckKeepsTheRepliesToEachOfTheOpponentsMovesApart) {
    std::string games;
    const std::pair<const char*, const char*> played[] = {{"A", "1. e4 c5 2. Nf3 *"}, {"B", "1. e4 c5 2. Nc3 *"},
                                                          {"C", "1. e4 e6 2. d4 *"},  {"D", "1. e4 e6 2. d4 *"},
                                                          {"E", "1. e4 e6 *"},        {"F", "1. e4 d5 *"}};
    for (const auto& [black, moves] : played)
        games += std::string("[White \"Me\"]\n[Black \"") + black + "\"]\n\n" + moves + "\n\n";
    test::spill("games.pgn", games);
    const test::Ran r = test::run(test::pgntool() + " check games.pgn --player me OPEN");
    ASSERT_EQ(r.status, 0) << r.err;
    using Row = std::vector<std::string>;
    EXPECT_EQ(tableof(r.out), (std::vector<Row>{{"1. e4", "6", "e6 3, c5 2, d5 1", "e5",
                                                 "not prepared: e6 was met by d4 2; c5 was met by Nc3 1, Nf3 1; "
                                                 "d5 was met by nothing (the game ended)"}}));
}

}  // namespace
