// The journal of unsaved changes on the headless machine: a program that
// stops without saving leaves a journal that the next start offers, and
// recovering it gives back the study, the line and position shown, the name
// and the unsaved mark exactly; torn and damaged tails cost only the changes
// after the damage; a full study comes back fast.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

long filesize(const char* name) {
    std::error_code ec;
    const auto size = fs::file_size(name, ec);
    return ec ? -1 : static_cast<long>(size);
}

// How long the journal was before the session's last move, and before its last step.
struct SessionEnd {
    long beforemove, beforestep;
};

// Moves of both sides, a capture, a take-back, a new line, and a
// step back: 11 changes, and a change of the position shown only.
SessionEnd playsession(TestPlatform& tp) {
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
    SessionEnd end{};
    end.beforemove = filesize("linewise.journal");
    jplay(tp, "d5", "b6");
    end.beforestep = filesize("linewise.journal");
    stepmove("B");  // only the position shown changes
    jpass();
    return end;
}

// The journal a killed program left, read as the next start reads it (false
// when it cannot be opened or holds no sound beginning).
bool readleft(JournalContents& c) {
    const int f = openleftover("linewise.journal");
    if (f == 0) return false;
    const bool read = readjournalfile(f, c);
    closejournal(f, false);
    return read;
}

// A move the study holds.
bool hasmove(const char* from, const char* to) {
    for (const NodeRecord& n : nodes)
        if (n.line != -1 && n.number != 0 && n.fromsquare == sq(from) && n.tosquare == sq(to)) return true;
    return false;
}

// The text of side-panel rows 6 to 8 (a notice's), blanks at their ends left out.
std::string noticerows() {
    std::string said;
    for (int row = 6; row <= 8; ++row) {
        std::string text = test::textat(row, 62, 18);
        text.erase(text.find_last_not_of(' ') + 1);
        said += text + "|";
    }
    return said;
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
// that is none, a position off the tables, a line hanging from nothing),
// however sound their records: nothing is installed.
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
        {"a line whose parent line is none",
         [] {
             linebranch[1] = BranchRecord{-1, 2, 99};
             std::memcpy(linestart[1], linestart[0], sizeof linestart[1]);
             highline = 1;
         }},
        {"a line branching at a node its parent does not hold",
         [] {
             linebranch[1] = BranchRecord{-1, 7, 0};
             std::memcpy(linestart[1], linestart[0], sizeof linestart[1]);
             highline = 1;
         }},
    };
    for (const Case& c : cases) {
        c.spoil();
        journalpass();
        j.kill();
        ASSERT_TRUE(fs::exists("linewise.journal")) << c.what;
        JournalContents got;
        EXPECT_FALSE(readleft(got)) << c.what;
        // Again from the good study.
        fs::remove("linewise.journal");
        startup("");
        studysetup();
        jplay(j.s.tp, "e2", "e4");
        jplay(j.s.tp, "e7", "e5");
        ASSERT_EQ(studystate(), good);
    }
}

