// The journal of unsaved changes on the headless machine: a program that
// stops without saving leaves a journal that the next start offers, and
// recovering it gives back the study, the line and position shown, the name
// and the unsaved mark exactly; torn and damaged tails cost only the changes
// after the damage; a full study comes back fast.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/gamefiles.h"
#include "files/journal.h"
#include "moves.h"
#include "platform/journalfile.h"
#include "rules/board.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::sq;
namespace fs = std::filesystem;

namespace {

void jpass() {
    test::pass();
    journalpass();
}

void jrun(TestPlatform& tp) {
    while (!tp.scriptdone()) jpass();
    for (int i = 0; i < 3; ++i) jpass();
}

void jsave(TestPlatform& tp, const char* name) {
    tp.move(560, 190).wait(0.01).key('S').type(name).key(13).wait(0.01);
    jrun(tp);
}

void jplay(TestPlatform& tp, const char* from, const char* to) {
    test::scriptdrag(tp, sq(from), sq(to));
    jrun(tp);
}

// Everything a recovery must give back.
std::string studystate() {
    std::string s = test::bytesof(nodes, sizeof nodes) + test::bytesof(linestart, sizeof linestart) +
                    test::bytesof(linebranch, sizeof linebranch) + test::bytesof(board, sizeof board) +
                    test::bytesof(screenboard, sizeof screenboard) + test::bytesof(&curnode, sizeof curnode);
    for (int v : {int(curindex), int(linenum), int(highline), int(pendingprev), int(whiteturn), int(unsaved)})
        s += std::to_string(v) + ",";
    return s + gamename;
}

// A program with its journal on, in a directory of its own.
struct JournalSession {
    test::Session s{false};
    JournalSession() {
        journalenabled = true;
        s.tp.grace = 100;
        studysetup();
    }
    ~JournalSession() {
        journalload();
        journalenabled = false;
    }
    // The program stops as a killed one does: the journal is left as it is.
    void kill() { journalload(); }
    // A new program in the same directory, its first study with `answer` to the offer.
    void restart(char answer) {
        startup("");
        s.tp.wait(0.01).key(answer);
        studysetup();
        for (int i = 0; i < 3; ++i) jpass();
    }
};

// The journals in the current directory, by name.
std::string onlyjournal() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().extension() == ".journal") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string found;
    for (const std::string& n : names) found += n + " ";
    return found;
}

// Moves of both sides, a capture, a take-back, a new line, and a
// step back: 11 changes, and a change of the position shown only.
void playsession(TestPlatform& tp) {
    jplay(tp, "e2", "e4");
    jplay(tp, "d7", "d5");
    jplay(tp, "e4", "d5");  // a capture
    jplay(tp, "g8", "f6");
    jplay(tp, "g1", "f3");
    jplay(tp, "f6", "d5");
    jplay(tp, "f1", "e2");
    stepmove("T");  // the bishop's move taken back
    jpass();
    jplay(tp, "f1", "c4");
    nextline();  // a new line at this position
    jpass();
    jplay(tp, "d5", "b6");
    stepmove("B");  // only the position shown changes
    jpass();
}

TEST(Journal, AKilledProgramsChangesComeBackExactly) {
    JournalSession j;
    EXPECT_EQ(onlyjournal(), "linewise.journal ");
    playsession(j.s.tp);
    const std::string before = studystate();
    const std::string shown = test::boardbits();
    j.kill();

    j.restart('y');
    EXPECT_EQ(studystate(), before);
    EXPECT_EQ(test::boardbits(), shown);
    EXPECT_EQ(linenum, 0);  // the position the offer names
    EXPECT_EQ(int(nodenum), 7);
    EXPECT_EQ(unsaved, -1);
    EXPECT_TRUE(closeguarded()) << "closing the window asks again, as before the kill";
    // The recovered study goes on being journaled: one more move, killed again.
    jplay(j.s.tp, "e7", "e5");
    const std::string after = studystate();
    j.kill();
    j.restart('Y');
    EXPECT_EQ(studystate(), after);
    EXPECT_EQ(onlyjournal(), "linewise.journal ");
}

TEST(Journal, TheOfferSaysHowManyChangesAndNSetsTheJournalAside) {
    JournalSession j;
    playsession(j.s.tp);
    j.kill();
    const std::string left = test::readfile("linewise.journal");
    startup("");
    bool asked = false;
    j.s.tp.wait(0.01).key('x');  // only Y and N answer
    j.s.tp.wait(0.01).then([&] {
        // The board behind the offer is a new study's: the offer names the position it brings back.
        asked = test::textat(6, 62, 10) == "11 changes" && test::textat(8, 62, 15) == "study not named" &&
                test::textat(9, 62, 14) == "line 0 node 7 " && test::textat(14, 62, 17) == "N  set them aside";
    });
    j.s.tp.wait(0.01).key('n');
    studysetup();
    jrun(j.s.tp);
    EXPECT_TRUE(asked) << test::textat(6, 62, 18);
    EXPECT_EQ(nodes[0].number, 0) << "a new study";
    EXPECT_EQ(unsaved, 0);
    EXPECT_EQ(test::readfile("linewise.journal.aside"), left);
    // Set aside, it is offered no more.
    j.kill();
    startup("");
    studysetup();
    EXPECT_EQ(test::textat(1, 62, 13), "Curr Linenum:");
}

