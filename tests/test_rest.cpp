// At rest the window's platform sleeps until the next input: in each state
// where the program waits for the user, a long rest asks for no wake-up at
// all, and the input that follows is taken as after any rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/journal.h"
#include "platform/errors.h"
#include "platform/display.h"
#include "platform/testplatform.h"
#include "shell/analysis.h"
#include "shell/gamespage.h"
#include "tree/tree.h"
#include "drive.h"
#include "support.h"

using namespace lw;

namespace {

constexpr int PANELX = 560, PANELY = 196;

// The main loop's passes, all of them, until the script has been delivered.
void runall(TestPlatform& tp) {
    for (int extra = 0; extra < 5;) {
        if (tp.scriptdone()) ++extra;
        genmoves();
        inputpoll();
        analysispoll();
        journalpass();
    }
}

struct Rest {
    long before = -1, after = -1;
};

// A rest of 100 s from a second after the step before: the wake-ups the
// platform was asked for in it.
void rest(TestPlatform& tp, Rest& r) {
    tp.wait(1).then([&] { r.before = tp.wakes(); });
    tp.wait(99).then([&] { r.after = tp.wakes(); });
}

struct Case {
    const char* what;
    std::function<void(test::Session&)> enter;  // scripted: into the waiting state
    std::function<void(test::Session&)> react;  // scripted: an input after the rest
    std::function<bool()> reacted;              // what the input did, as it does after no rest
};

std::string fakeengine(const std::string& dir) { return std::string(FAKE_ENGINE) + " good pid " + dir + "/engine.pid"; }

TEST(Rest, EveryWaitingStateSleepsUntilTheNextInput) {
    const Pixel e2 = test::middleof(25), e4 = test::middleof(45);
    const Case cases[] = {
        {"the board, pointer over the board", [](test::Session& s) { s.tp.move(150, 100); },
         [&](test::Session& s) {
             s.tp.move(e2.x, e2.y).wait(0.01).press().wait(0.01).move(e4.x, e4.y).wait(0.01).release().wait(0.05);
         },
         [] { return nodenum == 1; }},
        {"the board, pointer over the side panel", [](test::Session& s) { s.tp.move(PANELX, PANELY); },
         [](test::Session& s) { s.tp.key('N').wait(0.05).type("1").key(13).wait(0.05); },
         [] { return linenum == 1; }},
        {"the note editor",
         [](test::Session& s) {
             std::snprintf(gamename, GAMENAMESIZE, "rest");
             s.tp.move(200, 100).wait(0.05).press(2).wait(0.2).release(2);
         },
         [](test::Session& s) { s.tp.type("ok").wait(0.05).key(17).wait(0.05); },  // Ctrl-Q closes it
         [] { return test::readfile("rest/TXT00000.DAT").rfind("ok", 0) == 0; }},
        {"the help", [](test::Session& s) { s.tp.move(PANELX, PANELY).wait(0.05).key('?'); },
         [](test::Session& s) { s.tp.key('Q').wait(0.05); },
         [] { return currentmode() == GRAPHICSMODE; }},
        {"the drill, waiting for a move",
         [&](test::Session& s) {
             s.tp.move(e2.x, e2.y).wait(0.01).press().wait(0.01).move(e4.x, e4.y).wait(0.01).release().wait(0.05);
             s.tp.move(PANELX, PANELY).wait(0.05).key('T').wait(0.05).key('P').wait(0.05).key('W').wait(0.05);
             s.tp.type("0").key(13).wait(0.05).key(13);  // line 0, the whole line
         },
         [](test::Session& s) { s.tp.key('Q').wait(0.5); },
         [] { return test::textat(1, 62, 13) == "Curr Linenum:"; }},
        {"the analysis panel, the search stopped",
         [](test::Session& s) {
             setenv("LINEWISE_ENGINE", fakeengine(s.dir.path()).c_str(), 1);
             s.tp.move(PANELX, PANELY).wait(0.05).key('A').wait(2);  // the search to its depth and stopped
         },
         [](test::Session& s) { s.tp.key('F').wait(2); },
         [] { return analysisview().depth > 0 && !analysisview().searching && nodenum == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s;
        s.tp.data = LINEWISE_TEST_DATA;
        enginesettings = EngineSettings{};
        enginesettings.depth = 8;
        if (std::string(c.what).find("analysis") != std::string::npos) {
            // A move to step forward to after the rest.
            s.tp.move(e2.x, e2.y).wait(0.01).press().wait(0.01).move(e4.x, e4.y).wait(0.01).release().wait(0.05);
            s.tp.move(PANELX, PANELY).wait(0.05).key('B').wait(0.05);
        }
        c.enter(s);
        Rest r;
        rest(s.tp, r);
        c.react(s);
        try { runall(s.tp); } catch (const ScriptEnded&) { ADD_FAILURE() << "script ended"; } catch (const ProgramEnd& e) { ADD_FAILURE() << "end " << e.status; }
        EXPECT_EQ(r.after - r.before, 0) << "wake-ups asked for in 99 s of rest";
        EXPECT_GE(r.before, 0);
        EXPECT_TRUE(c.reacted());
        analysisend();
        unsetenv("LINEWISE_ENGINE");
    }
}

// The Games page looks once a second whether its database has changed (here
// a folder that is none): each look wakes the platform for the pass that
// takes it (a few short rests), not for the fifty that follow input.
TEST(Rest, TheGamesPageWakesOnlyForItsLooks) {
    test::Session s;
    s.tp.data = LINEWISE_TEST_DATA;
    std::filesystem::create_directory(s.dir.path() + "/GAMES.DB");
    s.tp.move(PANELX, PANELY).wait(0.05).key(9).wait(0.5);
    Rest r;
    rest(s.tp, r);
    s.tp.key('A').wait(0.05);
    try { runall(s.tp); } catch (const ScriptEnded&) { ADD_FAILURE() << "script ended"; } catch (const ProgramEnd& e) { ADD_FAILURE() << "end " << e.status; }
    EXPECT_LE(r.after - r.before, 8 * 99) << "wake-ups asked for in 99 s of rest";
    EXPECT_GT(r.after - r.before, 0);
    EXPECT_FALSE(gamespageshown());
    analysisend();
}

}  // namespace
