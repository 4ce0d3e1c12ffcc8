// The analysis panel: opening names from the table of openings, the other
// places of the study with the same position and the jump to the first, and
// a UCI engine driven through its scenarios by a fake engine.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "files/openings.h"
#include "moves.h"
#include "platform/child.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "shell/analysis.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "support.h"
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
    void useengine(const std::string& scenario) {
        const std::string command = std::string(FAKE_ENGINE) + " " + scenario + " pid " + pidfile + " log " + logfile;
        setenv("LINEWISE_ENGINE", command.c_str(), 1);
    }
    // "N" answered with a line number.
    void nline(const char* answer) {
        s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('N').type(answer).key(13).wait(0.01);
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
    // Line 0: Nf3 Nf6 c4 e6; line 1: c4 e6 Nf3 Nf6; line 2: c4 Nf6 Nf3 e6.
    moves({"g1", "f3", "g8", "f6", "c2", "c4", "e7", "e6"});
    nline("0");
    moves({"c2", "c4", "e7", "e6", "g1", "f3", "g8", "f6"});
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

    runkey('J');
    ASSERT_TRUE(until([] { return lw::linenum == 0; }, 0.1));
    EXPECT_EQ(int(lw::nodenum), 4);
    ASSERT_TRUE(until([] { return view().placeline[0] == 1; }, 0.1));
    EXPECT_EQ(view().placeline[1], 2);
    runkey('J');
    ASSERT_TRUE(until([] { return lw::linenum == 1 && lw::nodenum == 4; }, 0.1));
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
    EXPECT_TRUE(until([] { return lw::test::textat(15, 62, 19) == "Depth 8       +0.35"; }, 0.3))
        << lw::test::textat(15, 62, 19);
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
    EXPECT_NE(log.find("setoption name Threads value 1\nsetoption name Hash value 16\nisready\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ucinewgame\nposition startpos\nisready\ngo depth 8\n"), std::string::npos) << log;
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
    // One step back: the position after 2... Qh4 is mate, and chess knows it.
    lw::stepmove("B");
    ASSERT_TRUE(until(evaluated));
    EXPECT_NE(lw::test::readfile(logfile).find("position startpos moves f2f3 e7e5 g2g4 d8h4\n"), std::string::npos);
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
    // X: its prompt stands where the command list does, and any other key goes back to it.
    s.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('X').wait(0.1).key('K').wait(0.01);
    lw::test::runloop(s.tp);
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
    const size_t first = log.find("ucinewgame\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("ucinewgame\n", first + 1), std::string::npos) << log;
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