TEST(Journal, ASavedStudyEndsItsJournalAndANamedOneHasItsOwn) {
    JournalSession j;
    jplay(j.s.tp, "e2", "e4");
    jsave(j.s.tp, "hd");
    EXPECT_EQ(onlyjournal(), "hd.journal ");
    jplay(j.s.tp, "e7", "e5");
    const std::string before = studystate();
    j.kill();
    j.restart('y');
    EXPECT_EQ(studystate(), before);
    EXPECT_STREQ(gamename, "hd.HBD");
    // Ended with everything saved: no journal stays.
    jsave(j.s.tp, "");
    journalend();
    EXPECT_EQ(onlyjournal(), "");
}

// Another window saved the study since: the offer says so, and recovers it all the same.
TEST(Journal, AJournalWhosePairChangedOnDiskIsStillRecovered) {
    JournalSession j;
    jplay(j.s.tp, "e2", "e4");
    jsave(j.s.tp, "hd");
    jplay(j.s.tp, "e7", "e5");
    const std::string before = studystate();
    j.kill();
    std::string other = test::readfile("hd.GAM");
    other[4] = 34;
    test::writefile("hd.GAM", other);
    startup("");
    std::string said;
    j.s.tp.wait(0.01).key('x').wait(0.01).then([&] { said = test::textat(10, 62, 14) + test::textat(11, 62, 18); });
    j.s.tp.wait(0.01).key('y');
    studysetup();
    jrun(j.s.tp);
    EXPECT_EQ(said, "Its files weresaved again since.");
    EXPECT_EQ(studystate(), before);
    // Its save asks before replacing the other window's pair.
    bool asked = false;
    j.s.tp.move(560, 190).wait(0.01).key('S').key(13).wait(0.01).then([&] {
        asked = test::textat(4, 62, 17) == "These study files";
    });
    j.s.tp.key(27).wait(0.01);
    jrun(j.s.tp);
    EXPECT_TRUE(asked);
    EXPECT_EQ(test::readfile("hd.GAM"), other);
}

// Another study begun (X, then Y) with moves not saved: their journal stays
// for the next start, and the new study has its own.
TEST(Journal, AnotherStudyKeepsTheUnsavedOnesJournal) {
    JournalSession j;
    jplay(j.s.tp, "e2", "e4");
    const std::string before = studystate();
    j.s.tp.move(560, 190).wait(0.01).key('X').wait(0.01).key('Y').wait(0.01);
    while (!j.s.tp.scriptdone()) jpass();
    EXPECT_EQ(exitflag, -1);
    newstudy();
    EXPECT_EQ(onlyjournal(), "linewise.2.journal linewise.journal ");
    j.kill();
    j.restart('y');
    EXPECT_EQ(test::bytesof(nodes, sizeof nodes), before.substr(0, sizeof nodes));
}