// Journals damaged at their end: each recovers the changes before the
// damage, and nothing of a damaged record is installed.
TEST(Journal, ATornOrDamagedTailCostsOnlyTheChangesAfterIt) {
    JournalSession j;
    const SessionEnd end = playsession(j.s.tp);
    // The knight's last move, d5-b6, as the journal holds its node record.
    int slot = 0;
    while (slot < ENDINDEX && !(nodes[slot].fromsquare == sq("d5") && nodes[slot].tosquare == sq("b6"))) ++slot;
    ASSERT_LT(slot, ENDINDEX);
    const std::string knight = test::bytesof(&nodes[slot], sizeof(NodeRecord));
    j.kill();
    const std::string whole = test::readfile("linewise.journal");
    ASSERT_EQ(whole.size() % JOURNALRECORD, 0u);
    const size_t at = whole.rfind(knight);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(at, static_cast<size_t>(end.beforemove)) << "the move's own record";
    std::string damaged = whole;
    damaged[at + offsetof(NodeRecord, tosquare)] = static_cast<char>(sq("c6"));  // d5-b6 becomes d5-c6
    struct Case {
        const char* what;
        std::string bytes;
        int changes;  // the last pass (a step back) only moved the position shown
        long records;
        int knighton;  // where the knight is shown once recovered
        bool moved;    // the move d5-b6 is in the study
    };
    const int all = static_cast<int>(whole.size() / JOURNALRECORD);
    const Case cases[] = {
        {"whole", whole, 11, all, sq("d5"), true},
        {"last record cut in half", whole.substr(0, whole.size() - JOURNALRECORD / 2), 11,
         end.beforestep / JOURNALRECORD, sq("b6"), true},
        {"the last move's square changed", damaged, 10, end.beforemove / JOURNALRECORD, sq("d5"), false},
        {"nothing after the first record", whole.substr(0, JOURNALRECORD), 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writefile("linewise.journal", c.bytes);
        JournalContents got;
        const bool read = readleft(got);
        if (c.changes == 0) {
            EXPECT_TRUE(!read || got.changes == 0);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(got.changes, c.changes);
        EXPECT_EQ(got.records, c.records);
        j.restart('y');
        EXPECT_EQ(board[c.knighton], code("BN"));
        EXPECT_EQ(hasmove("d5", "b6"), c.moved);
        EXPECT_FALSE(hasmove("d5", "c6"));
        j.kill();
    }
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
    JournalContents c;
    ASSERT_TRUE(readleft(c));
    std::memset(nodes, 0, sizeof nodes);
    installrecovered();
    EXPECT_EQ(studystate(), before);
}

// A move recorded as a drop records it, and its pass journaled.
void journaledmove(int from, int to) {
    showmove(from, to);
    recordmove(from, to);
    whiteturn = static_cast<int16_t>(~whiteturn);
    journalpass();
}

// Knight moves out and back.
void shufflemoves(int moves) {
    const char* shuffle[4][2] = {{"b1", "c3"}, {"b8", "c6"}, {"c3", "b1"}, {"c6", "b8"}};
    for (int i = 0; i < moves; ++i) journaledmove(sq(shuffle[i % 4][0]), sq(shuffle[i % 4][1]));
}

// A study of 1,000 moves (the whole store) comes back whole (its time is
// measured by scripts/bench).
TEST(Journal, AFullStudyIsRecoveredWhole) {
    JournalSession j;
    shufflemoves(1000);
    ASSERT_TRUE(storefull());
    const std::string before = studystate();
    j.kill();
    JournalContents c;
    ASSERT_TRUE(readleft(c));
    installrecovered();
    EXPECT_EQ(c.changes, 1000);
    EXPECT_EQ(studystate(), before);
}

// A long session: the journal starts afresh each time it passes its bound,
// so it never holds much more; what a kill leaves is the whole session, and
// the offer still counts every change since the study began.
TEST(Journal, ALongSessionsJournalStaysShortAndLosesNothing) {
    JournalSession j;
    long longest = 0;
    const double first = j.s.tp.clock();
    journaledmove(sq("e2"), sq("e4"));
    for (int round = 0; round < 350; ++round) {
        journaledmove(sq("e7"), sq("e5"));
        stepmove("T");
        journalpass();
        longest = std::max(longest, filesize("linewise.journal"));
    }
    journaledmove(sq("d7"), sq("d5"));
    const int changes = 1 + 350 * 2 + 1;
    EXPECT_LT(longest, JOURNALBOUND + 40 * 1024) << "a begin and one pass past the bound at most";
    EXPECT_EQ(onlyjournal(), "linewise.journal ");
    const std::string before = studystate();
    j.kill();
    JournalContents c;
    ASSERT_TRUE(readleft(c));
    EXPECT_EQ(c.changes, changes);
    EXPECT_NEAR(c.since, first, 1.0);
    EXPECT_LT(c.records, 2 * JOURNALBOUND / JOURNALRECORD);
    j.restart('y');
    EXPECT_EQ(studystate(), before);
}

// The headless machine, noting the journal's writes and syncs and each frame
// shown at once, with the journal's length on the disk at that frame.
class JournalWatch : public TestPlatform {
public:
    std::string log;
    int fault(Device device, const char* name) override {
        if (std::strstr(name, JOURNALSUFFIX) != nullptr && (device == Device::write || device == Device::sync))
            log += device == Device::write ? "write " : "sync ";
        return TestPlatform::fault(device, name);
    }
    void showframe() override { log += "frame:" + std::to_string(filesize("linewise.journal")) + " "; }
};

// A change to the study is in the journal's file before the frame that shows
// it, and on the disk right after that frame; a step (only the position
// shown) is written, and waits for no disk.
TEST(Journal, AChangeIsWrittenBeforeItsFrameAndSyncedAfterIt) {
    test::TempDir dir;
    JournalWatch tp;
    tp.data = LINEWISE_TEST_DATA;
    tp.grace = 100;
    journalenabled = true;
    startup("");
    studysetup();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool study;
    };
    auto command = [&](const char* what) {
        tp.move(560, 190).wait(0.01);
        if (what[0] == '^')
            tp.extkey(72);
        else
            tp.key(what[0]);
        tp.wait(0.01);
        jrun(tp);
    };
    const Case cases[] = {
        {"a move", [&] { jplay(tp, "e2", "e4"); }, true},
        {"another", [&] { jplay(tp, "e7", "e5"); }, true},
        {"a take-back", [&] { command("T"); }, true},
        {"a new line", [&] { command("^"); }, true},
        {"a move in it", [&] { jplay(tp, "d7", "d5"); }, true},
        {"a step back", [&] { command("B"); }, false},
    };
    for (const Case& c : cases) {
        tp.log.clear();
        c.act();
        const std::string after = std::to_string(filesize("linewise.journal"));
        EXPECT_EQ(tp.log, c.study ? "write frame:" + after + " sync " : "write ") << c.what;
    }
    journalload();
    journalenabled = false;
}

// Each step of the journal's file that can fail, at a start and at a move:
// the panel says that moves are not safe, and when a fresh journal could be
// written, that they are safe again; a kill after that loses nothing. A
// disk full for a while is said once.
TEST(Journal, AFailingJournalIsSaidAndLosesNothing) {
    struct Case {
        const char* what;
        Device device;
        bool atstart;   // else at a move
        int times;      // the failures in a row
    };
    const Case cases[] = {
        {"open at a start", Device::open, true, 1},     {"lock at a start", Device::lock, true, 1},
        {"write at a start", Device::write, true, 1},   {"sync at a start", Device::sync, true, 1},
        {"rename at a start", Device::rename, true, 1}, {"write at a move", Device::write, false, 1},
        {"sync at a move", Device::sync, false, 1},     {"write at a move, then twice more", Device::write, false, 3},
    };
    const std::string unsafe = "Moves not safe:|cannot write file|linewise.journal|";
    const std::string safe = "Moves safe again:|journal written||";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalSession j;
        jplay(j.s.tp, "e2", "e4");
        std::vector<std::string> said;
        auto look = [&] { said.push_back(noticerows()); };
        if (c.atstart) {
            // Killed, started again and recovered: the recovery's fresh journal fails.
            j.kill();
            startup("");
            TestPlatform& tp = j.s.tp;
            tp.wait(0.01).then([&] { tp.inject(c.device, JOURNALSUFFIX, -ENOSPC, c.times); }).key('y');
            tp.wait(0.5).then(look).wait(3.0).then(look).wait(2.0).then(look);
            studysetup();
        } else {
            j.s.tp.inject(c.device, JOURNALSUFFIX, -ENOSPC, c.times);
            test::scriptdrag(j.s.tp, sq("e7"), sq("e5"));
            j.s.tp.wait(0.5).then(look).wait(3.0).then(look).wait(2.0).then(look);
        }
        jrun(j.s.tp);
        ASSERT_GE(said.size(), 2u);
        EXPECT_EQ(said[0], unsafe);
        if (c.times == 1) {
            EXPECT_EQ(said[1], safe);
        } else {
            EXPECT_NE(said[1].substr(0, 6), "Moves ") << "said once, not at every try";
            EXPECT_EQ(said[2], safe);
        }
        jplay(j.s.tp, "g1", "f3");
        const std::string before = studystate();
        j.kill();
        j.restart('y');
        EXPECT_EQ(studystate(), before);
    }
}

