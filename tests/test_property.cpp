// Random sessions of drops, steps, take-backs, line switches, saves and loads,
// with the move tree's invariants checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "drive.h"
#include "files/gamefiles.h"
#include "platform/display.h"
#include "shell/program.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/tree.h"
#include "treecheck.h"

using namespace lw;

namespace {

// The tree's invariants, and the whole screen against a full redraw of the position.
void checktree(const std::string& step) {
    // The tree is checked before the screen, since a broken tree would make the redraw below
    // meaningless.
    test::checktree(step);
    // A fatal failure inside the helper only leaves the helper, so it has to be asked for here.
    if (::testing::Test::HasFatalFailure()) return;
    SCOPED_TRACE(step);
    // The screen as the steps left it is captured first, because cls and the redraw replace it.
    const std::string shown = test::screenbits();
    static Code copy[100];
    std::memcpy(copy, board, sizeof copy);
    cls();
    fullredraw(copy);
    ASSERT_TRUE(test::screenbits() == shown) << "the screen does not show the position";
}

struct Move {
    int from, to;
};

// Castling, en passant and promotion: the moves whose replay moves more than
// the one piece. Random play meets them too seldom to test their replay.
bool specialmove(int from, int to) {
    const Code p = board[from];
    // Tens are the rank and units the file, so a king on 15 castles by going to 17 or 13.
    if (p.second() == 'K') return (from == 15 || from == 85) && (to == from + 2 || to == from - 2);
    if (p.second() != 'P') return false;
    // Has to be asked before the move is played: a pawn going from 55 to 66 counts as en passant
    // only while 66 is still empty.
    return to / 10 == 8 || to / 10 == 1 || (to % 10 != from % 10 && board[to] == MT);
}

// A random allowed move of the side to move, or an illegal one; an allowed
// castling, en passant or promotion is taken every other time it is there.
bool pickmove(std::mt19937& rng, bool legal, Move& m) {
    genmoves();
    // Legal moves stay well below 400, but illegal pairs do not: the initial position has nearly a
    // thousand, so those kept come from the pieces on the lowest squares. A special is also
    // counted in n, so specials cannot overflow either.
    Move moves[400], specials[400];
    int n = 0, nspecial = 0;
    const char side = whiteturn != 0 ? 'W' : 'B';
    for (int s = 11; s <= 88; ++s) {
        if (board[s].first() != side) continue;
        for (int t = 11; t <= 88 && n < 400; ++t) {
            if (!onboard(t) || t == s) continue;
            bool listed = false;
            for (int slot = 1; slot <= MOVESLOTS && movelist[s][slot] != 0; ++slot) listed |= movelist[s][slot] == t;
            // A listed square holding a piece of the mover's own side is not allowed, so it counts
            // among the illegal moves.
            const bool allowed = listed && board[t].first() != side;
            if (allowed == legal) moves[n++] = Move{s, t};
            if (allowed && legal && specialmove(s, t)) specials[nspecial++] = Move{s, t};
        }
    }
    if (nspecial > 0 && rng() % 2 == 0) {
        m = specials[std::uniform_int_distribution<int>(0, nspecial - 1)(rng)];
        return true;
    }
    // With no legal move, as in mate or stalemate, session goes on to try an illegal one instead.
    if (n == 0) return false;
    m = moves[std::uniform_int_distribution<int>(0, n - 1)(rng)];
    return true;
}

void drainkeys() {
    while (!inkey().none()) {
    }
}

// The whole array as raw bytes, unused entries included, so any stray write shows in a comparison.
std::string nodebytes() { return std::string(reinterpret_cast<const char*>(nodes), sizeof nodes); }

// Of 100 draws, 45 are for legal drops, 5 illegal drops, 35 command keys, 8 arrows, 4 line numbers
// and 3 a save and load.
void session(unsigned seed, int steps) {
    test::Session s;
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 99)(rng);
        std::string what;
        Move m{};
        if (action < 45 && pickmove(rng, true, m)) {
            what = "drop " + std::to_string(m.from) + "-" + std::to_string(m.to);
            const char promote[] = "qrnbQRNB";
            // The answer to a promotion is queued before every drop; drainkeys removes it when the
            // move did not ask for one.
            s.tp.key(promote[std::uniform_int_distribution<int>(0, 7)(rng)]);
            test::play(s.tp, m.from, m.to);
            drainkeys();
        } else if (action < 50 && pickmove(rng, false, m)) {
            what = "illegal " + std::to_string(m.from) + "-" + std::to_string(m.to);
            const std::string tree = nodebytes(), screen = test::screenbits();
            test::play(s.tp, m.from, m.to);
            EXPECT_TRUE(nodebytes() == tree) << what;
            EXPECT_TRUE(test::screenbits() == screen) << what;
        } else if (action < 85) {
            const char keys[] = "BFTLBFTB";
            // Actions 50 to 84 go round the eight letters, giving B 13 draws, F and T 9 each and L
            // 4.
            const char k = keys[(action - 50) % 8];
            what = std::string("key ") + k;
            test::command(s.tp, k);
        } else if (action < 93) {
            const int scan = action < 89 ? 72 : 80;
            what = scan == 72 ? "up" : "down";
            test::arrow(s.tp, scan);
        } else if (action < 97) {
            // The range ends one past the last line, so a line that does not exist is asked for
            // too.
            const int target = std::uniform_int_distribution<int>(0, highline + 1)(rng);
            what = "N " + std::to_string(target);
            s.tp.move(560, 190).wait(0.01).key('N').type(std::to_string(target).c_str()).key(13).wait(0.01);
            test::runloop(s.tp);
        } else {
            what = "save and load";
            const std::string tree = nodebytes();
            const int16_t high = highline;
            static BranchRecord branches[LINES];
            static Code starts[LINES][91];
            std::memcpy(branches, linebranch, sizeof branches);
            std::memcpy(starts, linestart, sizeof starts);
            s.tp.move(560, 190).wait(0.01).key('S').type("prop").key(13).wait(0.01);
            test::runloop(s.tp);
            s.tp.move(560, 190).wait(0.01).key('G').type("prop").key(13).wait(0.01);
            test::runloop(s.tp);
            EXPECT_TRUE(nodebytes() == tree);
            // Loading may raise highline but not lower it; lines above the old value are not
            // compared.
            EXPECT_GE(highline, high);
            for (int line = 0; line <= high; ++line) {
                // A removed line may only come back when its start is a position of the study.
                if (branches[line].inuse != -1) continue;
                EXPECT_EQ(linebranch[line].inuse, -1) << line;
                if (line > 0 && searchnode(-1, line) < ENDINDEX) {
                    EXPECT_EQ(linebranch[line].branchnode, branches[line].branchnode) << line;
                    EXPECT_EQ(linebranch[line].parentline, branches[line].parentline) << line;
                }
                for (int cell = 11; cell <= 88; ++cell) EXPECT_EQ(linestart[line][cell], starts[line][cell]) << line;
            }
        }
        checktree("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
        // Later steps would run on a broken state, so the first failure ends the session.
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }

}

}  // namespace

TEST(TreeProperty, RandomSessionsKeepTheTreeSound) {
    // The failure flags belong to the whole test, so after a failing seed each later one stops
    // after its first step.
    for (unsigned seed = 1; seed <= 20; ++seed) session(seed, 150);
}