// A journal that a running program holds is never offered, nor taken over.
TEST(Journal, AJournalInUseIsNotOffered) {
    JournalSession j;
    jplay(j.s.tp, "e2", "e4");
    j.kill();
    int held[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // Another program with that journal open: it holds the lock.
        const int f = openleftover("linewise.journal");
        char c = f != 0 ? 1 : 0;
        if (::write(held[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    char names[4][JOURNALNAMESIZE];
    EXPECT_EQ(leftoverjournals(JOURNALSUFFIX, names, 4), 0);
    EXPECT_TRUE(journaltaken("linewise.journal"));
    EXPECT_EQ(openleftover("linewise.journal"), 0);
    // This program's own journal takes another name meanwhile.
    startup("");
    studysetup();
    EXPECT_EQ(onlyjournal(), "linewise.2.journal linewise.journal ");
    EXPECT_EQ(::write(done[1], &c, 1), 1);
    ::waitpid(other, nullptr, 0);
    EXPECT_FALSE(journaltaken("linewise.journal"));
}

// Tables no program could have made (a link out of the store, a piece code
// that is none, a position off the tables), however sound their records:
// nothing is installed.
TEST(Journal, AJournalOfTablesNoProgramMakesIsRefused) {
    JournalSession j;
    jplay(j.s.tp, "e2", "e4");
    jplay(j.s.tp, "e7", "e5");
    const std::string good = studystate();
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"a link out of the store", [] { nodes[1].previndex = 2000; }},
        {"a piece code that is none", [] { board[44] = code("ZZ"); }},
        {"the current line past the last", [] { linenum = 100; }},
        {"the current node past the store", [] { curindex = 1200; }},
    };
    for (const Case& c : cases) {
        c.spoil();
        journalpass();
        j.kill();
        const int f = openleftover("linewise.journal");
        ASSERT_NE(f, 0) << c.what;
        JournalContents got;
        EXPECT_FALSE(readjournalfile(f, got)) << c.what;
        closejournal(f, false);
        // Again from the good study.
        fs::remove("linewise.journal");
        startup("");
        studysetup();
        jplay(j.s.tp, "e2", "e4");
        jplay(j.s.tp, "e7", "e5");
        ASSERT_EQ(studystate(), good);
    }
}

// Journals damaged at their end: each recovers the changes before the damage.
TEST(Journal, ATornOrDamagedTailCostsOnlyTheChangesAfterIt) {
    JournalSession j;
    playsession(j.s.tp);
    j.kill();
    const std::string whole = test::readfile("linewise.journal");
    ASSERT_EQ(whole.size() % JOURNALRECORD, 0u);
    const int records = static_cast<int>(whole.size() / JOURNALRECORD);
    struct Case {
        const char* what;
        std::string bytes;
        int changes;  // the last pass (a step back) only moved the position shown
    };
    std::string flipped = whole;
    flipped[whole.size() - JOURNALRECORD + 40] ^= 1;
    const Case cases[] = {
        {"whole", whole, 11},
        {"last record cut in half", whole.substr(0, whole.size() - JOURNALRECORD / 2), 11},
        {"a byte of the last record flipped", flipped, 11},
        {"nothing after the first record", whole.substr(0, JOURNALRECORD), 0},
    };
    for (const Case& c : cases) {
        test::writefile("linewise.journal", c.bytes);
        const int f = openleftover("linewise.journal");
        ASSERT_NE(f, 0) << c.what;
        JournalContents got;
        const bool read = readjournalfile(f, got);
        closejournal(f, false);
        if (c.changes == 0) {
            EXPECT_TRUE(!read || got.changes == 0) << c.what;
            continue;
        }
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(got.changes, c.changes) << c.what;
        EXPECT_LT(got.records, records + 1) << c.what;
    }
    // The cut tail: the step back is lost, the move before it comes back.
    test::writefile("linewise.journal", whole.substr(0, whole.size() - JOURNALRECORD / 2));
    j.restart('y');
    EXPECT_EQ(board[sq("b6")], code("BN"));
    EXPECT_EQ(board[sq("d5")], MT);
}

// A journal's beginning holds any tables, however scattered their
// differences from empty ones (here every other node slot and line row).
TEST(Journal, AScatteredStudyBeginsAJournalWhole) {
    JournalSession j;
    for (int i = 0; i < NODESLOTS; i += 2) nodes[i].fromsquare = static_cast<int16_t>(11 + i % 70);
    for (int line = 0; line < LINES; line += 2) linestart[line][44] = code("WQ");
    journalmark(JournalMark::newstudy);
    const std::string before = studystate();
    j.kill();
    const int f = openleftover("linewise.journal");
    ASSERT_NE(f, 0);
    JournalContents c;
    ASSERT_TRUE(readjournalfile(f, c));
    closejournal(f, false);
    std::memset(nodes, 0, sizeof nodes);
    installrecovered();
    EXPECT_EQ(studystate(), before);
}

// A study of 1,000 moves (the whole store) is recovered in well under 100 ms.
TEST(Journal, AFullStudyIsRecoveredQuickly) {
    JournalSession j;
    const char* shuffle[4][2] = {{"b1", "c3"}, {"b8", "c6"}, {"c3", "b1"}, {"c6", "b8"}};
    for (int i = 0; i < 1000; ++i) {
        const int from = sq(shuffle[i % 4][0]), to = sq(shuffle[i % 4][1]);
        showmove(from, to);
        recordmove(from, to);
        whiteturn = static_cast<int16_t>(~whiteturn);
        journalpass();
    }
    ASSERT_TRUE(storefull());
    const std::string before = studystate();
    j.kill();
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const int f = openleftover("linewise.journal");
        ASSERT_NE(f, 0);
        const auto t0 = std::chrono::steady_clock::now();
        JournalContents c;
        ASSERT_TRUE(readjournalfile(f, c));
        installrecovered();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        closejournal(f, false);
        best = ms < best ? ms : best;
        EXPECT_EQ(c.changes, 1000);
        EXPECT_EQ(studystate(), before);
    }
    std::printf("recovery of 1000 moves: %.2f ms\n", best);
    EXPECT_LT(best, 100.0);
}

}  // namespace