// Killed at the start of a line (after Up, N or Down), the study comes back
// there, and its next move hangs from the line's branch, as before the kill.
TEST(Journal, ARecoveryAtALineStartGoesOnFromItsBranch) {
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> act;
    };
    auto key = [](TestPlatform& tp, int scan) {
        tp.move(560, 190).wait(0.01).extkey(scan).wait(0.01);
        jrun(tp);
    };
    const Case cases[] = {
        {"Up: a new line", [&](TestPlatform& tp) { key(tp, 72); }},
        {"N: a new line by its number",
         [](TestPlatform& tp) {
             tp.move(560, 190).wait(0.01).key('N').type("1").key(13).wait(0.01);
             jrun(tp);
         }},
        {"Down: back to a line's start",
         [&](TestPlatform& tp) {
             key(tp, 72);
             jplay(tp, "b8", "c6");
             key(tp, 72);  // line 2, after b8-c6
             key(tp, 80);  // line 1 again, at its start
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalSession j;
        jplay(j.s.tp, "e2", "e4");
        jplay(j.s.tp, "e7", "e5");
        jplay(j.s.tp, "g1", "f3");
        const int branch = curindex;
        c.act(j.s.tp);
        ASSERT_EQ(linenum, 1);
        ASSERT_EQ(curindex, ENDINDEX);
        ASSERT_EQ(pendingprev, branch);
        const std::string before = studystate();
        j.kill();
        j.restart('y');
        EXPECT_EQ(studystate(), before);
        jplay(j.s.tp, "d7", "d6");
        ASSERT_NE(curindex, ENDINDEX);
        EXPECT_EQ(nodes[curindex].previndex, branch);
        EXPECT_EQ(nodes[curindex].number, 4);
    }
}

// A journal's temporary whose program died before it took its name goes at
// the next start; one that a running program holds stays.
TEST(Journal, TemporariesOfDeadProgramsGoAtTheNextStart) {
    JournalSession j;
    j.kill();
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string left = "hd.journal." + std::to_string(dead) + ".tmp";
    test::writefile(left, "left");
    int held[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // Another program making its journal: the temporary locked.
        const int f = startjournal("busy.journal", "", 0);
        char ch = 1;
        if (f == 0 || ::rename("busy.journal", ("busy.journal." + std::to_string(::getpid()) + ".tmp").c_str()) != 0)
            ch = 0;
        if (::write(held[1], &ch, 1) != 1 || ::read(done[0], &ch, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    ::close(held[1]);
    char ch = 0;
    ASSERT_EQ(::read(held[0], &ch, 1), 1);
    ASSERT_EQ(ch, 1);
    const std::string busy = "busy.journal." + std::to_string(other) + ".tmp";
    startup("");
    studysetup();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_EQ(::write(done[1], &ch, 1), 1);
    ::waitpid(other, nullptr, 0);
    j.kill();
    startup("");
    studysetup();
    EXPECT_FALSE(fs::exists(busy)) << "its program gone, it goes too";
    EXPECT_EQ(onlyjournal(), "linewise.journal ");
}

}  // namespace
