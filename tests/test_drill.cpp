// The drill: the user's side of the study's lines against the notebook, the
// schedule of the positions answered, and the study left exactly as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive.h"
#include "files/drillfile.h"
#include "files/drillreport.h"
#include "files/reviewlog.h"
#include "files/pgn.h"
#include "platform/clock.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "shell/drill.h"
#include "shell/program.h"
#include "pgnsupport.h"
#include "support.h"
#include "tree/lineinfo.h"
#include "tree/places.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::command;
using lw::test::middleof;
using lw::test::nline;
using lw::test::play;
using lw::test::runloop;
using lw::test::textat;

namespace {

// Line 0: 1. e4 e5 2. Nf3 Nc6 3. Bb5; line 1 (Black's other first reply):
// 1... c5 2. Nf3 d6; line 2 (White's other second move): 2. Bc4 Nf6.
void buildstudy(TestPlatform& tp) {
    const int line0[][2] = {{25, 45}, {75, 55}, {17, 36}, {82, 63}, {16, 52}};
    for (const auto& m : line0) play(tp, m[0], m[1]);
    nline(tp, "0");
    play(tp, 25, 45);
    play(tp, 73, 53);
    play(tp, 17, 36);
    play(tp, 74, 64);
    nline(tp, "0");
    play(tp, 25, 45);
    play(tp, 75, 55);
    play(tp, 16, 43);
    play(tp, 87, 66);
    ASSERT_EQ(highline, 2);
    ASSERT_EQ(linebranch[1].branchnode, 1);
    ASSERT_EQ(linebranch[2].branchnode, 2);
}

// Everything the drill must leave as it found it.
struct Snapshot {
    std::string nodes, linestart, linebranch, board, screenboard, screen, panel;
    int highline, linenum, curindex, nodenum, unsaved, whiteturn, pendingprev;

