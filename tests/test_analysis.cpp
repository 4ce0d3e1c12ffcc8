// The analysis panel: opening names from the table of openings, the other
// places of the study with the same position and the jump to the first, and
// a UCI engine driven through its scenarios by a fake engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "files/evalsfile.h"
#include "files/journal.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "files/openings.h"
#include "moves.h"
#include "platform/child.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "shell/analysis.h"
#include "shell/analysisengine.h"
#include "shell/dispatch.h"
#include "shell/gamespage.h"
#include "shell/program.h"
#include "support.h"
#include "tree/evals.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/stepping.h"

namespace {

using lw::test::sq;

// The position a game of chess reaches with moves in SAN.
lw::Chess played(const std::vector<const char*>& moves) {
    lw::Chess c;
    lw::chessstart(c);
    for (const char* m : moves) {
        lw::Move move;
        EXPECT_EQ(lw::readsan(c, m, move), lw::SanRead::ok) << m;
        lw::playmove(c, move);
    }
    return c;
}

std::string openingname(const std::vector<const char*>& moves) {
    const lw::Opening* o = lw::openingof(lw::positionkey(played(moves)));
    return o == nullptr ? "" : std::string(o->eco) + " " + o->name;
}

TEST(Openings, NamedByThePositionTheMovesReach) {
    setenv("LINEWISE_ECO", LINEWISE_ECO, 1);
    lw::openingsforget();
    ASSERT_EQ(lw::openingsload(), lw::OpeningsState::ready);
    EXPECT_GT(lw::openingcount(), 1900);
    struct Case {
        std::vector<const char*> moves;
        const char* name;
    };
    const Case cases[] = {
        {{"e4", "c5"}, "B20 Sicilian defence"},
        {{"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6"}, "C65 Ruy Lopez: Berlin defence"},
        {{"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"}, "C50 Giuoco Piano"},
        {{"d4", "Nf6", "c4", "e6", "Nc3", "Bb4"}, "E20 Nimzo-Indian defence"},
        {{"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"}, "B90 Sicilian: Najdorf"},
        // Transpositions: move orders the table does not hold reach its positions.
        {{"c4", "e6", "d4", "d5"}, "D30 Queen's gambit declined"},
        {{"Nf3", "Nf6", "c4", "e6", "Nc3", "Bb4", "d4"}, "E21 Nimzo-Indian: three knights variation"},
        {{"Nf3", "c5", "e4", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"}, "B90 Sicilian: Najdorf"},
        // No opening ends here.
        {{"a3", "h6", "h3", "a6"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(openingname(c.moves), c.name) << c.moves.size() << " moves to " << c.name;
    unsetenv("LINEWISE_ECO");
    lw::openingsforget();
}

TEST(Openings, AnyFileIsReadWithoutHarm) {
    lw::test::TempDir dir;
    // Good games among broken ones: an unknown move, an unclosed comment
    // between games, a game without a result, overlong texts, bytes of any value.
    std::string text =
        "{ a comment [ECO \"X00\"] }\n"
        "[ECO \"A01\"]\n[Opening \"First\"]\n\n1. e4 e5 *\n\n"
        "[ECO \"A02\"]\n[Opening \"Broken move\"]\n\n1. e4 Ke7e5 *\n\n"
        "[ECO \"A03\"]\n[Opening \"Illegal\"]\n\n1. e5 *\n\n"
        "[ECO \"A04\"]\n[Opening \"No result\"]\n[Variation \"then a tag\"]\n\n1. d4 (1. c4 c5) d5 $1 {good} ; line comment\n"
        "[ECO \"A05\"]\n[Opening \"" + std::string(500, 'n') + "\"]\n\n1. c4 *\n\n"
        "[ECO \"A06\"]\n[Opening \"Long token\"]\n\n1. " + std::string(300, 'e') + " *\n\n";
    for (int i = 0; i < 2000; ++i) text += static_cast<char>((i * 7919) % 256);
    text += "\n[ECO \"A07\"]\n[Opening \"Last\"]\n\n1.Nf3 Nf6 2.g3\n";
    lw::test::writefile(dir.path() + "/odd.pgn", text);
    setenv("LINEWISE_ECO", (dir.path() + "/odd.pgn").c_str(), 1);
    lw::openingsforget();
    ASSERT_EQ(lw::openingsload(), lw::OpeningsState::ready);
    EXPECT_EQ(openingname({"e4", "e5"}), "A01 First");
    EXPECT_EQ(openingname({"e4"}), "");
    EXPECT_EQ(openingname({"d4", "d5"}), "A04 No result: then a tag");
    EXPECT_EQ(openingname({"c4"}).substr(0, 5), "A05 n");
    EXPECT_EQ(openingname({"Nf3", "Nf6", "g3"}), "A07 Last");

    setenv("LINEWISE_ECO", (dir.path() + "/none.pgn").c_str(), 1);
    lw::openingsforget();
    EXPECT_EQ(lw::openingsload(), lw::OpeningsState::missing);
    EXPECT_EQ(lw::openingof(lw::positionkey(played({"e4", "e5"}))), nullptr);
    unsetenv("LINEWISE_ECO");
    lw::openingsforget();
}

// ---------------------------------------------------------------- in the notebook

class Analysis : public ::testing::Test {
protected:
    lw::test::Session s;
    std::string pidfile, logfile;

    void SetUp() override {
        s.tp.grace = 1e9;
        lw::enginesettings = lw::EngineSettings{};
        lw::enginesettings.depth = 8;
        pidfile = s.dir.path() + "/engine.pid";
        logfile = s.dir.path() + "/engine.log";
        setenv("LINEWISE_ECO", LINEWISE_ECO, 1);
        lw::openingsforget();
        useengine("good");
    }
    void TearDown() override {
        lw::analysisend();
        unsetenv("LINEWISE_ENGINE");
        unsetenv("LINEWISE_ECO");
        lw::openingsforget();
    }
    // As in a program just started, its engine not yet asked for; with a
    // study, a new one; the engine's log emptied.
    void afresh(bool study) {
        lw::analysisend();
        lw::analysisload();
        if (study) lw::newstudy();
        std::remove(logfile.c_str());
    }
    // The settings file as the program finds it at its start.
    void settings(const std::string& text) {
        std::filesystem::create_directories(s.dir.path() + "/config/linewise");
        lw::test::writefile(s.dir.path() + "/config/linewise/settings", text);
        lw::hostsettingsload();
    }
    void useengine(const std::string& scenario) {
        const std::string command = std::string(FAKE_ENGINE) + " " + scenario + " pid " + pidfile + " log " + logfile;
        setenv("LINEWISE_ENGINE", command.c_str(), 1);
    }
    // "N" answered with a line number.
    void nline(const char* answer) {
        s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('N').type(answer).key(13).wait(0.01);
        lw::test::runloop(s.tp);
    }
    // S or G answered with a study's name.
    void named(char key, const char* name) {
        s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key(key).type(name).key(13).wait(0.01);
        lw::test::runloop(s.tp);
    }
    void move(const char* from, const char* to) { lw::test::play(s.tp, sq(from), sq(to)); }
    void moves(const std::vector<const char*>& squares) {
        for (size_t i = 0; i + 1 < squares.size(); i += 2) move(squares[i], squares[i + 1]);
    }
    // Main-loop passes until the condition holds, for at most `seconds` of the clock.
    bool until(const std::function<bool()>& ok, double seconds = 5) {
        const double end = s.tp.elapsed() + seconds;
        while (s.tp.elapsed() < end) {
            lw::test::pass();
            lw::analysispoll();
            if (ok()) return true;
        }
        return false;
    }
    static const lw::AnalysisView& view() { return lw::analysisview(); }
    static bool evaluated() { return view().depth > 0 && view().score[0] != 0; }
    static bool settled() { return view().depth >= 8 && !view().searching; }
    int enginepid() const { return std::atoi(lw::test::readfile(pidfile).c_str()); }
    // Gone and reaped: no process, not even a zombie, has its number.
    static bool gone(int pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }
    void runkey(char key) {
        lw::runcommand(lw::charkey(static_cast<uint8_t>(key)));
        lw::drawsidepanel();
    }
};

TEST_F(Analysis, ThreeLinesMeetInOnePositionAndJGoesToTheFirst) {
    // Line 0: Nf3 Nf6 c4 e6 Nc3; line 1: c4 e6 Nf3 Nf6 d4; line 2: c4 Nf6 Nf3 e6.
    // The places J goes to are not the ends of their lines: a step too far shows.
    moves({"g1", "f3", "g8", "f6", "c2", "c4", "e7", "e6", "b1", "c3"});
    nline("0");
    moves({"c2", "c4", "e7", "e6", "g1", "f3", "g8", "f6", "d2", "d4"});
    nline("1");
    lw::stepmove("F");
    moves({"g8", "f6", "g1", "f3", "e7", "e6"});
    ASSERT_EQ(lw::linenum, 2);
    ASSERT_EQ(int(lw::nodenum), 4);
    unsetenv("LINEWISE_ENGINE");
    setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
    runkey('A');
    ASSERT_TRUE(until([] { return lw::analysisshown != 0; }, 0.1));
    EXPECT_EQ(view().places, 2);
    EXPECT_EQ(view().placeline[0], 0);
    EXPECT_EQ(view().placenumber[0], 4);
    EXPECT_EQ(view().placeline[1], 1);
    EXPECT_EQ(view().placenumber[1], 4);
    EXPECT_EQ(lw::test::textat(9, 62, 8), "Also in:");
    EXPECT_EQ(lw::test::textat(10, 62, 14), "line 0 node 4 ");
    EXPECT_EQ(lw::test::textat(11, 62, 14), "line 1 node 4 ");
    EXPECT_EQ(std::string(view().opening), "A15 English opening");  // 1. c4 Nf6, the deepest the table knows
    EXPECT_EQ(std::string(view().status), "LINEWISE_ENGINE cannot be started");

    const std::string position = lw::test::cells(lw::board);
    runkey('J');
    ASSERT_TRUE(until([] { return lw::linenum == 0; }, 0.1));
    EXPECT_EQ(int(lw::nodenum), 4);
    EXPECT_EQ(lw::test::cells(lw::board), position);
    ASSERT_TRUE(until([] { return view().placeline[0] == 1; }, 0.1));
    EXPECT_EQ(view().placeline[1], 2);
    runkey('J');
    ASSERT_TRUE(until([] { return lw::linenum == 1 && lw::nodenum == 4; }, 0.1));
    EXPECT_EQ(lw::test::cells(lw::board), position);
    // Line 1's position after 1. c4 is no other place's: line 2 branches after it.
    lw::stepmove("B");
    lw::stepmove("B");
    lw::stepmove("B");
    ASSERT_TRUE(until([] { return view().places == 0; }, 0.1));
    EXPECT_EQ(int(lw::nodenum), 1);
}

TEST_F(Analysis, CastlingRightsAndEnPassantMakeOtherPositions) {
    setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
    // Line 0: Nf3 Nf6 Rg1 Rg8 Rh1 Rh8: the pieces of 2. Nf6 but no castling on the king's side.
    moves({"g1", "f3", "g8", "f6", "h1", "g1", "h8", "g8", "g1", "h1", "g8", "h8"});
    runkey('A');
    ASSERT_TRUE(until([] { return lw::analysisshown != 0; }, 0.1));
    EXPECT_EQ(view().places, 0);
    EXPECT_EQ(lw::test::textat(9, 62, 19), "Also in: none      ");
    // Line 1 from 2... Nf6 of line 0: Ng1 Ng8 Nf3 Nf6, back there with every right.
    nline("0");
    moves({"g1", "f3", "g8", "f6", "f3", "g1", "f6", "g8", "g1", "f3", "g8", "f6"});
    ASSERT_EQ(lw::linenum, 1);
    ASSERT_TRUE(until([] { return view().places == 1; }, 0.1));
    EXPECT_EQ(view().placeline[0], 0);
    EXPECT_EQ(view().placenumber[0], 2);

    // e4 d5 e5 f5 and e4 f5 e5 d5: the same pieces, en passant on f6 or on d6.
    nline("0");
    moves({"e2", "e4", "d7", "d5", "e4", "e5", "f7", "f5"});
    nline("0");
    moves({"e2", "e4", "f7", "f5", "e4", "e5", "d7", "d5"});
    ASSERT_EQ(lw::linenum, 3);
    ASSERT_TRUE(until([] { return view().places == 0; }, 0.1));
    // One more pair of moves each, and no pawn can take en passant: the same.
    moves({"b1", "c3", "b8", "c6"});
    nline("2");
    lw::steptoend();
    moves({"b1", "c3", "b8", "c6"});
    ASSERT_TRUE(until([] { return view().places == 1; }, 0.1));
    EXPECT_EQ(view().placeline[0], 3);
    EXPECT_EQ(view().placenumber[0], 6);
    // Nf3 Nf6 e4 and e4 Nf6 Nf3: after the double step no black pawn can take, so no other position.
    nline("0");
    moves({"g1", "f3", "g8", "f6", "e2", "e4"});
    ASSERT_EQ(lw::linenum, 4);
    nline("0");
    moves({"e2", "e4", "g8", "f6", "g1", "f3"});
    ASSERT_EQ(lw::linenum, 5);
    ASSERT_TRUE(until([] { return view().places == 1; }, 0.1));
    EXPECT_EQ(view().placeline[0], 4);
    EXPECT_EQ(view().placenumber[0], 3);
}

TEST_F(Analysis, TheEngineEvaluatesAsTheUserSteps) {
    runkey('A');
    ASSERT_TRUE(until(evaluated));
    EXPECT_EQ(std::string(view().score), "+0.35");
    EXPECT_EQ(std::string(view().line), "1.e4 e5");
    ASSERT_TRUE(until(settled));  // the depth limit ends the search
    EXPECT_EQ(view().depth, 8);
    // The panel is redrawn at most five times a second: the last depth shows within that.
    EXPECT_TRUE(until([] { return lw::test::textat(15, 62, 18) == "Depth 8      +0.35"; }, 0.3))
        << lw::test::textat(15, 62, 18);
    EXPECT_EQ(std::string(view().opening), "");
    // Commands work with the panel up; the command letters' zones do not.
    move("e2", "e4");
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(std::string(view().score), "-0.35");  // Black to move: turned to White's side
    EXPECT_EQ(std::string(view().line), "");         // the fake's line is not legal here
    EXPECT_EQ(std::string(view().opening), "B00 King's pawn opening");
    move("e7", "e5");
    ASSERT_TRUE(until([] { return settled() && std::string(view().score) == "+0.35"; }));
    EXPECT_EQ(std::string(view().opening), "C20 King's pawn game");
    // A click on the exit letter, hidden behind the analysis, does nothing.
    s.tp.move(615, 152).press().wait(0.05).release();
    lw::test::runloop(s.tp);
    EXPECT_EQ(lw::exitflag, 0);
    runkey('B');
    ASSERT_TRUE(until([] { return settled() && std::string(view().score) == "-0.35"; }));
    const std::string log = lw::test::readfile(logfile);
    // The engine's defaults need no telling, nor does an engine just started need a new game.
    EXPECT_EQ(log.find("setoption"), std::string::npos) << log;
    EXPECT_NE(log.find("uci\nposition startpos\nisready\ngo depth 8\n"), std::string::npos) << log;
    EXPECT_NE(log.find("position startpos moves e2e4\nisready\ngo depth 8\n"), std::string::npos) << log;
    // Off: the command list again; on: the same engine goes on.
    const int pid = enginepid();
    runkey('A');
    EXPECT_EQ(lw::test::textat(21, 62, 13), "Exit Program:");
    runkey('A');
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(enginepid(), pid);
    lw::analysisend();
    EXPECT_TRUE(until([&] { return gone(pid); }, 1));  // reaped at a later pass
}

TEST_F(Analysis, ScoresAreGivenFromWhitesSide) {
    struct Case {
        const char* score;  // as the engine says it, for the side to move
        bool blacktomove;
        const char* shown;
    };
    const Case cases[] = {
        {"cp 120", false, "+1.20"}, {"cp -120", false, "-1.20"}, {"cp 7", true, "-0.07"}, {"cp -35", true, "+0.35"},
        {"mate 3", false, "#3"},    {"mate -5", false, "-#5"},   {"mate 2", true, "-#2"}, {"mate -4", true, "#4"},
        // A lying engine's numbers, beyond what a row shows or a long holds.
        {"cp -9223372036854775808", true, "+999.99"}, {"cp 99999999999999999999", true, "-999.99"},
        {"mate -9223372036854775808", true, "#99999"},
    };
    const char* const next[] = {"e2", "e4", "e7", "e5", "g1", "f3", "b8", "c6"};
    int played = 0;
    for (const Case& c : cases) {
        lw::analysisend();
        lw::analysisload();
        useengine(std::string("good ") + c.score);
        if (c.blacktomove != (lw::whiteturn == 0)) {
            move(next[played], next[played + 1]);
            played += 2;
        }
        runkey('A');
        ASSERT_TRUE(until(evaluated)) << c.score;
        EXPECT_EQ(std::string(view().score), c.shown) << c.score << (c.blacktomove ? " Black" : " White");
        runkey('A');
    }
}

TEST_F(Analysis, StaleOutputIsNeverShownForTheNewPosition) {
    useengine("stale cp 20");
    lw::enginesettings.depth = 1000;  // still searching when the position changes
    runkey('A');
    ASSERT_TRUE(until(evaluated));
    bool stale = false;
    // Each step while the engine searches: its "info" after "stop" belongs to the old position.
    for (const char* to : {"d4", "d5"}) {
        if (to[1] == '4') move("d2", "d4");
        else move("d7", "d5");
        until([&] {
            stale = stale || std::strstr(view().score, "99.99") != nullptr;
            return false;
        }, 0.3);
    }
    EXPECT_FALSE(stale);
    EXPECT_TRUE(evaluated());
    EXPECT_EQ(std::string(view().score), "+0.20");
}

TEST_F(Analysis, EnginesThatFailAreReportedKilledAndReaped) {
    struct Case {
        const char* scenario;
        const char* status;  // what the panel says once it has given up ("" when all goes well)
    };
    const Case cases[] = {
        {"slow", ""},
        {"garbage", ""},
        {"silent", "Engine did not answer: stopped"},
        {"crash", "Engine ended"},
        {"flood", "Engine wrote nonsense: stopped"},
        {"hang", "Engine hung: stopped"},  // silent in its search, deaf to "isready"
    };
    lw::enginesettings.answer = 0.5;
    lw::enginesettings.quiet = 0.2;
    lw::enginesettings.grace = 0.1;
    for (const Case& c : cases) {
        lw::analysisend();
        lw::analysisload();
        std::remove(pidfile.c_str());
        useengine(c.scenario);
        runkey('A');
        ASSERT_TRUE(until([&] { return enginepid() > 0; }, 1)) << c.scenario;
        const int pid = enginepid();
        if (c.status[0] == 0) {
            EXPECT_TRUE(until(settled)) << c.scenario;
            EXPECT_EQ(std::string(view().score), "+0.35") << c.scenario;
            EXPECT_EQ(std::string(view().line), "1.e4 e5") << c.scenario;
            continue;
        }
        EXPECT_TRUE(until([&] { return std::string(view().status) == c.status; }, 3)) << c.scenario;
        EXPECT_TRUE(until([&] { return gone(pid); }, 1)) << c.scenario;  // killed at once, reaped at a later pass
        EXPECT_EQ(lw::test::textat(15, 62, 12), std::string(c.status).substr(0, 12)) << c.scenario;
        // The program goes on: the rest of the panel, and commands.
        move("e2", "e4");
        EXPECT_TRUE(until([] { return std::string(view().opening) == "B00 King's pawn opening"; }, 0.2));
        lw::stepmove("B");
    }
}

TEST_F(Analysis, AQuietSearchThatAnswersIsReadyIsNeverTakenAsHung) {
    // Silent for 0.5 s before each line, far longer than the question and its answer may take.
    useengine("quiet");
    lw::enginesettings.quiet = 0.1;
    lw::enginesettings.answer = 0.2;
    lw::enginesettings.depth = 1000;
    moves({"e2", "e4", "e7", "e5"});
    runkey('A');
    ASSERT_TRUE(until([] { return view().depth >= 2; }, 3));
    const int pid = enginepid();
    EXPECT_EQ(std::string(view().status), "");
    EXPECT_TRUE(view().searching);
    std::string log = lw::test::readfile(logfile);
    const size_t go = log.find("go depth 1000\n");
    ASSERT_NE(go, std::string::npos) << log;
    EXPECT_NE(log.find("isready\nisready\n", go), std::string::npos) << log;  // asked, and asked again
    // A new position while a question is open: its answer comes after "bestmove"
    // and before a stale line, and is not taken for the end of the stale output.
    const auto asked = [&] {
        log = lw::test::readfile(logfile);
        int n = 0;
        for (size_t at = log.find("isready"); at != std::string::npos; at = log.find("isready", at + 1)) ++n;
        return n;
    };
    const int before = asked();
    ASSERT_TRUE(until([&] { return asked() > before; }, 1));  // asked just now: the answer is 50 ms away
    runkey('B');
    bool stale = false;
    EXPECT_TRUE(until([&] {
        stale = stale || std::strstr(view().score, "99.99") != nullptr;
        return view().depth >= 1;
    }, 3));
    EXPECT_FALSE(stale);
    EXPECT_EQ(std::string(view().score), "-0.35");
    EXPECT_EQ(std::string(view().status), "");
    EXPECT_EQ(enginepid(), pid);
    EXPECT_FALSE(gone(pid));
}

TEST_F(Analysis, AnEngineThatIgnoresQuitIsKilledAndReaped) {
    useengine("deaf");
    lw::enginesettings.grace = 0.1;
    runkey('A');
    ASSERT_TRUE(until(evaluated));
    const int pid = enginepid();
    ASSERT_FALSE(gone(pid));
    lw::analysisend();
    EXPECT_FALSE(lw::childrunning());
    EXPECT_TRUE(until([&] { return gone(pid); }, 1));  // quit, SIGTERM, then SIGKILL at later passes
}

// A program killed outright cannot end its engine: the engine, deaf to quit
// and SIGTERM and to the end of its input, must die with it all the same.
TEST_F(Analysis, AnEngineDiesWithAProgramKilledOutright) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        const char* argv[] = {FAKE_ENGINE, "deaf", "pid", pidfile.c_str(), nullptr};
        if (lw::childstart(argv) != lw::ChildStart::started) _exit(1);
        for (;;) pause();
    }
    // Real time: neither process is the test platform's.
    for (int i = 0; i < 500 && enginepid() <= 0; ++i) usleep(10000);
    const int pid = enginepid();
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    ASSERT_GT(pid, 0);
    // Its new parent reaps it; a zombie not yet reaped has ended too.
    EXPECT_TRUE(lw::test::endswithin(pid, 5));
    kill(pid, SIGKILL);
}

TEST_F(Analysis, APositionChessForbidsIsNeverSent) {
    // 1. f3 e5 2. g4 Qh4, then 3. a3 leaves the king in check: the notebook allows it.
    moves({"f2", "f3", "e7", "e5", "g2", "g4", "d8", "h4", "a2", "a3"});
    ASSERT_EQ(int(lw::nodenum), 5);
    runkey('A');
    ASSERT_TRUE(until([] { return std::string(view().status) == "not a legal chess position"; }, 1));
    until([] { return false; }, 0.3);  // time for anything the panel would send
    EXPECT_EQ(lw::test::textat(15, 62, 17), "not a legal chess");
    EXPECT_EQ(lw::test::textat(16, 62, 8), "position");
    EXPECT_EQ(view().depth, 0);
    EXPECT_EQ(lw::test::readfile(logfile).find("position"), std::string::npos);
    // One step back: the position after 2... Qh4, legal again.
    lw::stepmove("B");
    lw::stepmove("B");
    ASSERT_TRUE(until(evaluated));
    EXPECT_NE(lw::test::readfile(logfile).find("position startpos moves f2f3 e7e5 g2g4\n"), std::string::npos);
}

TEST_F(Analysis, AFinishedGameIsKnownFromTheRulesWithoutTheEngine) {
    struct Case {
        std::vector<const char*> squares;
        const char* said;
    };
    const Case cases[] = {
        // 1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#
        {{"e2", "e4", "e7", "e5", "f1", "c4", "b8", "c6", "d1", "h5", "g8", "f6", "h5", "f7"}, "Checkmate"},
        // 1. e3 a5 2. Qh5 Ra6 3. Qxa5 h5 4. h4 Rah6 5. Qxc7 f6 6. Qxd7+ Kf7 7. Qxb7 Qd3
        // 8. Qxb8 Qh7 9. Qxc8 Kg6 10. Qe6, stalemate
        {{"e2", "e3", "a7", "a5", "d1", "h5", "a8", "a6", "h5", "a5", "h7", "h5", "h2", "h4", "a6", "h6",
          "a5", "c7", "f7", "f6", "c7", "d7", "e8", "f7", "d7", "b7", "d8", "d3", "b7", "b8", "d3", "h7",
          "b8", "c8", "f7", "g6", "c8", "e6"},
         "Stalemate"},
    };
    for (const Case& c : cases) {
        afresh(true);
        moves(c.squares);
        ASSERT_EQ(int(lw::nodenum), int(c.squares.size() / 2)) << c.said;
        runkey('A');
        ASSERT_TRUE(until([&] { return std::string(view().status) == c.said; }, 1)) << view().status;
        until([] { return false; }, 0.3);  // time for anything the engine would be asked and would answer
        EXPECT_EQ(lw::test::textat(15, 62, 9), c.said);
        EXPECT_EQ(view().depth, 0);
        EXPECT_EQ(lw::test::readfile(logfile).find("position"), std::string::npos) << c.said;
        runkey('A');
    }
}

TEST_F(Analysis, TheBestLineIsWrittenInSanFromThePositionShown) {
    struct Case {
        std::vector<const char*> squares;  // the moves played first
        const char* pv;
        const char* line;
    };
    const Case cases[] = {
        {{}, "e2e4 e7e5 g1f3", "1.e4 e5 2.Nf3"},
        {{"e2", "e4"}, "e7e5 g1f3 b8c6", "1...e5 2.Nf3 Nc6"},  // Black to move
        {{"e2", "e4", "e7", "e5"}, "g1f3 b8c6", "2.Nf3 Nc6"},
        {{"e2", "e4"}, "c7c5 c7c5 g1f3", "1...c5"},  // up to the first move that is not legal
    };
    for (const Case& c : cases) {
        afresh(true);
        moves(c.squares);
        useengine(std::string("good pv ") + c.pv);
        runkey('A');
        ASSERT_TRUE(until(evaluated)) << c.pv;
        EXPECT_EQ(std::string(view().line), c.line) << c.pv;
        runkey('A');
    }
}

TEST_F(Analysis, ThePanelKeepsToTheSidePanelsColumnsAndOffLeavesItAsBefore) {
    // The widest score there is, and a best line that fills its rows.
    useengine("good cp -12345 pv e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6");
    // Column 80 of the line overview, as it shows over whatever the panel holds.
    const auto overview = [&] {
        std::string column;
        s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('I').wait(0.2).then([&] {
            for (int row = 1; row <= 24; ++row) column += lw::test::textat(row, 80, 1);
        }).key('Q').wait(0.1).key('Z').wait(0.01);
        lw::test::runloop(s.tp);
        return column;
    };
    const std::string plain = overview();
    lw::drawsidepanel();
    const std::string before = lw::test::screenbits();
    runkey('A');
    ASSERT_TRUE(until(settled));
    ASSERT_TRUE(until([] { return lw::test::textat(15, 62, 18) == "Depth 8    -123.45"; }, 0.3))
        << lw::test::textat(15, 62, 19);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(lw::test::textat(row, 80, 1), " ") << "row " << row;
    // The line overview over the panel blanks what it covers, and leaves nothing of the panel.
    EXPECT_EQ(overview(), plain);
    runkey('A');
    EXPECT_TRUE(lw::test::screenbits() == before) << "the side panel is not as before A";
}

}  // namespace

namespace {

TEST_F(Analysis, HashAndDepthAreSettable) {
    setenv("LINEWISE_ENGINE_HASH", "64", 1);
    setenv("LINEWISE_ENGINE_DEPTH", "5", 1);
    runkey('A');
    ASSERT_TRUE(until([] { return view().depth >= 5 && !view().searching; }));
    EXPECT_EQ(view().depth, 5);
    EXPECT_NE(lw::test::readfile(logfile).find("setoption name Hash value 64\n"), std::string::npos);
    unsetenv("LINEWISE_ENGINE_HASH");
    unsetenv("LINEWISE_ENGINE_DEPTH");
}

}  // namespace

namespace {

TEST_F(Analysis, OtherViewsGiveThePanelBackAndXShowsTheCommandList) {
    setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
    setenv("LINEWISE_ECO", (s.dir.path() + "/none.pgn").c_str(), 1);
    lw::openingsforget();
    runkey('A');
    ASSERT_TRUE(until([] { return lw::analysisshown != 0; }, 0.1));
    EXPECT_EQ(lw::test::textat(5, 62, 17), "No opening table:");
    EXPECT_EQ(lw::test::textat(15, 62, 19), "LINEWISE_ENGINE    ");
    // The line overview takes the whole panel, and gives it back.
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('I').wait(0.5).key('Q').wait(0.1).key('Z').wait(0.01);
    lw::test::runloop(s.tp);
    until([] { return false; }, 0.05);
    EXPECT_EQ(lw::test::textat(9, 62, 13), "Also in: none");
    EXPECT_EQ(lw::test::textat(1, 62, 13), "Curr Linenum:");
    // X: its prompt stands where the command list does, beside the line and node
    // numbers, and any other key goes back to it.
    std::string prompt;
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('X').wait(0.1).then([&] {
        prompt = lw::test::textat(1, 62, 18) + "|" + lw::test::textat(3, 62, 18) + "|" +
                 lw::test::textat(9, 62, 16) + "|" + lw::test::textat(22, 62, 14);
    }).key('K').wait(0.01);
    lw::test::runloop(s.tp);
    EXPECT_EQ(prompt, "Curr Linenum:   0 |Curr NodeNum:   0 |Incrmnt Linenum:|another (Y/N) ");
    EXPECT_EQ(lw::analysisshown, 0);
    EXPECT_EQ(lw::test::textat(9, 62, 16), "Incrmnt Linenum:");
    EXPECT_EQ(lw::test::textat(15, 62, 19), "Load game file: G  ");
}

}  // namespace

namespace {

TEST_F(Analysis, ANewStudyIsANewGameAndOffForLongTheEngineGoes) {
    runkey('A');
    ASSERT_TRUE(until(settled));
    const int pid = enginepid();
    lw::analysisnewstudy();  // as a load or a new study does
    EXPECT_EQ(lw::analysisshown, 0);
    runkey('A');
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(enginepid(), pid);
    const std::string log = lw::test::readfile(logfile);
    EXPECT_NE(log.find("go depth 8\nstop\nucinewgame\nposition startpos\n"), std::string::npos) << log;
    // Off for longer than the setting: the engine is told to quit, and reaped.
    lw::enginesettings.offlong = 0.2;
    runkey('A');
    EXPECT_TRUE(lw::childrunning());
    EXPECT_TRUE(until([] { return !lw::childrunning(); }, 1));
    EXPECT_TRUE(until([&] { return gone(pid); }, 1));
    EXPECT_NE(lw::test::readfile(logfile).rfind("quit\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Analysis, MoreThanThreePlacesAreCountedAndTheFirstIsTheStart) {
    setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
    // Nf3 Nf6 Ng1 Ng8 four times: the initial position at nodes 0, 4, 8, 12 and 16.
    for (int i = 0; i < 4; ++i) moves({"g1", "f3", "g8", "f6", "f3", "g1", "f6", "g8"});
    ASSERT_EQ(int(lw::nodenum), 16);
    runkey('A');
    ASSERT_TRUE(until([] { return lw::analysisshown != 0; }, 0.1));
    EXPECT_EQ(view().places, 4);
    EXPECT_EQ(lw::test::textat(10, 62, 14), "line 0 node 0 ");
    EXPECT_EQ(lw::test::textat(11, 62, 14), "line 0 node 4 ");
    EXPECT_EQ(lw::test::textat(12, 62, 14), "line 0 node 8 ");
    EXPECT_EQ(lw::test::textat(13, 62, 11), "and 1 more ");
    // The deepest position of the way here that the table knows: after 1. Nf3 Nf6.
    EXPECT_EQ(lw::test::textat(5, 62, 19), "A05 Reti opening   ");
    runkey('J');
    ASSERT_TRUE(until([] { return lw::nodenum == 0; }, 0.1));
    EXPECT_EQ(lw::linenum, 0);
    ASSERT_TRUE(until([] { return view().places == 4 && view().placenumber[0] == 4; }, 0.1));
}

}  // namespace

namespace {

// ---------------------------------------------------------------- the engine's options

TEST_F(Analysis, TheEngineIsGivenOnlyTheOptionsItHasWithinTheirBounds) {
    struct Case {
        const char* scenario;
        const char* settings;
        std::vector<const char*> sent, notsent;
        const char* notice;  // the first, shown in the panel's last rows
    };
    const Case cases[] = {
        {"good",
         "LINEWISE_ENGINE_THREADS = 4\nLINEWISE_ENGINE_HASH = 2000\n"
         "LINEWISE_ENGINE_OPTIONS = Skill Level=5;Ponder=maybe;style=Risky;Clear Hash=;SyzygyPath=/tb;"
         "Contempt=10;MultiPV=3;Skill Level=30\n",
         {"setoption name Threads value 4\n", "setoption name Skill Level value 5\n",
          "setoption name Style value Risky\n", "setoption name Clear Hash\n",
          "setoption name SyzygyPath value /tb\n"},
         {"name Hash", "Ponder", "Contempt", "MultiPV", "value 30"},
         "Hash 2000: not 1 to 1024"},
        // Threads given for an engine without the option: not passed, and said.
        {"good bare", "LINEWISE_ENGINE_THREADS = 2\nLINEWISE_ENGINE_HASH = 32\n", {"setoption name Hash value 32\n"},
         {"Threads"}, "no option Threads"},
        // Not given: the engine's defaults (one thread, 16 MB) need no telling.
        {"good", "", {}, {"setoption"}, ""},
        {"good", "LINEWISE_ENGINE_HASH = 16\nLINEWISE_ENGINE_THREADS = 1\n", {}, {"setoption"}, ""},
        // A setoption the engine refuses is said, and the engine goes on.
        {"good refuse Threads", "LINEWISE_ENGINE_THREADS = 2\n", {"setoption name Threads value 2\n"}, {},
         "engine: No such option: Threads"},
    };
    for (const Case& c : cases) {
        afresh(false);
        settings(c.settings);
        useengine(c.scenario);
        runkey('A');
        ASSERT_TRUE(until(settled)) << c.scenario;
        EXPECT_EQ(std::string(view().score), "+0.35") << c.scenario;
        const std::string log = lw::test::readfile(logfile);
        const std::string handshake = log.substr(0, log.find("position"));
        for (const char* text : c.sent) EXPECT_NE(handshake.find(text), std::string::npos) << text << "\n" << log;
        for (const char* text : c.notsent) EXPECT_EQ(handshake.find(text), std::string::npos) << text << "\n" << log;
        ASSERT_TRUE(until([] { return lw::test::textat(15, 62, 5) == "Depth"; }, 0.3));
        const std::string footer = lw::test::textat(20, 62, 18) + lw::test::textat(21, 62, 18);
        if (c.notice[0] != 0) {
            std::string shown;
            for (const char* p = footer.c_str(); *p != 0; ++p)
                if (*p != ' ' || (!shown.empty() && shown.back() != ' ')) shown += *p;
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            EXPECT_EQ(shown, c.notice) << c.scenario;
        } else {
            EXPECT_EQ(lw::test::textat(21, 62, 11), "Fake Engine") << c.scenario;
        }
        runkey('A');
    }
}

TEST_F(Analysis, AGivenTimeTakesThePlaceOfTheDepth) {
    settings("LINEWISE_ENGINE_TIME = 50\n");
    lw::enginesettings.answer = 0.2;  // the fake does not keep the time: the panel stops it
    runkey('A');
    ASSERT_TRUE(until([] { return evaluated() && !view().searching; }, 3));
    const std::string log = lw::test::readfile(logfile);
    EXPECT_NE(log.find("go movetime 50\nstop\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("go depth"), std::string::npos) << log;
}

// ---------------------------------------------------------------- several lines

TEST_F(Analysis, SeveralLinesComeBestFirstHoweverTheEngineGivesThem) {
    const std::string pvs = " pv2 d2d4 d7d5 pv3 c2c4 e7e5";
    struct Case {
        std::string scenario;
        std::vector<std::string> shown;  // score and line, best first
    };
    const Case cases[] = {
        {"good" + pvs, {"+0.35 1.e4 e5", "+0.15 1.d4 d5", "-0.05 1.c4 e5"}},
        {"good reverse" + pvs, {"+0.35 1.e4 e5", "+0.15 1.d4 d5", "-0.05 1.c4 e5"}},  // out of order
        {"good skip 2" + pvs, {"+0.35 1.e4 e5", "-0.05 1.c4 e5"}},                   // a line missing
        {"good most 2" + pvs, {"+0.35 1.e4 e5", "+0.15 1.d4 d5"}},                   // fewer than asked
        {"good bare" + pvs, {"1.e4 e5"}},  // no MultiPV at all: one line, its score above it
    };
    settings("LINEWISE_ENGINE_LINES = 3\n");
    for (const Case& c : cases) {
        afresh(false);
        useengine(c.scenario);
        runkey('A');
        ASSERT_TRUE(until(settled)) << c.scenario;
        until([] { return false; }, 0.25);  // the redraw after the last depth
        std::vector<std::string> rows;
        for (int row = 16; row <= 20; ++row) {
            std::string text = lw::test::textat(row, 62, 18);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (!text.empty()) rows.push_back(text);
        }
        EXPECT_EQ(rows, c.shown) << c.scenario;
        const bool multipv = c.scenario.find("bare") == std::string::npos;
        EXPECT_EQ(lw::test::readfile(logfile).find("setoption name MultiPV value 3\nposition startpos\n") !=
                      std::string::npos,
                  multipv)
            << c.scenario;
        EXPECT_EQ(lw::test::textat(15, 62, 18), multipv ? "Depth 8    3 lines" : "Depth 8      +0.35") << c.scenario;
        runkey('A');
    }
}

TEST_F(Analysis, CCyclesTheLinesAndTheNumberIsKeptForTheNextStart) {
    useengine("good pv2 d2d4 d7d5 pv3 c2c4 e7e5 pv4 g1f3 g8f6 pv5 b1c3 b8c6");
    const std::string file = s.dir.path() + "/config/linewise/settings";
    runkey('C');  // the panel is not up: C is no command
    EXPECT_EQ(lw::test::readfile(file), "");
    runkey('A');
    ASSERT_TRUE(until(settled));
    for (int lines : {2, 3, 5, 1}) {
        runkey('C');
        EXPECT_EQ(lw::test::readfile(file), "LINEWISE_ENGINE_LINES = " + std::to_string(lines) + "\n");
        ASSERT_TRUE(until([&] {
            int shown = 0;
            for (const lw::EngineLine& l : view().multi) shown += l.depth >= 8 ? 1 : 0;
            return shown == lines && !view().searching;
        })) << lines;
        EXPECT_NE(lw::test::readfile(logfile).find("setoption name MultiPV value " + std::to_string(lines) + "\n"),
                  std::string::npos)
            << lw::test::readfile(logfile);
    }
    // The next program starts with the number kept.
    runkey('C');
    lw::analysisend();
    lw::analysisload();
    lw::hostsettingsload();
    runkey('A');
    EXPECT_EQ(view().lines, 2);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- the engine's line into the study

TEST_F(Analysis, TheEnginesLineBecomesANewLineOfTheStudyAsNWouldMakeIt) {
    // After 1. e4 (Black to move), line 0 goes on with 1... c5.
    moves({"e2", "e4", "c7", "c5"});
    lw::stepmove("B");
    useengine("good pv e7e5 g1f3 b8c6 pv2 d7d5 e4d5");
    settings("LINEWISE_ENGINE_LINES = 2\n");
    runkey('E');  // the panel is not up: E is no command
    ASSERT_EQ(lw::highline, 0);
    runkey('A');
    ASSERT_TRUE(until(settled));
    const std::string position = lw::test::boardbits();
    // Two lines shown: E asks which; a key that is not a line's number adds nothing.
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('E').wait(0.05).key('x').wait(0.01);
    lw::test::runloop(s.tp);
    ASSERT_EQ(lw::highline, 0);
    std::string asked;
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('E').wait(0.05).then([&] {
        asked = lw::test::textat(15, 62, 15);
    }).key('2').wait(0.01);
    lw::test::runloop(s.tp);
    EXPECT_EQ(asked, "Add line 1-2 ? ");
    // Line 1 from 1. e4, and the position shown is its start.
    ASSERT_EQ(lw::highline, 1);
    EXPECT_EQ(lw::linenum, 1);
    EXPECT_EQ(int(lw::nodenum), 1);
    EXPECT_EQ(lw::curindex, lw::ENDINDEX);
    EXPECT_EQ(lw::test::boardbits(), position);
    EXPECT_EQ(lw::unsaved, -1);
    // Enter takes the best line.
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('E').wait(0.05).key(13).wait(0.01);
    lw::test::runloop(s.tp);
    ASSERT_EQ(lw::highline, 2);
    // Both step forward as played: the second line's capture, the best line's three moves.
    struct Expect {
        int line;
        std::vector<std::pair<const char*, const char*>> moves;
    };
    for (const Expect& e : {Expect{1, {{"d7", "d5"}, {"e4", "d5"}}},
                            Expect{2, {{"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}}}}) {
        lw::gotoline(e.line);
        for (const auto& [from, to] : e.moves) {
            lw::stepmove("F");
            ASSERT_EQ(lw::nodes[lw::curindex].line, e.line);
            EXPECT_EQ(int(lw::nodes[lw::curindex].fromsquare), sq(from));
            EXPECT_EQ(int(lw::nodes[lw::curindex].tosquare), sq(to));
        }
        const int last = lw::curindex;
        lw::stepmove("F");
        EXPECT_EQ(lw::curindex, last) << "the line ends there";
    }
    EXPECT_EQ(lw::nodes[lw::searchnode(3, 1)].material, lw::code("BP"));  // the pawn taken on d5
}

TEST_F(Analysis, AnEngineLineThatPromotesNeedsNoMenu) {
    // 1. h4 g5 2. hxg5 Nf6 3. gxf6 Rg8 4. fxe7 Rg6: the pawn takes on d8 and becomes a queen.
    moves({"h2", "h4", "g7", "g5", "h4", "g5", "g8", "f6", "g5", "f6", "h8", "g8", "f6", "e7", "g8", "g6"});
    useengine("good pv e7d8q e8d8");
    runkey('A');
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(std::string(view().line), "5.exd8=Q+ Kxd8");
    runkey('E');
    ASSERT_EQ(lw::highline, 1);
    lw::stepmove("F");
    EXPECT_EQ(lw::nodes[lw::curindex].special, lw::code("PQ"));
    EXPECT_EQ(lw::board[sq("d8")], lw::code("WQ"));
    lw::stepmove("F");
    EXPECT_EQ(lw::board[sq("d8")], lw::code("BK"));
    EXPECT_EQ(lw::test::boardbits(), lw::test::redrawnboard());
}

// A program with its journal on, its study begun; the journal off at the end.
struct Journaled {
    lw::test::Session s{false};
    Journaled() {
        lw::journalenabled = true;
        s.tp.grace = 1e9;
        lw::enginesettings = lw::EngineSettings{};
        lw::enginesettings.depth = 8;
        lw::studysetup();
    }
    ~Journaled() {
        lw::journalload();
        lw::journalenabled = false;
        unsetenv("LINEWISE_ENGINE");
    }
};

TEST(AnalysisJournal, TheEnginesLineIsJournaledAndComesBackAfterAKill) {
    Journaled j;
    lw::test::Session& s = j.s;
    const std::string log = s.dir.path() + "/engine.log";
    setenv("LINEWISE_ENGINE", (std::string(FAKE_ENGINE) + " good pv e7e5 g1f3 log " + log).c_str(), 1);
    lw::test::play(s.tp, sq("e2"), sq("e4"));
    lw::journalpass();
    lw::runcommand(lw::charkey('A'));
    for (int i = 0; i < 5000 && (lw::analysisview().depth < 8 || lw::analysisview().searching); ++i) {
        lw::test::pass();
        lw::analysispoll();
    }
    lw::runcommand(lw::charkey('E'));
    lw::journalpass();
    ASSERT_EQ(lw::highline, 1);
    const std::string nodes(reinterpret_cast<const char*>(lw::nodes), sizeof lw::nodes);
    lw::analysisend();
    // Killed: the journal is left as it is; the next program is offered it.
    lw::journalload();
    lw::startup("");
    s.tp.wait(0.01).key('y');
    lw::studysetup();
    EXPECT_EQ(lw::highline, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lw::nodes), sizeof lw::nodes), nodes);
}

// A line longer than the graph is wide: several positions share a column,
// and whichever of them is shown, its column is marked.
TEST_F(Analysis, TheGraphOfALongLineMarksEachPositionShown) {
    lw::test::largeststudy();  // line 99: the last ten of 1000 half-moves
    lw::placesround();
    ASSERT_TRUE(lw::keepevaluation(lw::placeof(lw::ROOTPLACE).key, false, 30, 8));
    ASSERT_TRUE(lw::keepevaluation(lw::placeof(lw::searchnode(500, 49)).key, false, -80, 8));
    nline("99");
    runkey('A');
    const auto marked = [] {
        for (int x = 0; x < 144; ++x)
            if ((lw::graphicsmemory()[144 * 80 + (488 + x) / 8] >> (7 - x % 8)) & 1) return true;
        return false;
    };
    for (int step = 0; step <= 10; ++step) {
        until([] { return false; }, 0.3);
        EXPECT_TRUE(marked()) << "node " << lw::nodenum;
        runkey('F');
    }
}

// ---------------------------------------------------------------- the threat

TEST_F(Analysis, TheThreatIsWhatTheSideNotToMoveWouldPlay) {
    useengine("good cp 120 fenpv f3e5 d7d6 c2c3");
    // 1. e4 e5 2. Nf3, Black to move: with the move passed, White's knight takes on e5.
    moves({"e2", "e4", "e7", "e5", "g1", "f3"});
    runkey('W');  // the panel is not up: W is no command
    runkey('A');
    ASSERT_TRUE(until(settled));
    runkey('W');
    ASSERT_TRUE(until([] { return view().threat[0] != 0 && !view().threatsearching; }));
    EXPECT_EQ(std::string(view().threat), "3.Nxe5 d6 4.c3");
    EXPECT_EQ(std::string(view().threatscore), "+1.20");  // for White, to move in the threat's position
    EXPECT_NE(lw::test::readfile(logfile).find(
                  "position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3\nisready\ngo depth 8\n"),
              std::string::npos)
        << lw::test::readfile(logfile);
    // Its rows under the lines, above the engine's name.
    ASSERT_TRUE(until([] { return lw::test::textat(19, 62, 18) == "Threat:      +1.20"; }, 0.3))
        << lw::test::textat(19, 62, 18);
    EXPECT_EQ(lw::test::textat(20, 62, 18), "3.Nxe5 d6 4.c3    ");
    EXPECT_EQ(lw::test::textat(21, 62, 11), "Fake Engine");
    // The live search goes on, and the next position has no threat until asked.
    ASSERT_TRUE(until(settled));
    lw::stepmove("B");
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(std::string(view().threat), "");
    until([] { return false; }, 0.25);
    EXPECT_EQ(lw::test::textat(19, 62, 7), "       ");
}

TEST_F(Analysis, NoThreatIsAskedForInCheckOrWhereChessForbidsThePosition) {
    struct Case {
        std::vector<const char*> squares;
        const char* said;
    };
    const Case cases[] = {
        {{"e2", "e4", "f7", "f6", "d1", "h5"}, "in check"},  // 2. Qh5+: Black cannot pass
        {{"f2", "f3", "e7", "e5", "g2", "g4", "d8", "h4", "a2", "a3"}, "not legal"},
    };
    for (const Case& c : cases) {
        afresh(true);
        moves(c.squares);
        runkey('A');
        runkey('W');
        until([] { return false; }, 0.2);
        EXPECT_EQ(std::string(view().threatstatus), c.said);
        EXPECT_EQ(lw::test::readfile(logfile).find("position fen"), std::string::npos) << c.said;
        runkey('A');
    }
}

// A named study recovered from its journal after a kill brings its scores back.
TEST(AnalysisJournal, ARecoveredStudyBringsItsScores) {
    Journaled j;
    lw::test::Session& s = j.s;
    setenv("LINEWISE_ENGINE", (std::string(FAKE_ENGINE) + " good rising").c_str(), 1);
    auto settle = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            lw::test::pass();
            lw::analysispoll();
        }
    };
    lw::test::play(s.tp, sq("e2"), sq("e4"));
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('S').type("jr").key(13).wait(0.01);
    lw::test::runloop(s.tp);
    lw::test::play(s.tp, sq("e7"), sq("e5"));  // not saved: the journal holds it
    lw::journalpass();
    lw::runcommand(lw::charkey('A'));
    settle([] { return lw::analysisview().depth >= 8 && !lw::analysisview().searching; });
    lw::runcommand(lw::charkey('V'));
    settle([] { return lw::analysisview().evaluating < 0; });
    ASSERT_EQ(lw::evaluationcount(), 3);
    lw::analysisend();
    // Killed; the next program recovers the study, and its scores come from its folder.
    lw::journalload();
    lw::startup("");
    EXPECT_EQ(lw::evaluationcount(), 0);
    s.tp.wait(0.01).key('y');
    lw::studysetup();
    ASSERT_EQ(std::string(lw::gamename).substr(0, 2), "jr");
    settle([] { return lw::evaluationcount() == 3; });
    EXPECT_EQ(lw::evaluationcount(), 3);
    lw::analysisend();
}

// ---------------------------------------------------------------- the line's evaluation

TEST_F(Analysis, ALineIsEvaluatedInTheBackgroundAndEscStopsIt) {
    // Each position's score: a pawn for each move of the way there, for the side to move.
    useengine("good rising");
    moves({"e2", "e4", "e7", "e5", "g1", "f3", "b8", "c6", "f1", "b5", "a7", "a6"});
    lw::stepmove("B");
    lw::stepmove("B");  // the line is evaluated whole, wherever the position shown is on it
    runkey('V');        // the panel is not up: V is no command
    EXPECT_EQ(lw::evaluationcount(), 0);
    runkey('A');
    ASSERT_TRUE(until(settled));
    runkey('V');
    EXPECT_EQ(view().toevaluate, 7);
    // The program goes on meanwhile: a step is taken, and the evaluation goes
    // on. The panel counts the positions from 1 to 7.
    std::vector<std::string> counted;
    ASSERT_TRUE(until([&] {
        const std::string row = lw::test::textat(15, 62, 12);
        if (row.rfind("Line ", 0) == 0 && (counted.empty() || counted.back() != row)) counted.push_back(row);
        return view().evaluating >= 2;
    }));
    ASSERT_FALSE(counted.empty());
    EXPECT_EQ(counted.front(), "Line 1 of 7 ");
    runkey('F');
    EXPECT_EQ(int(lw::nodenum), 5);
    ASSERT_TRUE(until([] { return view().evaluating < 0; }));
    EXPECT_EQ(lw::evaluationcount(), 7);
    lw::placesround();
    for (int n = 0; n <= 6; ++n) {
        const int slot = n == 0 ? lw::ROOTPLACE : lw::searchnode(n, 0);
        const lw::Evaluation* e = lw::evaluationof(lw::placeof(slot).key);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->value, n % 2 == 0 ? 100 * n : -100 * n) << n;  // from White's side
        EXPECT_EQ(e->depth, 8);
    }
    // The graph of the line over rows 19 and 20 (pixels 144 to 159), 144 pixels
    // across: the position after the sixth move (+6.00) rises 4 pixels over the
    // even line at 152, the fifth's (-5.00) falls 4 and is marked as the one shown.
    ASSERT_TRUE(until(settled));
    until([] { return false; }, 0.25);
    const auto lit = [](int x, int y) { return (lw::graphicsmemory()[y * 80 + (488 + x) / 8] >> (7 - x % 8)) & 1; };
    std::string sixth, fifth;
    for (int y = 144; y < 160; ++y) {
        sixth += lit(131, y) ? '#' : '.';  // odd columns: no dot of the even line
        fifth += lit(111, y) ? '#' : '.';
    }
    EXPECT_EQ(sixth, "....####........");
    EXPECT_EQ(fifth, "#........####..#");
    // While nothing changes, the side panel drawn at each pass over it changes no pixel: no frame is due.
    const uint32_t changes = lw::displaychanges();
    until([] { return false; }, 0.1);
    EXPECT_EQ(lw::displaychanges(), changes);

    // Evaluated again from a longer line, stopped halfway: what it found is kept.
    lw::forgetevaluations();
    lw::steptoend();
    moves({"b5", "a4", "g8", "f6", "e1", "g1", "f8", "e7"});
    runkey('V');
    ASSERT_TRUE(until([] { return view().evaluating >= 4; }));
    runkey(27);
    EXPECT_EQ(view().evaluating, -1);
    const int found = lw::evaluationcount();
    EXPECT_GE(found, 4);
    EXPECT_LT(found, 11);
    // The engine searches the position shown again, and nothing more is evaluated.
    ASSERT_TRUE(until([] { return view().searching; }, 1));
    ASSERT_TRUE(until(settled));
    EXPECT_EQ(lw::evaluationcount(), found);
    EXPECT_EQ(std::string(view().score), "+10.00");  // the position after ten moves
}

TEST_F(Analysis, ALyingEnginesScoresAreKeptWithinTheirBounds) {
    struct Case {
        const char* score;      // as the engine says it, for the side to move, in every position
        int start, black;  // kept, from White's side: the initial position's, the one after 1.e4
    };
    const Case cases[] = {
        {"cp 4294967396", 32000, -32000},  // beyond an int: it was cut to 100
        {"cp -9223372036854775808", -32000, 32000},
        {"mate 4294967297", 32000, -32000},
    };
    moves({"e2", "e4"});
    lw::placesround();
    const uint64_t start = lw::placeof(lw::ROOTPLACE).key, after = lw::placeof(lw::searchnode(1, 0)).key;
    for (const Case& c : cases) {
        lw::analysisend();
        lw::analysisload();
        useengine(std::string("good ") + c.score);
        runkey('A');
        ASSERT_TRUE(until(settled)) << c.score;
        runkey('V');
        ASSERT_TRUE(until([] { return view().evaluating < 0; })) << c.score;
        const lw::Evaluation* e = lw::evaluationof(start);
        const lw::Evaluation* b = lw::evaluationof(after);
        ASSERT_TRUE(e != nullptr && b != nullptr) << c.score;
        EXPECT_EQ(e->value, c.start) << c.score;
        EXPECT_EQ(b->value, c.black) << c.score;
        runkey('A');
    }
}

// The scores are the study's: written to its note folder when a line's
// evaluation ends (or when the study gets its name), read back with the study.
TEST_F(Analysis, TheScoresAreKeptWithTheStudyAndADamagedFileIsSetAside) {
    useengine("good rising");
    moves({"e2", "e4", "e7", "e5", "g1", "f3"});
    runkey('A');
    ASSERT_TRUE(until(settled));
    runkey('V');
    ASSERT_TRUE(until([] { return view().evaluating < 0; }));
    ASSERT_EQ(lw::evaluationcount(), 4);
    const std::string file = s.dir.path() + "/ev/EVALS.DAT";
    EXPECT_TRUE(lw::test::readfile(file).empty());  // a study without a name keeps them in memory
    named('S', "ev");
    ASSERT_TRUE(until([&] { return lw::test::readfile(file).size() == 5 * 16; }, 0.5));

    // A new program: the study loaded brings its scores, from White's side, and the converter writes them.
    afresh(true);
    EXPECT_EQ(lw::evaluationcount(), 0);
    named('G', "ev");
    ASSERT_TRUE(until([] { return lw::evaluationcount() == 4; }, 0.5));
    lw::placesround();
    const lw::Evaluation* second = lw::evaluationof(lw::placeof(lw::searchnode(2, 0)).key);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 200);
    EXPECT_EQ(second->depth, 8);
    std::string pgn = lw::exportpgn("ev", lw::Notes{}, std::string(), false, nullptr, true);
    std::replace(pgn.begin(), pgn.end(), '\n', ' ');
    EXPECT_NE(pgn.find("{[%eval 0.00,8]} 1. e4 {[%eval -1.00,8]} 1... e5 {[%eval 2.00,8]} 2. Nf3 {[%eval -3.00,8]} *"),
              std::string::npos)
        << pgn;
    // A longer line evaluated: the file follows at its end.
    lw::steptoend();
    move("b8", "c6");
    runkey('A');
    ASSERT_TRUE(until(settled));
    runkey('V');
    ASSERT_TRUE(until([] { return view().evaluating < 0; }));
    EXPECT_EQ(lw::test::readfile(file).size(), 6u * 16);

    // A damaged file is set aside as it is, the study loads, and its scores start afresh.
    const std::string junk = "LINEWISE EVALS 1" + std::string(20, 'j');
    lw::test::writefile(file, junk);
    afresh(true);
    bool told = false;
    named('G', "ev");
    // Looked at while the notice stands.
    s.tp.wait(1).then([&told] { told = lw::test::textat(6, 62, 19) == "Scores file damaged"; });
    ASSERT_TRUE(until([&] { return lw::test::readfile(s.dir.path() + "/ev/EVALS.BAD") == junk; }, 5));
    EXPECT_TRUE(told);
    EXPECT_EQ(lw::evaluationcount(), 0);
    EXPECT_EQ(lw::test::readfile(file), "LINEWISE EVALS 1");
    EXPECT_EQ(lw::highline, 0);
    EXPECT_EQ(int(lw::nodenum), 1);  // the study itself loaded as ever
}

// J into another study of the folder: that study's scores come with it, and
// its file is left as it was.
TEST_F(Analysis, JIntoAnotherStudyBringsItsScores) {
    useengine("good rising");
    for (const auto& [name, pgn] : {std::pair{"FIRST", "1. e4 e5 2. Nf3 *"}, std::pair{"SECOND", "1. e4 e5 2. Nf3 Nc6 *"}}) {
        lw::Notes notes;
        std::string error, failed;
        ASSERT_TRUE(lw::importpgn(pgn, notes, error)) << error;
        ASSERT_TRUE(lw::writestudyfiles((std::string(name) + ".GAM").c_str(), (std::string(name) + ".HBD").c_str(), failed));
    }
    lw::placesround();
    const lw::Evaluation kept{lw::placeof(lw::searchnode(4, 0)).key, 123, false, 20};  // SECOND's 2... Nc6
    ASSERT_TRUE(lw::writeevalslist("SECOND", &kept, 1));
    const std::string file = lw::test::readfile(s.dir.path() + "/SECOND/EVALS.DAT");
    afresh(true);
    named('G', "FIRST");
    lw::steptoend();
    runkey('A');
    ASSERT_TRUE(until(settled));
    runkey('V');
    ASSERT_TRUE(until([] { return view().evaluating < 0; }));
    ASSERT_EQ(lw::evaluationcount(), 4);
    runkey('J');
    ASSERT_EQ(std::string(lw::gamename), "SECOND.HBD");
    ASSERT_TRUE(until([] { return lw::evaluationcount() == 1; }, 0.5));
    EXPECT_EQ(lw::evaluationof(kept.key)->value, 123);
    EXPECT_EQ(lw::test::readfile(s.dir.path() + "/SECOND/EVALS.DAT"), file);
}

// Tab and Q are keys that do nothing until their feature is there: a games
// database or a book for Tab with the panel off, speech for Q.
TEST_F(Analysis, TabAndQChangeNoPixelUntilTheirFeatureIsThere) {
    unsetenv("LINEWISE_BOOK");
    unsetenv("LINEWISE_GAMES");
    unsetenv("LINEWISE_SPEECH");
    move("e2", "e4");
    auto typed = [&](uint8_t key) {
        s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key(key).wait(0.01);
        lw::test::runloop(s.tp);
        lw::analysispoll();
    };
    typed('R');  // the panel as every pass over it draws it
    const std::string before = lw::test::screenbits();
    for (const uint8_t key : {uint8_t{9}, uint8_t{'Q'}, uint8_t{'q'}}) {
        typed(key);
        EXPECT_EQ(lw::test::screenbits(), before) << int(key);
        EXPECT_EQ(lw::analysisshown, 0) << int(key);
        EXPECT_EQ(lw::enginestate(), lw::EngineState::none) << int(key);
    }
    // A database there (here a folder that is none: the page says it cannot
    // read it), or a book given: Tab shows the panel at the Games page.
    std::filesystem::create_directory(s.dir.path() + "/GAMES.DB");
    typed(9);
    EXPECT_NE(lw::analysisshown, 0);
    EXPECT_TRUE(lw::gamespageshown());
    // It says so, and why, in the rows of the list.
    EXPECT_EQ(lw::test::textat(5, 62, 18), "Games: cannot read");
    EXPECT_NE(lw::test::textat(6, 62, 18), std::string(18, ' '));
    // There the engine's keys change nothing that page does not show.
    const int lines = lw::analysisview().lines;
    for (const uint8_t key : {uint8_t{'C'}, uint8_t{'E'}, uint8_t{'W'}, uint8_t{'V'}}) typed(key);
    EXPECT_EQ(lw::highline, 0);
    EXPECT_EQ(lw::analysisview().lines, lines);
    EXPECT_FALSE(lw::analysisview().threatasked);
    EXPECT_LT(lw::analysisview().evaluating, 0);
    typed('A');
    std::filesystem::remove(s.dir.path() + "/GAMES.DB");
    setenv("LINEWISE_BOOK", (s.dir.path() + "/none.bin").c_str(), 1);
    typed(9);
    EXPECT_TRUE(lw::gamespageshown());
    EXPECT_EQ(lw::test::textat(5, 62, 19), "Book: cannot read  ");  // whole, within the panel's 18 columns
    typed(9);
    typed(9);  // the page again, with the book given that is no book and no database: how to make one
    EXPECT_EQ(lw::test::textat(6, 62, 18) + lw::test::textat(7, 62, 18), "Make one with     linewise-pgn games");
    typed('A');
    unsetenv("LINEWISE_BOOK");
}

}  // namespace
