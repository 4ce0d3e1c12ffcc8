// Nothing is allocated once a study is running: main-loop passes, moves
// dragged and dropped, rejected drops, steps and take-backs work on the fixed
// tables only. The global allocation functions of this program count calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "files/journal.h"
#include "files/noteeditor.h"
#include "moves.h"
#include "rules/board.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace {

bool counting = false;
long allocations = 0, releases = 0;

void* allocate(std::size_t n, std::size_t alignment = 0) {
    if (counting) ++allocations;
    if (n == 0) n = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment)
                  : std::malloc(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    if (counting) ++releases;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using lw::test::sq;

// Counts the allocations and releases between its start and stop.
struct Counter {
    long allocated = 0, released = 0;
    void start() {
        allocations = releases = 0;
        counting = true;
    }
    void stop() {
        counting = false;
        allocated = allocations;
        released = releases;
    }
};

// The replaced functions are the ones in use: the checks below cannot pass
// for want of counting.
TEST(AllocationCounter, SeesNewAndDelete) {
    Counter c;
    c.start();
    int* volatile p = new int(7);
    delete p;
    c.stop();
    EXPECT_EQ(c.allocated, 1);
    EXPECT_EQ(c.released, 1);
}

class Allocations : public ::testing::Test {
protected:
    lw::test::Session s;
    void SetUp() override {
        s.tp.grace = 100;
        for (int i = 0; i < 3; ++i) lw::test::pass();
    }
};

TEST_F(Allocations, NoneInLoopPassesMovesAndSteps) {
    // Every scripted step is added before counting begins.
    lw::test::scriptdrag(s.tp, sq("e2"), sq("e4"));
    lw::test::scriptdrag(s.tp, sq("e7"), sq("e5"));
    // Drops the rules do not allow: the destinations flash for 3 seconds,
    // and the script waits for that before going on.
    lw::test::scriptdrag(s.tp, sq("g1"), sq("g3"));
    s.tp.wait(4);
    lw::test::scriptdrag(s.tp, sq("d1"), sq("d3"));
    s.tp.wait(4);
    lw::test::scriptdrag(s.tp, sq("g1"), sq("f3"));

    Counter c;
    c.start();
    for (int i = 0; i < 200; ++i) lw::test::pass();  // nothing to do
    while (!s.tp.scriptdone()) lw::test::pass();
    for (int i = 0; i < 5; ++i) lw::test::pass();
    lw::stepmove("B");
    lw::test::pass();
    lw::stepmove("B");
    lw::test::pass();
    lw::stepmove("F");
    lw::test::pass();
    lw::steptoend();
    lw::test::pass();
    lw::stepmove("T");
    lw::test::pass();
    lw::stepmove("T");
    lw::test::pass();
    c.stop();

    EXPECT_EQ(c.allocated, 0);
    EXPECT_EQ(c.released, 0);
    // The moves were really played and taken back.
    EXPECT_EQ(lw::curindex, 0);
    EXPECT_EQ(lw::board[sq("e4")], lw::code("WP"));
    EXPECT_EQ(lw::board[sq("e7")], lw::code("BP"));
    EXPECT_EQ(lw::nodes[1].line, -1);
}

TEST_F(Allocations, NoneInSpecialMovesAndLineSwitches) {
    lw::test::setposition("WK15 WR18 WP77 BK81 BP74 WP55", false);
    for (int i = 0; i < 3; ++i) lw::test::pass();
    lw::test::scriptdrag(s.tp, sq("d7"), sq("d5"));
    lw::test::scriptdrag(s.tp, sq("e5"), sq("d6"));        // en passant
    lw::test::scriptdrag(s.tp, sq("a8"), sq("b8"));
    lw::test::scriptdrag(s.tp, sq("e1"), sq("g1"));        // castling
    lw::test::scriptdrag(s.tp, sq("b8"), sq("a8"));
    lw::test::scriptdrag(s.tp, sq("g7"), sq("g8"), "xq");  // promotion, one wrong key first

    Counter c;
    c.start();
    while (!s.tp.scriptdone()) lw::test::pass();
    for (int i = 0; i < 5; ++i) lw::test::pass();
    lw::nextline();  // a new line at the end
    lw::test::pass();
    lw::previousline();  // back to the start of line 0
    lw::test::pass();
    lw::steptoend();
    lw::test::pass();
    for (int i = 0; i < 6; ++i) {
        lw::stepmove("B");
        lw::test::pass();
    }
    lw::steptoend();
    lw::test::pass();
    for (int i = 0; i < 4; ++i) {
        lw::stepmove("T");
        lw::test::pass();
    }
    c.stop();

    EXPECT_EQ(c.allocated, 0);
    EXPECT_EQ(c.released, 0);
    EXPECT_EQ(lw::curindex, 1);
    EXPECT_EQ(lw::board[sq("d6")], lw::code("WP"));
    EXPECT_EQ(lw::board[sq("e1")], lw::code("WK"));
}

// With the journal kept: every move, take-back and new line is appended and
// synced from fixed buffers.
TEST_F(Allocations, NoneInTheJournal) {
    lw::journalenabled = true;
    lw::journalmark(lw::JournalMark::newstudy);
    lw::test::scriptdrag(s.tp, sq("e2"), sq("e4"));
    lw::test::scriptdrag(s.tp, sq("e7"), sq("e5"));
    lw::test::scriptdrag(s.tp, sq("g1"), sq("f3"));
    const long begun = static_cast<long>(std::filesystem::file_size("linewise.journal"));
    Counter c;
    c.start();
    while (!s.tp.scriptdone()) {
        lw::test::pass();
        lw::journalpass();
    }
    lw::stepmove("T");
    lw::journalpass();
    lw::nextline();
    lw::journalpass();
    lw::stepmove("B");
    lw::journalpass();
    c.stop();
    const long journalbytes = static_cast<long>(std::filesystem::file_size("linewise.journal"));
    lw::journalload();
    lw::journalenabled = false;
    EXPECT_EQ(c.allocated, 0);
    EXPECT_EQ(c.released, 0);
    EXPECT_EQ(lw::highline, 1);
    // Records for three moves, a take-back, a line and a step: 256 bytes each, at least two each.
    EXPECT_GE(journalbytes - begun, 6 * 2 * lw::JOURNALRECORD);
}

// The note editor: opening, keys that type, wrap, scroll, move and rub out, and closing.
TEST_F(Allocations, NoneInTheNoteEditor) {
    std::snprintf(lw::gamename, lw::GAMENAMESIZE, "alloc");
    s.tp.wait(0.01);
    for (char c : std::string("a row of text that wraps")) s.tp.wait(0.002).key(c);
    for (int i = 0; i < 30; ++i) s.tp.wait(0.002).key(4);   // Ctrl-D
    for (int i = 0; i < 30; ++i) s.tp.wait(0.002).key(21);  // Ctrl-U
    s.tp.wait(0.002).extkey(80).wait(0.002).key('x').wait(0.002).key(8).wait(0.002).extkey(72);
    s.tp.wait(0.01).key(17);  // Ctrl-Q
    Counter c;
    c.start();
    lw::noteeditor();
    c.stop();
    EXPECT_EQ(c.allocated, 0);
    EXPECT_EQ(c.released, 0);
    EXPECT_EQ(lw::test::textat(1, 62, 13), "Curr Linenum:");
    std::FILE* f = std::fopen("alloc/TXT00000.DAT", "rb");
    ASSERT_NE(f, nullptr);
    char row[17] = {};
    EXPECT_EQ(std::fread(row, 1, 16, f), 16u);
    std::fclose(f);
    EXPECT_STREQ(row, "a row of text th");
}

// A drill: its questions, right and missed moves, the notebook's replies,
// the end of the line and the schedule written to the note folder.
TEST_F(Allocations, NoneInADrill) {
    std::snprintf(lw::gamename, lw::GAMENAMESIZE, "alloc");
    lw::test::scriptdrag(s.tp, sq("e2"), sq("e4"));
    lw::test::scriptdrag(s.tp, sq("e7"), sq("e5"));
    lw::test::scriptdrag(s.tp, sq("g1"), sq("f3"));
    while (!s.tp.scriptdone()) lw::test::pass();
    for (int i = 0; i < 5; ++i) lw::test::pass();
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.01).key('W').wait(0.01).key('0').key(13).key(13).wait(1);
    lw::test::scriptdrag(s.tp, sq("e2"), sq("e4"));
    s.tp.wait(1);
    lw::test::scriptdrag(s.tp, sq("a2"), sq("a3"));  // a miss
    s.tp.wait(1);
    lw::test::scriptdrag(s.tp, sq("g1"), sq("f3"));
    s.tp.wait(1);
    lw::test::scriptdrag(s.tp, sq("g1"), sq("f3"));  // the miss asked again at the line's end
    s.tp.wait(3).key('Q').wait(0.1).key(27).wait(0.1).move(560, 190).wait(0.1);
    Counter c;
    c.start();
    while (!s.tp.scriptdone()) lw::test::pass();
    for (int i = 0; i < 5; ++i) lw::test::pass();
    c.stop();
    EXPECT_EQ(c.allocated, 0);
    EXPECT_EQ(c.released, 0);
    // The drill ran to the end of the line: its schedule is on the disk.
    std::FILE* f = std::fopen("alloc/DRILL.DAT", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 3 * 16);  // the header and White's two positions
    std::fclose(f);
}

}  // namespace