    static Snapshot take() {
        Snapshot s;
        s.nodes.assign(reinterpret_cast<const char*>(lw::nodes), sizeof lw::nodes);
        s.linestart.assign(reinterpret_cast<const char*>(lw::linestart), sizeof lw::linestart);
        s.linebranch.assign(reinterpret_cast<const char*>(lw::linebranch), sizeof lw::linebranch);
        s.board.assign(reinterpret_cast<const char*>(lw::board), sizeof lw::board);
        s.screenboard.assign(reinterpret_cast<const char*>(lw::screenboard), sizeof lw::screenboard);
        s.screen = test::screenbits();
        for (int row = 1; row <= 25; ++row) s.panel += textat(row, 62, 19) + "\n";
        s.highline = lw::highline;
        s.linenum = lw::linenum;
        s.curindex = lw::curindex;
        s.nodenum = lw::nodenum;
        s.unsaved = lw::unsaved;
        s.whiteturn = lw::whiteturn;
        s.pendingprev = lw::pendingprev;
        return s;
    }
};

void expectsame(const Snapshot& a, const Snapshot& b) {
    EXPECT_TRUE(a.nodes == b.nodes) << "the node store changed";
    EXPECT_TRUE(a.linestart == b.linestart) << "the line starts changed";
    EXPECT_TRUE(a.linebranch == b.linebranch) << "the branch records changed";
    EXPECT_TRUE(a.board == b.board) << "board changed";
    EXPECT_TRUE(a.screenboard == b.screenboard) << "screenboard changed";
    EXPECT_TRUE(a.screen == b.screen) << "the screen changed";
    EXPECT_EQ(a.panel, b.panel);
    EXPECT_EQ(a.highline, b.highline);
    EXPECT_EQ(a.linenum, b.linenum);
    EXPECT_EQ(a.curindex, b.curindex);
    EXPECT_EQ(a.nodenum, b.nodenum);
    EXPECT_EQ(a.unsaved, b.unsaved);
    EXPECT_EQ(a.whiteturn, b.whiteturn);
    EXPECT_EQ(a.pendingprev, b.pendingprev);
}

// One step of the user in a drill, and what the panel's news row then says
// (nullptr: not looked at). `settle` is how long after it the news is read,
// `rest` how much longer until the next step.
struct Act {
    enum Kind { drag, key, look } kind;
    int a, b;
    const char* news;
    double settle = 1.0, rest = 0.2;
};
Act drag(int from, int to, const char* news, double rest = 0.2) { return Act{Act::drag, from, to, news, 1.0, rest}; }
Act key(char k, const char* news = nullptr) { return Act{Act::key, k, 0, news, 0.3, 0.2}; }
// A drop the rules refuse: the allowed squares flash for 3 seconds.
Act refused(int from, int to) { return Act{Act::drag, from, to, nullptr, 1.0, 3.0}; }
// A move after which the line ends: its news stays, then the next line begins.
Act last(int from, int to, const char* news) { return Act{Act::drag, from, to, news, 1.0, 3.0}; }
// No step: rows 5, 6 and 7 (a screen of the drill's own) are read.
Act look(const char* rows) { return Act{Act::look, 0, 0, rows, 0.0, 0.0}; }

// The panel's news rows, 9 and 10, without trailing blanks.
std::string newsrow(int row) {
    std::string t = textat(row, 62, 19);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

struct DrillRun {
    std::vector<std::string> seen;   // what the news rows said at each step
    std::vector<std::string> lines;  // the line drilled, at each step
    Snapshot before, after;
};

// P with the two answers, the steps, and the loop until the drill is over.
DrillRun rundrill(TestPlatform& tp, char side, const char* lines, const std::vector<Act>& acts) {
    DrillRun r;
    tp.move(560, 190).wait(0.01).then([&] { r.before = Snapshot::take(); });
    tp.key('P').wait(0.05).key(side).wait(0.05).type(lines).key(13).wait(0.05).key(13).wait(1.0);
    for (const Act& a : acts) {
        if (a.kind == Act::drag) {
            // A drill for Black shows the board turned: each square where the square opposite it was.
            const bool turned = side == 'B' || side == 'b';
            const Pixel p = middleof(turned ? 99 - a.a : a.a), q = middleof(turned ? 99 - a.b : a.b);
            tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release();
        } else if (a.kind == Act::key) {
            tp.key(static_cast<char>(a.a));
        }
        tp.wait(a.settle).then([&r, &a] {
            const std::string got = a.kind == Act::look ? newsrow(5) + "|" + newsrow(6) + "|" + newsrow(7)
                                                        : newsrow(9) + "|" + newsrow(10);
            r.seen.push_back(got);
            r.lines.push_back(newsrow(3));
            if (a.news != nullptr) {
                EXPECT_EQ(got, a.news) << "after a step";
            }
        });
        tp.wait(a.rest);
    }
    tp.key(27).move(560, 190).wait(0.05);  // the end of the drill's offer of its misses
    runloop(tp);
    r.after = Snapshot::take();
    return r;
}

int answered() { return schedule.count; }

const DrillRecord* recordof(const Chess& c) {
    const int i = findposition(schedule, positionkey(c));
    return i < 0 ? nullptr : &schedule.records[i];
}

// The position after a row of moves from the start.
Chess after(std::initializer_list<Move> moves) {
    Chess c;
    chessstart(c);
    for (const Move& m : moves) playmove(c, m);
    return c;
}
constexpr Move E4{25, 45}, E5{75, 55}, NF3{17, 36}, NC6{82, 63}, C5{73, 53};

}  // namespace

// The study's branches for both sides, drilled in every way a drill starts:
// after each, the study, the board and the screen are exactly as before P.
TEST(Drill, EveryKindOfDrillLeavesTheStudyAsItWas) {
    struct Case {
        const char* name;
        char side;
        const char* lines;
        bool stepintoe4;  // the position shown is after 1. e4 (for "here")
        std::vector<Act> acts;
        int answered;     // positions in the schedule afterwards
        const char* drilled;  // the line the panel names after each step but the last
    };
    const std::vector<Case> cases = {
        {"White, line 0: a miss, a refused drop, a hint, the first of two right moves",
         'W', "0", false,
         {drag(25, 45, "Right|"), drag(21, 31, "Not in the study|try again"), refused(11, 31),
          key('H', "Hint: the piece on|the marked square"), drag(17, 36, "Right; the study|also holds Bc4"),
          drag(16, 52, "Right|"), last(17, 36, "Line 0 done:|2 misses"), key('Q')},
         3, "0,0,0,0,0,0,0"},
        {"White, line 0: the second of two right moves goes on in line 2, then Q mid-line",
         'W', "0", false,
         {drag(25, 45, "Right|"), last(16, 43, "Line 2 done:|0 misses"), drag(25, 45, "Right|"), key('Q')},
         2, "0,2,0"},
        {"White, line 2, by a move of line 0: a second miss shows the move",
         'W', "2", false,
         {drag(21, 31, "Not in the study|try again"), drag(22, 32, "Not in the study|the move is marked"),
          drag(17, 36, "Right; the study|also holds Bc4"), drag(16, 52, "Right|"),
          last(17, 36, "Line 0 done:|2 misses"), key('Q', nullptr)},
         2, "2,2,0,0,0"},
        {"Black, all lines: line 0 first, then Esc in line 1",
         'B', "", false,
         {drag(75, 55, "Right; the study|also holds c5"), last(82, 63, "Line 0 done:|0 misses"), key(27)},
         2, "0,0"},
        {"Black, from here (after 1. e4): the other reply, then its line",
         'B', "H", true,
         {drag(73, 53, "Right; the study|also holds e5"), last(74, 64, "Line 1 done:|0 misses"), key('q')},
         2, "1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Session s;
        buildstudy(s.tp);
        if (c.stepintoe4) {
            nline(s.tp, "0");
            command(s.tp, 'F');
            ASSERT_EQ(board[45], code("WP"));
        }
        const DrillRun r = rundrill(s.tp, c.side, c.lines, c.acts);
        expectsame(r.before, r.after);
        EXPECT_EQ(answered(), c.answered);
        // The line drilled after each step, but the last, which ends the drill.
        std::string lines;
        for (size_t i = 0; i + 1 < r.lines.size(); ++i) lines += (i == 0 ? "" : ",") + r.lines[i].substr(5);
        EXPECT_EQ(lines, c.drilled);
    }
}

TEST(Drill, TheScheduleOfALineDrilledWithAMiss) {
    test::Session s;
    buildstudy(s.tp);
    const long day = today();
    rundrill(s.tp, 'W', "0",
             {drag(25, 45, "Right|"), drag(22, 32, "Not in the study|try again"), drag(17, 36, "Right; the study|also holds Bc4"),
              drag(16, 52, "Right|"), last(17, 36, "Line 0 done: 1 miss|"), key('Q')});
    ASSERT_NE(recordof(after({})), nullptr);
    EXPECT_EQ(recordof(after({}))->box, 1);
    EXPECT_EQ(recordof(after({}))->due, day + 1);
    EXPECT_EQ(recordof(after({E4, E5}))->box, 0);     // missed: back to the first box
    EXPECT_EQ(recordof(after({E4, E5}))->due, day + 1);
    EXPECT_EQ(recordof(after({E4, E5, NF3, NC6}))->box, 1);
    EXPECT_EQ(recordof(after({E4})), nullptr);         // Black's positions are not the user's
}

TEST(Drill, RefusedAndCancelledStartsChangeNothing) {
    struct Case {
        const char* name;
        const char* keys;
        const char* notice;  // row 6 a second after the answers
    };
    const Case cases[] = {
        {"Esc at the side question", "P\x1b", ""},
        {"an answer that names no line", "PWx\r", ""},
        {"Esc at the lines question", "PW\x1b", ""},
        {"Esc at the depth question", "PW0\r\x1b", ""},
        {"a line without moves", "PW7\r\r", "No moves to find"},
        {"Black's moves in a line of White's only", "PB0\r\r", "No moves to find"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Session s;
        play(s.tp, 25, 45);  // line 0 holds only 1. e4
        Snapshot before;
        std::string notice;
        s.tp.move(560, 190).wait(0.01).then([&] { before = Snapshot::take(); }).type(c.keys).wait(1);
        s.tp.then([&] { notice = newsrow(6); }).wait(3);
        s.tp.move(560, 190).wait(0.05);
        runloop(s.tp);
        EXPECT_EQ(notice, c.notice);
        EXPECT_EQ(answered(), 0);
        expectsame(before, Snapshot::take());
    }
}

// ---------------------------------------------------------------- the schedule

TEST(Schedule, AMonthOfAnswers) {
    static Schedule sc;
    sc.count = 0;
    const uint64_t a = 0x1234, b = 0x5678;
    long day = 20000;
    // Right every time it is due: the intervals grow, 1, 3, 7, 16 days.
    std::vector<long> gaps;
    long last = day;
    ASSERT_TRUE(positiondue(sc, a, day));  // never answered: due
    for (; day < 20000 + 31; ++day) {
        if (!positiondue(sc, a, day)) continue;
        if (day != 20000) gaps.push_back(day - last);
        last = day;
        answerposition(sc, a, true, day);
    }
    EXPECT_EQ(gaps, (std::vector<long>{1, 3, 7, 16}));
    // A miss brings it back to the first box and the next day.
    answerposition(sc, b, true, 20000);
    answerposition(sc, b, true, 20001);
    answerposition(sc, b, false, 20004);
    EXPECT_EQ(sc.records[findposition(sc, b)].box, 0);
    EXPECT_FALSE(positiondue(sc, b, 20004));
    EXPECT_TRUE(positiondue(sc, b, 20005));
    answerposition(sc, b, true, 20005);
    EXPECT_EQ(sc.records[findposition(sc, b)].due, 20006);
    // The last box holds.
    for (int i = 0; i < 10; ++i) answerposition(sc, a, true, 20100);
    EXPECT_EQ(sc.records[findposition(sc, a)].box, DRILLBOXES);
    EXPECT_EQ(sc.records[findposition(sc, a)].due, 20100 + 75);
}

TEST(Schedule, TheFileReadsBackWhatWasWrittenAndRefusesDamage) {
    static Schedule sc, back;
    sc.count = 0;
    for (int i = 0; i < 5; ++i) answerposition(sc, 0x9E3779B97F4A7C15ULL * (i + 1), i % 2 == 0, 20000 + i);
    static uint8_t bytes[DRILLFILEMAX];
    const long len = schedulebytes(sc, bytes);
    ASSERT_EQ(len, 6 * DRILLRECORD);
    ASSERT_TRUE(schedulefrombytes(bytes, len, back));
    ASSERT_EQ(back.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.records[i].key, sc.records[i].key);
        EXPECT_EQ(back.records[i].due, sc.records[i].due);
        EXPECT_EQ(back.records[i].box, sc.records[i].box);
    }
    struct Damage {
        const char* name;
        void (*spoil)(std::string&);
    };
    const Damage damages[] = {
        {"empty", [](std::string& f) { f.clear(); }},
        {"cut in a record", [](std::string& f) { f.resize(f.size() - 3); }},
        {"another header", [](std::string& f) { f[3] = 'X'; }},
        {"a changed day", [](std::string& f) { f[16 + 9] ^= 1; }},
        {"a box beyond the last", [](std::string& f) { f[32 + 12] = 9; }},
        {"one position twice", [](std::string& f) { f.replace(32, 16, f.substr(16, 16)); }},
        {"too long", [](std::string& f) { f.resize((DRILLMAX + 2) * DRILLRECORD, 0); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string f(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len));
        d.spoil(f);
        back.count = 7;
        EXPECT_FALSE(schedulefrombytes(reinterpret_cast<const uint8_t*>(f.data()), static_cast<long>(f.size()), back));
        EXPECT_EQ(back.count, 0);
    }
}

// A damaged file is set aside with a message; the drill goes on with a fresh
// schedule, which it writes in its place.
TEST(Schedule, ADamagedFileIsSetAside) {
    test::Session s;
    buildstudy(s.tp);
    test::save(s.tp, "S");
    ASSERT_EQ(unsaved, 0);
    const std::string junk = "LINEWISE DRILL 1 not a record at all";
    std::filesystem::create_directory("S");
    test::writefile("S/DRILL.DAT", junk);
    std::string notice;
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).type("0").key(13).wait(0.05).key(13).wait(1);
    s.tp.then([&] { notice = newsrow(6) + "|" + newsrow(7); }).wait(3);
    const Pixel p = middleof(25), q = middleof(45);
    s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release().wait(1).key('Q').wait(0.5);
    s.tp.move(560, 190).wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(notice, "Drill file damaged|kept as DRILL.BAD");
    EXPECT_EQ(test::readfile("S/DRILL.BAD"), junk);
    static Schedule back;
    ASSERT_EQ(readschedule("S", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 1);  // 1. e4 answered after the damage
    EXPECT_EQ(unsaved, 0);
}

// The schedule belongs to positions: the study exported to PGN and imported
// again, and the same study with its lines made in another order and saved
// under its name, keep it.
TEST(Schedule, ARenumberedStudyKeepsItsSchedule) {
    uint8_t first[LINES] = {}, again[LINES] = {};
    std::string keptfrom, kept;
    {
        test::Session s;
        buildstudy(s.tp);
        test::save(s.tp, "S");
        rundrill(s.tp, 'W', "2",
                 {drag(22, 32, "Not in the study|try again"), drag(16, 43, "Right; the study|also holds Nf3"),
                  last(16, 43, "Line 2 done: 1 miss|"), key('Q')});
        // Line 2 holds one White move, Bc4, answered with a miss: due tomorrow.
        s.tp.passdays(1);
        drillduelines(first);
        EXPECT_EQ(first[2], 1);
        EXPECT_EQ(first[0], 1);  // line 0 begins with 2. Bc4's position too: the same position
        EXPECT_EQ(first[1], 0);  // never drilled
        // Exported to PGN and imported again: the same marks.
        Notes notes;
        std::string error;
        const std::string pgn = exportpgn("S", notes);
        ASSERT_TRUE(importpgn(pgn, notes, error)) << error;
        uint8_t imported[LINES] = {};
        drillduelines(imported);
        for (int line = 0; line < 3; ++line) EXPECT_EQ(imported[line], first[line]) << "line " << line;
        keptfrom = s.dir.path() + "/S/DRILL.DAT";
        kept = test::readfile(keptfrom);
    }
    test::Session s;

    // Line 1 is now 2. Bc4 Nf6, line 2 the reply 1... c5.
    const int line0[][2] = {{25, 45}, {75, 55}, {17, 36}, {82, 63}, {16, 52}};
    for (const auto& m : line0) play(s.tp, m[0], m[1]);
    nline(s.tp, "0");
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    play(s.tp, 16, 43);
    play(s.tp, 87, 66);
    nline(s.tp, "0");
    play(s.tp, 25, 45);
    play(s.tp, 73, 53);
    play(s.tp, 17, 36);
    play(s.tp, 74, 64);
    test::save(s.tp, "S");
    ASSERT_FALSE(kept.empty());
    std::filesystem::create_directory("S");
    test::writefile("S/DRILL.DAT", kept);  // the schedule goes with the study's folder
    s.tp.passdays(1);
    drillduelines(again);
    EXPECT_EQ(again[1], first[2]);
    EXPECT_EQ(again[2], first[1]);
    EXPECT_EQ(again[0], first[0]);
}

// Drills of Black's moves over a month of the virtual calendar: the
// intervals grow with right answers, a miss starts again, lines not due are
// left out, and the line overview marks what is due.
TEST(Schedule, AMonthOfDrills) {
    test::Session s;
    buildstudy(s.tp);
    const long start = today();
    const Chess aftere4 = after({E4}), beforenc6 = after({E4, E5, NF3});
    // Day 0 and day 1: line 0 right through.
    for (int day = 0; day < 2; ++day) {
        rundrill(s.tp, 'B', "0", {drag(75, 55, "Right; the study|also holds c5"), last(82, 63, "Line 0 done:|0 misses"), key('Q')});
        EXPECT_EQ(recordof(aftere4)->box, day + 1);
        s.tp.passdays(1);
    }
    EXPECT_EQ(recordof(aftere4)->due, start + 1 + 3);
    EXPECT_EQ(recordof(beforenc6)->due, start + 1 + 3);
    // Day 2: nothing of line 0 is due, and asked for by its number it is
    // drilled all the same; the right answers before their day leave the
    // schedule as it is.
    rundrill(s.tp, 'B', "0", {drag(75, 55, "Right; the study|also holds c5"), last(82, 63, "Line 0 done:|0 misses"), key('Q')});
    EXPECT_EQ(recordof(aftere4)->box, 2);
    EXPECT_EQ(recordof(aftere4)->due, start + 4);
    // Day 2, all lines: line 0 is not due, so line 1 comes first, then line 2.
    // Line 1 begins with 1... c5 from the position after 1. e4 (not due, and
    // answered right: it stays as it is); 2... d6 is missed once, and asked
    // again at the line's end. Then nothing is due.
    const DrillRun r = rundrill(s.tp, 'B', "",
                                {drag(73, 53, "Right; the study|also holds e5"), drag(72, 62, "Not in the study|try again"),
                                 drag(74, 64, "Right|"), last(74, 64, "Line 1 done: 1 miss|"),
                                 last(87, 66, "Line 2 done:|0 misses"),
                                 look("Nothing due today:|2 lines learnt,|next due in 1 day"), key('Q')});
    EXPECT_EQ(r.lines.front(), "Line 1");
    EXPECT_EQ(recordof(aftere4)->due, start + 4);
    EXPECT_EQ(recordof(after({E4, C5, NF3}))->box, 0);
    EXPECT_EQ(recordof(after({E4, C5, NF3}))->due, start + 3);
    // Day 4: the overview marks line 0 and line 1 due for Black; line 2 (2... Nf6 due on day 3) too.
    s.tp.passdays(2);
    std::string marks;
    s.tp.move(560, 190).wait(0.01).key('I').wait(0.05).key(' ').wait(0.05).key(' ').wait(0.05);
    s.tp.then([&] {
        marks = textat(3, 78, 3) + "|" + textat(4, 78, 2) + "|" + textat(5, 78, 2) + "|" + textat(6, 78, 2);
    });
    s.tp.key(' ').wait(0.05).key(' ').wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(marks, "due| B| B| B");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(textat(row, 80, 1), " ") << "row " << row;  // nothing left over
    // Day 4, line 0: 1... e5 right moves on to 7 days, 2... Nc6 missed goes back to 1 day.
    rundrill(s.tp, 'B', "0",
             {drag(75, 55, "Right; the study|also holds c5"), drag(71, 61, "Not in the study|try again"), drag(82, 63, "Right|"),
              last(82, 63, "Line 0 done: 1 miss|"), key('Q')});
    EXPECT_EQ(recordof(aftere4)->box, 3);
    EXPECT_EQ(recordof(aftere4)->due, start + 4 + 7);
    EXPECT_EQ(recordof(beforenc6)->box, 0);
    EXPECT_EQ(recordof(beforenc6)->due, start + 5);
    // Day 5: line 0 is due again for Black, line 1 not yet... 2... d6 was due on day 3: due.
    s.tp.passdays(1);
    uint8_t due[LINES];
    drillduelines(due);
    EXPECT_EQ(due[0], 2);
    EXPECT_EQ(due[2], 2);
    // Day 11: the first answer of line 0 comes due after its 7 days.
    s.tp.passdays(5);
    EXPECT_FALSE(positiondue(schedule, positionkey(aftere4), today()));
    s.tp.passdays(1);
    EXPECT_TRUE(positiondue(schedule, positionkey(aftere4), today()));
}

// "Nothing due today", then A: the drill starts again on a panel of its own,
// with nothing of that screen left in it.
TEST(Drill, AllOfThemNowStartsOnAClearPanel) {
    test::Session s;
    play(s.tp, 25, 45);
    play(s.tp, 75, 55);
    play(s.tp, 17, 36);
    rundrill(s.tp, 'W', "",
             {drag(25, 45, "Right|"), last(17, 36, "Line 0 done:|0 misses"),
              look("Nothing due today:|1 line learnt,|next due in 1 day"), key('A'), look("Your move||Misses: 0"),
              key('Q')});
}

// The largest study for the drill's walk: one game of 1000 half-moves cut
// into 100 lines of ten, each line branching at the end of the one before,
// so that "from here" at the start follows paths of 10 to 1000 moves. The
// overview's marks and a drill from here work on it (their times are taken
// by tests/drillspeed, run by scripts/bench).
TEST(Drill, TheLargestStudy) {
    test::Session s;
    test::largeststudy();
    nline(s.tp, "0");
    ASSERT_EQ(curindex, ENDINDEX);
    uint8_t due[LINES];
    drillduelines(due);
    answerposition(schedule, 1, true, 20000);
    EXPECT_TRUE(drillduelines(due));
    // From here, White: every line runs through the start. Q at the first move.
    std::string line;
    s.tp.move(560, 190).wait(0.01);
    s.tp.key('P').wait(0.01).key('W').wait(0.01).key('H').key(13).key(13).wait(0.05).then([&] { line = newsrow(3); });
    s.tp.key('Q').wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(line, "Line 0");
}

// A study without a name keeps its schedule in memory only; saved under a
// name, the study takes it to its note folder with the next drill.
TEST(Schedule, AnUnnamedStudysScheduleGoesWithItsName) {
    test::Session s;
    buildstudy(s.tp);
    rundrill(s.tp, 'W', "0",
             {drag(25, 45, "Right|"), drag(17, 36, "Right; the study|also holds Bc4"), last(16, 52, "Line 0 done:|0 misses"), key('Q')});
    EXPECT_EQ(answered(), 3);
    EXPECT_FALSE(std::filesystem::exists("S"));
    test::save(s.tp, "S");
    std::string rows;
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).key('0').key(13).key(13).wait(0.1);
    s.tp.then([&] { rows = newsrow(5); }).key('Q').wait(0.1);
    runloop(s.tp);
    EXPECT_EQ(rows, "Your move");  // asked for by number: drilled, due or not
    static Schedule back;
    ASSERT_EQ(readschedule("S", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 3);
}

// ---------------------------------------------------------------- keys that tell positions apart

// Positions alike in their pieces and side to move: one pair apart only by a
// castling right, one only by an en passant capture. Each is its own
// position to the drill: no "also holds" from the other, a record of its own.
TEST(Drill, CastlingRightsAndEnPassantTellPositionsApart) {
    test::Session s;
    // Line 0: 1. e4 Nf6 2. e5 d5 3. exd6 (en passant) exd6 4. d4. Line 1:
    // 1. e3 Nf6 2. e4 d6 3. e5 d5 4. Nc3, the position after 2... d5 without it.
    const int line0[][2] = {{25, 45}, {87, 66}, {45, 55}, {74, 54}, {55, 64}, {75, 64}, {24, 44}};
    for (const auto& m : line0) play(s.tp, m[0], m[1]);
    nline(s.tp, "0");
    const int line1[][2] = {{25, 35}, {87, 66}, {35, 45}, {74, 64}, {45, 55}, {64, 54}, {12, 33}};
    for (const auto& m : line1) play(s.tp, m[0], m[1]);
    // Line 2: 1. Nf3 Nf6 2. Rg1 Ng8 3. Rh1 Nf6 4. d3: after 3... Nf6 the
    // position after 1... Nf6 without White's castling on the king's side.
    nline(s.tp, "0");
    const int line2[][2] = {{17, 36}, {87, 66}, {18, 17}, {66, 87}, {17, 18}, {87, 66}, {24, 34}};
    for (const auto& m : line2) play(s.tp, m[0], m[1]);
    ASSERT_EQ(highline, 2);
    rundrill(s.tp, 'W', "0",
             {drag(25, 45, "Right; the study|also holds e3"), drag(45, 55, "Right|"), drag(55, 64, "Right|"),
              last(24, 44, "Line 0 done:|0 misses"), key('Q')});
    EXPECT_EQ(answered(), 4);
    rundrill(s.tp, 'W', "2",
             {drag(17, 36, "Right; the study|also holds e4"), drag(18, 17, "Right|"), drag(17, 18, "Right|"),
              last(24, 34, "Line 2 done:|0 misses"), key('Q')});
    EXPECT_EQ(answered(), 7);
}

// ---------------------------------------------------------------- the schedule's size and its file

// A schedule of 5,000 positions: the study's own, answered last, are kept,
// written and read back with the rest, and the overview marks their lines.
TEST(Schedule, FiveThousandPositions) {
    test::Session s;
    buildstudy(s.tp);
    test::save(s.tp, "S");
    const long day = today();
    clearschedule(schedule);
    for (int i = 0; schedule.count < 4997; ++i) answerposition(schedule, 0xA5A5A5A5ULL * (i + 1) + 7, true, day);
    ASSERT_TRUE(writeschedule("S", schedule));
    rundrill(s.tp, 'W', "0",
             {drag(25, 45, "Right|"), drag(17, 36, "Right; the study|also holds Bc4"),
              last(16, 52, "Line 0 done:|0 misses"), key('Q')});
    static Schedule back;
    ASSERT_EQ(readschedule("S", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 5000);
    for (const Chess& c : {after({}), after({E4, E5}), after({E4, E5, NF3, NC6})}) {
        const int i = findposition(back, positionkey(c));
        ASSERT_GE(i, 4997);
        EXPECT_EQ(back.records[i].box, 1);
    }
    s.tp.passdays(1);
    uint8_t due[LINES];
    drillduelines(due);
    EXPECT_EQ(due[0], 1);
    EXPECT_EQ(due[2], 1);
}

// Every position of a folder of 100 of the largest studies (1,001 each) has
// a place; past the table's size an answer is not kept, and a drill says so
// on its panel and goes on.
TEST(Schedule, AFolderOfTheLargestStudiesFitsAndAFullOneSaysSo) {
    clearschedule(schedule);
    for (int i = 0; i < 100 * 1001; ++i)
        ASSERT_EQ(answerposition(schedule, 0x9E3779B97F4A7C15ULL * (i + 1), i % 3 != 0, 20000), Answered::changed);
    for (int i = 0; i < 100 * 1001; i += 997) ASSERT_EQ(findposition(schedule, 0x9E3779B97F4A7C15ULL * (i + 1)), i);

    test::Session s;
    buildstudy(s.tp);
    rundrill(s.tp, 'W', "0", {drag(25, 45, "Right|"), key('Q')});  // the unnamed study's schedule from here on
    for (uint64_t k = 1; schedule.count < DRILLMAX; ++k) answerposition(schedule, k * 0x2545F4914F6CDD1DULL, true, 20000);
    EXPECT_EQ(answerposition(schedule, 12345, true, 20000), Answered::full);
    // Line 2's 2. Bc4 is a position never answered: right, the line done, the answer not kept, and said.
    std::string notice;
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).type("2").key(13).wait(0.05).key(13).wait(1.0);
    const Pixel p = middleof(16), q = middleof(43);
    s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release().wait(1.0);
    s.tp.then([&] { notice = newsrow(9) + "|" + newsrow(12) + "|" + newsrow(13); }).key('Q').wait(0.1);
    s.tp.move(560, 190).wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(schedule.count, DRILLMAX);
    EXPECT_EQ(notice, "Line 2 done:|Schedule full:|answers not kept");
}

// A schedule file the program wrote before keys changed (tests/drill): read
// through the study's positions, each keeps its box and day, the one missed
// included; the next answer writes the file anew, and it reads back.
TEST(Schedule, AFileOfTheEarlierKindKeepsItsSchedule) {
    test::Session s;
    const std::string from = std::string(LINEWISE_SOURCE_DIR) + "/tests/drill/";
    std::filesystem::create_directory("drilled");
    for (const char* name : {"drilled.GAM", "drilled.HBD", "drilled/DRILL.DAT"})
        test::writefile(name, test::readfile(from + name));
    ASSERT_EQ(test::readfile("drilled/DRILL.DAT").substr(0, 16), "LINEWISE DRILL 1");
    test::load(s.tp, "drilled");
    ASSERT_EQ(highline, 1);
    constexpr Move BC4{16, 43}, NF6{87, 66}, OO{15, 17}, BC5{86, 53}, E4E5{45, 55}, D5{74, 54}, EXD6{55, 64};
    const long day = 20821;  // 3 January 2027, the day after the drill
    struct Kept {
        Chess position;
        int box;
    };
    const Kept kept[] = {
        {after({}), 1},
        {after({E4, E5}), 0},
        {after({E4, E5, NF3, NC6}), 1},
        {after({E4, E5, NF3, NC6, BC4, NF6}), 1},
        {after({E4, E5, NF3, NC6, BC4, NF6, OO, BC5}), 1},
        {after({E4, C5}), 1},
        {after({E4, C5, E4E5, D5}), 1},  // White may take en passant
        {after({E4}), 1},
        {after({E4, C5, E4E5}), 1},
        {after({E4, C5, E4E5, D5, EXD6}), 1},
    };
    static Schedule back;
    ASSERT_EQ(readschedule("drilled", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 10);
    for (const Kept& k : kept) {
        const int i = findposition(back, positionkey(k.position));
        ASSERT_GE(i, 0);
        EXPECT_EQ(back.records[i].box, k.box);
        EXPECT_EQ(back.records[i].due, day);
    }
    // On its day, line 0 for White starts with 1. e4: its second right answer.
    s.tp.firstdate += day - today();
    rundrill(s.tp, 'W', "0", {drag(25, 45, "Right|"), key('Q')});
    EXPECT_EQ(test::readfile("drilled/DRILL.DAT").substr(0, 16), "LINEWISE DRILL 2");
    ASSERT_EQ(readschedule("drilled", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 10);
    EXPECT_EQ(back.records[findposition(back, positionkey(after({})))].box, 2);
    EXPECT_EQ(back.records[findposition(back, positionkey(after({E4, E5})))].box, 0);
}

// A drill killed in the middle of a line (SIGKILL, in a child process) keeps
// the answers given before the kill in the study's schedule file.
TEST(Schedule, AKillInTheMiddleOfALineKeepsTheAnswersGiven) {
    test::Session s;
    buildstudy(s.tp);
    test::save(s.tp, "S");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // White, line 0: 1. e4 right, a miss at 2. Nf3, then the program is
        // stopped where it waits for the next move, and killed there.
        s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).type("0").key(13).wait(0.05).key(13).wait(1.0);
        for (const auto& m : {std::pair{25, 45}, std::pair{22, 32}}) {
            const Pixel p = middleof(m.first), q = middleof(m.second);
            s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release().wait(1.0);
        }
        s.tp.then([&] {
            const char c = 'k';
            (void)!::write(ready[1], &c, 1);
            for (;;) ::pause();
        });
        runloop(s.tp);
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    static Schedule back;
    ASSERT_EQ(readschedule("S", back), ScheduleRead::read);
    EXPECT_EQ(back.count, 2);
    const int start = findposition(back, positionkey(after({}))), missed = findposition(back, positionkey(after({E4, E5})));
    ASSERT_GE(start, 0);
    ASSERT_GE(missed, 0);
    EXPECT_EQ(back.records[start].box, 1);
    EXPECT_EQ(back.records[missed].box, 0);
}

// A line whose branch node is gone from the study (its link back broken)
// still drills, from its start row.
TEST(Drill, ALineWhoseLinkBackIsBrokenStillDrills) {
    test::Session s;
    buildstudy(s.tp);
    // Line 2 (2. Bc4 Nf6) branches after 1. e4 e5; its first move's link back now names a free slot.
    const int first = linefirstnode(nodes, 2);
    ASSERT_LT(first, ENDINDEX);
    nodes[first].previndex = ENDINDEX - 1;
    ASSERT_EQ(nodes[ENDINDEX - 1].line, -1);
    rundrill(s.tp, 'W', "2", {last(16, 43, "Line 2 done:|0 misses"), key('Q')});
    EXPECT_EQ(answered(), 1);
    ASSERT_NE(recordof(after({E4, E5})), nullptr);
}

// The line overview's "due" column and its header show only for a study that
// has a drill schedule; a study never drilled lists its rows as before.
TEST(Drill, TheOverviewShowsItsDueColumnOnlyForADrilledStudy) {
    for (const bool drilled : {false, true}) {
        SCOPED_TRACE(drilled ? "drilled" : "never drilled");
        test::Session s;
        buildstudy(s.tp);
        if (drilled) rundrill(s.tp, 'W', "0", {drag(25, 45, "Right|"), key('Q')});
        s.tp.passdays(1);
        std::string heading, row;
        s.tp.move(560, 190).wait(0.01).key('I').wait(0.05).then([&] {
            heading = textat(3, 62, 19);
            row = textat(4, 62, 19);
        });
        for (int i = 0; i < 4; ++i) s.tp.key(' ').wait(0.05);
        runloop(s.tp);
        EXPECT_EQ(heading, drilled ? "      line node due" : "      line node    ");
        EXPECT_EQ(row, drilled ? " 0   -1   -1    W  " : " 0   -1   -1       ");
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(textat(r, 80, 1), " ") << "row " << r;
    }
}

// ---------------------------------------------------------------- the second round

namespace {

// Line 0 for White: 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. d3 d6: five
// positions to answer, P1 to P5.
void buildlongline(TestPlatform& tp) {
    const int moves[][2] = {{25, 45}, {75, 55}, {17, 36}, {82, 63}, {16, 52}, {71, 61}, {52, 41}, {87, 66}, {24, 34}, {74, 64}};
    for (const auto& m : moves) play(tp, m[0], m[1]);
}
constexpr Move BB5{16, 52}, A6{71, 61}, BA4{52, 41}, NF6{87, 66};

}  // namespace

// A position missed or hinted comes back in the same sitting, after two other
// positions or at the line's end, until it is answered right without a hint;
// its schedule still goes back to the first box. Each table row is a drill
// whose moves are right only in the order the returns come.
TEST(Drill, AMissComesBackInTheSitting) {
    const Act e4 = drag(25, 45, "Right|"), nf3 = drag(17, 36, "Right|"), bb5 = drag(16, 52, "Right|"),
              ba4 = drag(52, 41, "Right|"), d3 = drag(24, 34, "Right|"), miss = drag(21, 31, "Not in the study|try again");
    struct Case {
        const char* name;
        std::vector<Act> acts;
        std::vector<Chess> missed;  // in the first box afterwards
    };
    const std::vector<Case> cases = {
        {"a miss at P2: back after P3 and P4", {e4, miss, nf3, bb5, ba4, nf3, last(24, 34, "Line 0 done: 1 miss|")},
         {after({E4, E5})}},
        {"a hint at P2: the same",
         {e4, key('H', "Hint: the piece on|the marked square"), nf3, bb5, ba4, nf3, last(24, 34, "Line 0 done: 1 miss|")},
         {after({E4, E5})}},
        {"misses at P2 and P3: P2 back after P4, P3 after P5",
         {e4, miss, nf3, miss, bb5, ba4, nf3, d3, last(16, 52, "Line 0 done:|2 misses")},
         {after({E4, E5}), after({E4, E5, NF3, NC6})}},
        {"a miss at the last move: back at the line's end",
         {e4, nf3, bb5, ba4, miss, d3, last(24, 34, "Line 0 done: 1 miss|")}, {after({E4, E5, NF3, NC6, BB5, A6, BA4, NF6})}},
        {"missed again when it comes back: it comes back once more",
         {e4, nf3, bb5, ba4, miss, d3, miss, d3, last(24, 34, "Line 0 done:|2 misses")},
         {after({E4, E5, NF3, NC6, BB5, A6, BA4, NF6})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Session s;
        buildlongline(s.tp);
        std::vector<Act> acts = c.acts;
        acts.push_back(key('Q'));
        const DrillRun r = rundrill(s.tp, 'W', "0", acts);
        expectsame(r.before, r.after);
        EXPECT_EQ(answered(), 5);
        for (const Chess& m : c.missed) {
            ASSERT_NE(recordof(m), nullptr);
            EXPECT_EQ(recordof(m)->box, 0);
            EXPECT_EQ(recordof(m)->due, today() + 1);
        }
        EXPECT_EQ(recordof(after({}))->box, 1);
    }
}

// Only the first N moves of each line: the rest is not asked.
TEST(Drill, ADepthLimit) {
    struct Case {
        const char* depth;
        std::vector<Act> acts;
        int answered;
    };
    const Case cases[] = {
        {"2", {drag(25, 45, "Right|"), last(17, 36, "Line 0 done:|0 misses")}, 2},
        {"4", {drag(25, 45, "Right|"), drag(17, 36, "Right|"), drag(16, 52, "Right|"), last(52, 41, "Line 0 done:|0 misses")}, 4},
        {"", {drag(25, 45, "Right|"), drag(17, 36, "Right|"), drag(16, 52, "Right|"), drag(52, 41, "Right|"),
              last(24, 34, "Line 0 done:|0 misses")}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("depth ") + c.depth);
        test::Session s;
        buildlongline(s.tp);
        s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).key('0').key(13).wait(0.05);
        s.tp.type(c.depth).key(13).wait(1.0);
        for (const Act& a : c.acts) {
            const Pixel p = middleof(a.a), q = middleof(a.b);
            s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release();
            s.tp.wait(a.settle).then([&a] { EXPECT_EQ(newsrow(9) + "|" + newsrow(10), a.news); }).wait(a.rest);
        }
        s.tp.key('Q').wait(0.1).key(27).move(560, 190).wait(0.05);
        runloop(s.tp);
        EXPECT_EQ(answered(), c.answered);
    }
}

// The review log after a kill at each point of an append: the answers
// before it read whole, the torn one set aside with the file, and the next
// answer appended after them.
TEST(ReviewLog, AKillAtEachPointOfAnAppend) {
    test::Session s;
    std::filesystem::create_directory("S");
    auto answer = [](int i) {
        Review r;
        r.day = 20000 + i;
        r.key = 0x9E3779B97F4A7C15ULL * (i + 1);
        r.white = i % 2 == 0;
        r.grade = i == 1 ? 'M' : 'R';
        r.boxbefore = NEVERBOXED;
        r.boxafter = i == 1 ? 0 : 1;
        r.due = r.day + 1;
        r.from = 25, r.to = 45;
        r.changed = true;
        return r;
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(appendreview("S", answer(i)));
    closereviewlog();
    const std::string whole = test::readfile("S/REVIEW.LOG");
    ASSERT_EQ(whole.size(), 4u * REVIEWRECORD);
    auto count = [](const char* study) {
        int n = 0;
        const ReviewRead r = readreviews(study, [](const Review&, void* c) { ++*static_cast<int*>(c); }, &n);
        return std::pair<ReviewRead, int>{r, n};
    };
    // Cut in the third answer at each byte, and in the header (the first append of all).
    for (size_t kept = 0; kept < whole.size(); ++kept) {
        const bool inheader = kept < REVIEWRECORD;
        if (!inheader && kept < 3u * REVIEWRECORD) continue;
        SCOPED_TRACE("bytes kept: " + std::to_string(kept));
        test::writefile("S/REVIEW.LOG", whole.substr(0, kept));
        std::filesystem::remove("S/REVIEW.BAD");
        const int before = inheader ? 0 : 2;
        const auto [read, n] = count("S");
        EXPECT_EQ(n, before);
        // An empty file (the kill before the header's first byte) holds no answer and no damage.
        EXPECT_EQ(read, kept == 0 || kept == 3u * REVIEWRECORD ? ReviewRead::read : ReviewRead::damaged);
        static Schedule sc;
        clearschedule(sc);
        replayreviews("S", sc);
        EXPECT_EQ(sc.count, before);
        if (read == ReviewRead::damaged) {
            ASSERT_TRUE(setasidereviews("S"));
            EXPECT_EQ(test::readfile("S/REVIEW.BAD"), whole.substr(0, kept));
            EXPECT_EQ(count("S"), (std::pair<ReviewRead, int>{ReviewRead::read, before}));
        }
        ASSERT_TRUE(appendreview("S", answer(2)));
        closereviewlog();
        EXPECT_EQ(count("S"), (std::pair<ReviewRead, int>{ReviewRead::read, before + 1}));
    }
    // A record changed in the middle: the ones after it read too.
    std::string spoilt = whole;
    spoilt[2 * REVIEWRECORD + 5] ^= 1;
    test::writefile("S/REVIEW.LOG", spoilt);
    EXPECT_EQ(count("S"), (std::pair<ReviewRead, int>{ReviewRead::damaged, 2}));
}

// A record whose check holds but whose move is none a board has (the misses'
// listing plays it) is no answer: passed over as a damaged one is.
TEST(ReviewLog, AMoveOffTheBoardIsNoAnswer) {
    struct Case {
        uint8_t from, to;
        char promo;
        bool answer;
    };
    const Case cases[] = {
        {25, 45, 0, true},     {77, 88, 'Q', true},  {0, 0, 0, true},       // a move, a promotion, none (a hint)
        {200, 45, 0, false},   {25, 99, 0, false},   {19, 45, 0, false},    // squares off the board
        {25, 0, 0, false},     {25, 45, 'K', false}, {25, 45, 'q', false},  // half a move, no piece to become
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to) + " " + std::to_string(c.promo));
        Review r;
        r.grade = 'M';
        r.from = c.from, r.to = c.to, r.promo = c.promo;
        uint8_t bytes[REVIEWRECORD];
        reviewbytes(r, bytes);
        Review back;
        EXPECT_EQ(reviewfrombytes(bytes, back), c.answer);
    }
}

namespace {

// A change of a position's schedule as the review log holds it.
Review logged(uint64_t key, int day, uint8_t boxafter) {
    Review r;
    r.day = day;
    r.key = key;
    r.boxbefore = boxafter > 0 ? static_cast<uint8_t>(boxafter - 1) : 1;
    r.boxafter = boxafter;
    r.due = day + drillintervals[boxafter];
    r.grade = boxafter > 0 ? 'R' : 'M';
    r.changed = true;
    return r;
}

}  // namespace

// A record damaged in the middle of the log costs its own answer only: the
// positions answered after it keep their boxes, whether the schedule file
// was written after them or not, and set aside the log keeps the others.
TEST(ReviewLog, ADamagedRecordInTheMiddleCostsOnlyItsOwnAnswer) {
    test::Session s;
    std::filesystem::create_directory("S");
    const uint64_t k1 = 0x1111, k2 = 0x2222;
    // k1 right on days 100, 101 and 104 (box 3), the file written after;
    // then k2 right on day 104, a kill before the file is written again.
    static Schedule sc;
    clearschedule(sc);
    for (const Review& r : {logged(k1, 100, 1), logged(k1, 101, 2), logged(k1, 104, 3)}) {
        ASSERT_TRUE(appendreview("S", r));
        setposition(sc, r.key, r.boxafter, r.due);
    }
    ASSERT_TRUE(writeschedule("S", sc));
    ASSERT_TRUE(appendreview("S", logged(k2, 104, 1)));
    closereviewlog();
    std::string log = test::readfile("S/REVIEW.LOG");
    log[2 * REVIEWRECORD + 9] ^= 0x40;  // k1's answer of day 101
    test::writefile("S/REVIEW.LOG", log);

    auto expectboxes = [&](ReviewRead want) {
        static Schedule back;
        ReviewRead read = ReviewRead::missing;
        ASSERT_EQ(readschedule("S", back, &read), ScheduleRead::read);
        EXPECT_EQ(read, want);
        const int a = findposition(back, k1), b = findposition(back, k2);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(back.records[a].box, 3);
        EXPECT_EQ(back.records[a].due, 104 + drillintervals[3]);
        EXPECT_EQ(back.records[b].box, 1);
    };
    expectboxes(ReviewRead::damaged);
    ASSERT_TRUE(setasidereviews("S"));
    EXPECT_EQ(test::readfile("S/REVIEW.BAD"), log);
    EXPECT_EQ(test::readfile("S/REVIEW.LOG"), log.substr(0, 2 * REVIEWRECORD) + log.substr(3 * REVIEWRECORD));
    expectboxes(ReviewRead::read);
}

// The log's changes go on top of the schedule file unless the file holds a
// later one for the position: written from another study's answer in a drill
// over the folder, or while the log could not be written. Of two changes on
// one day the lower box is the later (a miss after a right answer).
TEST(ReviewLog, AChangeOlderThanTheScheduleFilesLeavesIt) {
    test::Session s;
    struct Case {
        const char* what;
        int fileday, filebox;  // the file's record, changed on that day (filebox -1: none)
        int logday, logbox;
        int box;               // the box read
    };
    const Case cases[] = {
        {"the log's change is the later day", 101, 2, 104, 3, 3},
        {"the file's change is the later day", 104, 3, 101, 2, 3},
        {"one day: the file's miss after the log's right answer", 104, 0, 104, 3, 0},
        {"one day: the log's miss after the file's right answer", 104, 3, 104, 0, 0},
        {"the file does not hold the position", 0, -1, 101, 1, 1},
    };
    const uint64_t key = 0x3333;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("S");
        static Schedule sc;
        clearschedule(sc);
        if (c.filebox >= 0)
            setposition(sc, key, static_cast<uint8_t>(c.filebox), c.fileday + drillintervals[c.filebox]);
        ASSERT_TRUE(writeschedule("S", sc));
        ASSERT_TRUE(appendreview("S", logged(key, c.logday, static_cast<uint8_t>(c.logbox))));
        closereviewlog();
        ASSERT_EQ(readschedule("S", sc), ScheduleRead::read);
        const int at = findposition(sc, key);
        ASSERT_GE(at, 0);
        EXPECT_EQ(sc.records[at].box, c.box);
    }
}

// A month of drills on the test platform's calendar: the statistics of each
// side, the answers of the last 7 and 30 days and the streak, in the panel
// (S at the first question) as in linewise-pgn's.
TEST(Drill, StatisticsOverAMonth) {
    test::Session s;
    buildstudy(s.tp);
    test::save(s.tp, "S");
    const long start = today();
    // Days 0 to 29, but not 24: 1. e4 each day, a miss on days 0 to 2 first.
    for (int day = 0; day < 30; ++day) {
        if (day != 24) {
            std::vector<Act> acts;
            if (day < 3) acts.push_back(drag(21, 31, "Not in the study|try again"));
            acts.push_back(drag(25, 45, "Right|"));
            acts.push_back(key('Q'));
            rundrill(s.tp, 'W', "0", acts);
        }
        if (day < 29) s.tp.passdays(1);
    }
    ASSERT_EQ(today(), start + 29);
    DrillStats st;
    placesover(nullptr);
    drillstats(schedule, "S", today(), st);
    EXPECT_EQ(st.positions[0], 4);  // the start, after 1... e5, after 2... Nc6, after 1... c5
    EXPECT_EQ(st.positions[1], 4);  // after 1. e4, after 2. Nf3 (twice), after 2. Bc4
    EXPECT_EQ(st.never[0], 3);
    EXPECT_EQ(st.learnt[0], 1);
    EXPECT_EQ(st.never[1], 4);
    EXPECT_EQ(st.answers7[0], 6);   // days 23 and 25 to 29
    EXPECT_EQ(st.right7[0], 6);
    EXPECT_EQ(st.answers30[0], 32); // 29 days, 3 misses
    EXPECT_EQ(st.right30[0], 29);
    EXPECT_EQ(st.answers30[1], 0);
    EXPECT_EQ(st.streak, 5);        // days 25 to 29
    // Tomorrow, before a drill, the streak still stands.
    s.tp.passdays(1);
    drillstats(schedule, "S", today(), st);
    EXPECT_EQ(st.streak, 5);
    EXPECT_EQ(st.answers7[0], 5);
    // The panel's page.
    std::string rows;
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('S').wait(0.05).then([&] {
        for (int row : {4, 5, 7, 11, 14}) rows += newsrow(row) + "|";
    });
    s.tp.key(' ').wait(0.05).key(27).wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(rows, "positions    4    4|learnt       1    0|this week    1    0|7 days    100%    -|streak: 5 days|");
}

// The misses of a sitting: offered at its end and shown page by page; from
// the review log, linewise-pgn prints them and writes them as PGN that
// pgn-extract reads, each miss a game with the move played as a variation.
TEST(Drill, TheMissesListAndItsPgn) {
    test::Session s;
    buildstudy(s.tp);
    test::save(s.tp, "S");
    std::string page;
    rundrill(s.tp, 'W', "0",
             {drag(25, 45, "Right|"), drag(22, 32, "Not in the study|try again"), drag(17, 36, "Right; the study|also holds Bc4"),
              drag(16, 52, "Right|"), last(17, 36, "Line 0 done: 1 miss|"), key('Q')});
    rundrill(s.tp, 'W', "0", {drag(21, 31, "Not in the study|try again"), key('Q')});
    s.tp.move(560, 190).wait(0.01);
    runloop(s.tp);
    // The second sitting's offer and page, read as they show.
    s.tp.key('P').wait(0.05).key('W').wait(0.05).type("0").key(13).wait(0.05).key(13).wait(1.0);
    const Pixel p = middleof(21), q = middleof(31);
    s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release().wait(1.0);
    std::string offer;
    s.tp.key('Q').wait(0.1).then([&] { offer = newsrow(2) + "|" + newsrow(4); });
    s.tp.key('M').wait(0.1).then([&] { page = newsrow(1) + "|" + newsrow(2) + "|" + newsrow(3); });
    s.tp.key(' ').wait(0.05).key(27).move(560, 190).wait(0.05);
    runloop(s.tp);
    EXPECT_EQ(offer, "Misses: 1|M  show them");
    EXPECT_EQ(page, "start|study: 1. e4|played: 1. a3");

    // linewise-pgn: the three misses of the log (b3, a3, a3), then as PGN.
    const test::Ran listed = test::run(test::pgntool() + " drill misses S");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("1. e4 e5\n  study: 2. Nf3   played: 2. b3\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("start\n  study: 1. e4   played: 1. a3\n"), std::string::npos) << listed.out;
    const test::Ran none = test::run(test::pgntool() + " drill misses S --since 2999-01-01");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    const test::Ran written = test::run(test::pgntool() + " drill misses S --pgn misses.pgn");
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string pgn = test::slurp("misses.pgn");
    EXPECT_NE(pgn.find("1. e4 e5 2. Nf3 ( 2. b3 {Played in the drill on 2024-10-04; the study has Nf3.}"), std::string::npos) << pgn;
    if (test::checkedbypgnextract()) {
        std::string why;
        EXPECT_TRUE(test::pgnextractreads(pgn, why)) << why;
    }
    // A write that fails (the shell's file size limit fails it as a full disk
    // does) leaves the file written before as it was.
    const test::Ran failed =
        test::run("trap '' XFSZ; ulimit -f 1; " + test::pgntool() + " drill misses S --pgn misses.pgn");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("misses.pgn: the disk is full; nothing written"), std::string::npos) << failed.err;
    EXPECT_EQ(test::slurp("misses.pgn"), pgn);
    const test::Ran stats = test::run(test::pgntool() + " drill stats S");
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(stats.out.substr(0, stats.out.find('\n', stats.out.find('\n') + 1) + 1),
              "                             White       Black\npositions                        4           4\n");
    // A schedule that cannot be read: the misses are the log's all the same,
    // and what is said of it fits both commands.
    test::writefile("S/DRILL.DAT", "not a schedule");
    for (const char* what : {" drill misses S", " drill stats S"}) {
        const test::Ran r = test::run(test::pgntool() + what);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.err, "linewise-pgn: S: the drill's schedule cannot be read; what follows is of the review log alone\n")
            << what;
    }
    EXPECT_EQ(test::run(test::pgntool() + " drill misses S").out, listed.out);
}

// A miss deep in a line: the page shows the moves right before the position
// (the first of them left out), not the line's first moves.
TEST(Drill, AMissDeepInALineShowsTheMovesThatLeadToIt) {
    test::Session s;
    test::largeststudy();
    std::string page;
    s.tp.move(560, 190).wait(0.01);
    // Line 9 starts after 45 moves, White to move: a hint is a miss.
    s.tp.key('P').wait(0.05).key('W').wait(0.05).type("9").key(13).wait(0.05).key(13).wait(1.0);
    s.tp.key('H').wait(0.3).key('Q').wait(0.1).key('M').wait(0.1).then([&] {
        for (int row = 1; row <= 21; ++row) page += newsrow(row) + "|";
    });
    s.tp.key(' ').wait(0.05).key(27).move(560, 190).wait(0.05);
    runloop(s.tp);
    const size_t study = page.find("|study: 46. ");
    ASSERT_NE(study, std::string::npos) << page;
    EXPECT_EQ(page.substr(0, 4), "...|") << page;
    const size_t lastmoves = page.rfind('|', study - 1);
    EXPECT_NE(page.substr(lastmoves, study - lastmoves).find("45."), std::string::npos) << page;
}

// A drill over the folder's studies: three of them hold the start position,
// two the position after 1. e4. The start is answered once, in the first
// study drilled, and has one schedule in all three files afterwards; the
// position after 1. e4 c5 2. Nf3 is met in one study only.
TEST(Drill, TheRepertoireOverThreeStudiesSharingAPosition) {
    test::Session s;
    struct Made {
        const char* name;
        std::vector<std::pair<int, int>> moves;
    };
    // OPEN: 1. e4 e5 2. Nf3; QUEEN: 1. d4 d5 2. c4; SICIL: 1. e4 c5 2. Nf3 d6 3. d4.
    const Made made[] = {{"OPEN", {{25, 45}, {75, 55}, {17, 36}}},
                         {"QUEEN", {{24, 44}, {74, 54}, {23, 43}}},
                         {"SICIL", {{25, 45}, {73, 53}, {17, 36}, {74, 64}, {24, 44}}}};
    for (const Made& m : made) {
        newstudy();  // as after X and Y
        for (const auto& [from, to] : m.moves) play(s.tp, from, to);
        test::save(s.tp, m.name);
    }
    // White over the repertoire: OPEN first (the lower name on a tie), its
    // 1. e4 and 2. Nf3; QUEEN's start is answered already: 1. d4 right before
    // its day leaves it; then SICIL from its start, not due, to 2. Nf3 and
    // 3. d4, never answered.
    const DrillRun r = rundrill(s.tp, 'W', "R",
                                {drag(25, 45, "Right|"), last(17, 36, "Line 0 done:|0 misses"), drag(24, 44, "Right|"),
                                 last(23, 43, "Line 0 done:|0 misses"), drag(25, 45, "Right|"), drag(17, 36, "Right|"),
                                 last(24, 44, "Line 0 done:|0 misses"), key('Q')});
    EXPECT_EQ(r.lines[0], "OPEN line 0");
    EXPECT_EQ(r.lines[2], "QUEEN line 0");
    EXPECT_EQ(r.lines[4], "SICIL line 0");
    expectsame(r.before, r.after);
    static Schedule back;
    for (const char* study : {"OPEN", "QUEEN", "SICIL"}) {
        SCOPED_TRACE(study);
        ASSERT_EQ(readschedule(study, back), ScheduleRead::read);
        const int start = findposition(back, positionkey(after({})));
        ASSERT_GE(start, 0);
        EXPECT_EQ(back.records[start].box, 1);
        EXPECT_EQ(back.records[start].due, today() + 1);
    }
    ASSERT_EQ(readschedule("SICIL", back), ScheduleRead::read);
    EXPECT_GE(findposition(back, positionkey(after({E4, C5, NF3, Move{74, 64}}))), 0);
    ASSERT_EQ(readschedule("OPEN", back), ScheduleRead::read);
    EXPECT_LT(findposition(back, positionkey(after({E4, C5, NF3, Move{74, 64}}))), 0);
}

// ---------------------------------------------------------------- the board from Black's side

namespace {

// The 60x25 pixels of the board's square at a place (a square of the board
// not turned), one character each, from screenbits (a bit a pixel, 80 bytes a row).
std::string block(const std::string& screen, int place) {
    const int x0 = (place % 10 - 1) * 60, y0 = (8 - place / 10) * 25;
    std::string b;
    for (int y = y0; y < y0 + 25; ++y)
        for (int x = x0; x < x0 + 60; ++x)
            b += (static_cast<uint8_t>(screen[static_cast<size_t>(y * 80 + x / 8)]) >> (7 - x % 8)) & 1 ? '#' : '.';
    return b;
}

}  // namespace

// O turns the board: each square's picture goes to the place of the square
// opposite it, the same picture; a drag there moves that square's piece; a
// refused drop marks the squares where they are shown; O again gives back
// the frame before, every pixel of it.
TEST(TurnedBoard, PicturesGesturesAndMarkersFollowTheBoard) {
    test::Session s;
    play(s.tp, 25, 45);  // 1. e4
    play(s.tp, 87, 66);  // 1... Nf6
    const std::string plain = test::screenbits();
    command(s.tp, 'O');
    ASSERT_TRUE(boardturned);
    const std::string turned = test::screenbits();
    EXPECT_NE(turned, plain);
    for (int sq = 11; sq <= 88; ++sq) {
        if (!onboard(sq)) continue;
        EXPECT_EQ(block(turned, 99 - sq), block(plain, sq)) << "square " << sq;
    }
    for (int sq = 0; sq <= 99; ++sq) {
        const Pixel c = cornerof(sq);
        if (onboard(sq)) {
            EXPECT_EQ(squareat(c.x + 59, c.y + 24), sq);
        }
    }
    // A drag on the turned board: d2 is shown where e7 is on the board not turned.
    play(s.tp, 24, 44);
    EXPECT_EQ(board[44], code("WP"));
    EXPECT_EQ(nodenum, 3);
    const std::string afterd4 = test::screenbits();
    EXPECT_NE(block(afterd4, 99 - 44), block(turned, 99 - 44));
    EXPECT_EQ(block(afterd4, 44), block(turned, 44));
    // A refused drop (the knight f6 to f4): its squares are marked where the board shows them.
    std::string flashed;
    const Pixel from = middleof(66), to = middleof(46);
    s.tp.move(from.x, from.y).wait(0.01).press().wait(0.01).move(to.x, to.y).wait(0.01).release().wait(1.0);
    s.tp.then([&] { flashed = test::screenbits(); }).wait(3);
    runloop(s.tp);
    EXPECT_EQ(nodenum, 3);
    EXPECT_NE(block(flashed, 99 - 54), block(afterd4, 99 - 54)) << "d5 marked where it is shown";
    EXPECT_EQ(block(flashed, 44), block(afterd4, 44)) << "nothing marked on e5, no square the knight may go to";
    EXPECT_EQ(test::screenbits(), afterd4);  // the markers gone with the flash
    command(s.tp, 'O');
    EXPECT_FALSE(boardturned);
    command(s.tp, 'O');
    command(s.tp, 'O');
    const std::string back = test::screenbits();
    command(s.tp, 'R');
    EXPECT_EQ(back, test::screenbits()) << "turned twice, the frame is the board drawn afresh";
}

// A drill over the folder ended in the second study, before any answer
// there: the start position answered in the first has the same schedule in
// the second's file too, so a drill of that study alone finds it answered.
TEST(Drill, TheRepertoireWritesEveryStudyHoldingAPositionAnswered) {
    test::Session s;
    const std::vector<std::pair<int, int>> open = {{25, 45}, {75, 55}, {17, 36}}, sicil = {{25, 45}, {73, 53}, {17, 36}};
    for (const auto* moves : {&open, &sicil}) {
        newstudy();
        for (const auto& [from, to] : *moves) play(s.tp, from, to);
        test::save(s.tp, moves == &open ? "OPEN" : "SICIL");
    }
    rundrill(s.tp, 'W', "R", {drag(25, 45, "Right|"), last(17, 36, "Line 0 done:|0 misses"), key('Q')});
    static Schedule back;
    ASSERT_EQ(readschedule("SICIL", back), ScheduleRead::read);
    const int start = findposition(back, positionkey(after({})));
    ASSERT_GE(start, 0);
    EXPECT_EQ(back.records[start].box, 1);
    EXPECT_EQ(back.records[start].due, today() + 1);
    EXPECT_LT(findposition(back, positionkey(after({E4, E5}))), 0);  // OPEN's own
}
