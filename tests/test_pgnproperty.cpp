// The round trip as a property: random studies made with the notebook's own
// move rules (so with moves chess does not allow), with notes, exported,
// imported, compared, and exported again, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "drive.h"
#include "files/notes.h"
#include "pgnsupport.h"
#include "platform/files.h"
#include "rules/chess.h"
#include "support.h"
#include "tree/lines.h"

using namespace lw;
using namespace lw::test;

namespace {

// The chess position the board shows, when every move that led there is one
// chess allows.
bool chesshere(Chess& c) {
    int path[NODESLOTS], n = 0;
    int i = curindex == ENDINDEX ? branchslot(linenum) : int(curindex);
    if (i == 0 && nodes[0].number == 0) i = NOPREV;  // the root record holds no move
    for (; i >= 0 && i < ENDINDEX && n < NODESLOTS; i = nodes[i].previndex) path[n++] = i;
    chessstart(c);
    for (int k = n - 1; k >= 0; --k) {
        const NodeRecord& r = nodes[path[k]];
        const char promo = r.special.first() == 'P' && r.special.second() != 'P' ? r.special.second() : 0;
        const Move m{static_cast<int16_t>(r.fromsquare), static_cast<int16_t>(r.tosquare), promo};
        if (!islegal(c, m)) return false;
        playmove(c, m);
    }
    return true;
}

// A move the notebook lets the user drop here; mostly one chess allows as
// well while the line has kept to chess.
bool pickmove(std::mt19937& rng, int& from, int& to) {
    genmoves();
    Chess c;
    const bool chess = chesshere(c) && std::uniform_int_distribution<int>(0, 9)(rng) < 8;
    int moves[400][2], n = 0;
    const char side = whiteturn != 0 ? 'W' : 'B';
    for (int s = 11; s <= 88; ++s) {
        if (board[s].first() != side) continue;
        for (int slot = 1; slot <= MOVESLOTS && movelist[s][slot] != 0 && n < 400; ++slot) {
            const int t = movelist[s][slot];
            if (board[t].first() == side) continue;
            if (chess && !islegal(c, Move{static_cast<int16_t>(s), static_cast<int16_t>(t), 'Q'}) &&
                !islegal(c, Move{static_cast<int16_t>(s), static_cast<int16_t>(t), 0}))
                continue;
            moves[n][0] = s;
            moves[n][1] = t;
            ++n;
        }
    }
    if (n == 0) return false;
    const int k = std::uniform_int_distribution<int>(0, n - 1)(rng);
    from = moves[k][0];
    to = moves[k][1];
    return true;
}

// A note as the editor leaves it: rows typed in part (the rest asterisks),
// rows typed past a gap, blanks, and characters PGN comments must take care of.
void writenote(std::mt19937& rng, int line, int number) {
    static const char chars[] = "abcdefghij klmnop qrstuvwxyz ABC 0123 .,;:!?-+=#*}{%()[]\"'\\ ";
    const int file = opennote("prop", line, number);
    ASSERT_NE(file, 0);
    const int rows = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int r = 1; r <= rows; ++r) {
        if (std::uniform_int_distribution<int>(0, 5)(rng) == 0) continue;  // never typed
        char row[16];
        std::memset(row, '*', sizeof row);
        const int typed = std::uniform_int_distribution<int>(0, 16)(rng);
        for (int k = 0; k < typed; ++k) row[k] = chars[std::uniform_int_distribution<int>(0, sizeof chars - 2)(rng)];
        writenoterow(file, r, row);
    }
    closefile(file);
}

void drain() {
    while (!inkey().none()) {
    }
}

// One random study: made as a user makes it, saved, given notes.
void makestudy(TestPlatform& tp, std::mt19937& rng, int steps) {
    for (int step = 0; step < steps; ++step) {
        const int action = std::uniform_int_distribution<int>(0, 99)(rng);
        int from = 0, to = 0;
        if (action < 70 && pickmove(rng, from, to)) {
            tp.key("qrnbQRNB"[std::uniform_int_distribution<int>(0, 7)(rng)]);  // for a promotion
            test::play(tp, from, to);
            drain();
        } else if (action < 85) {
            test::command(tp, "BBFTL"[action % 5]);
        } else if (action < 94) {
            test::arrow(tp, action < 91 ? 72 : 80);
        } else {
            const int target = std::uniform_int_distribution<int>(0, highline + 1)(rng);
            tp.move(560, 190).wait(0.01).key('N').type(std::to_string(target).c_str()).key(13).wait(0.01);
            test::runloop(tp);
        }
    }
    tp.move(560, 190).wait(0.01).key('S').type("prop").key(13).wait(0.01);
    test::runloop(tp);
}

// What the random studies came to hold, over all seeds.
struct Seen {
    int notebookmoves = 0, variations = 0, marks = 0, notes = 0;
};
Seen seen;

int occurrences(const std::string& text, const char* what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void roundtrip(unsigned seed, int steps) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s;
    std::mt19937 rng(seed);
    makestudy(s.tp, rng, steps);
    seterrorhandler(quiet);
    ASSERT_TRUE(loadstudy("prop"));
    // Notes on some of the study's positions, and one on a position it no longer has.
    for (int line = 0; line <= highline; ++line) {
        if (line > 0 && linebranch[line].inuse != -1) continue;
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) writenote(rng, line, 0);
        for (int i = searchnode(-1, line); i < ENDINDEX; i = nodes[i].nextindex)
            if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) writenote(rng, line, nodes[i].number);
    }
    writenote(rng, 0, 999);
    const Notes notes = readnotes("prop");
    EXPECT_EQ(notes.count({0, 999}), 0u);
    const std::string study = describestudy(notes);
    const std::string pgn = exportpgn("prop", notes);
    expectexportformat(pgn);
    seen.notebookmoves += occurrences(pgn, "{[%moves ");
    seen.variations += occurrences(pgn, "( {[%line ");
    seen.marks += occurrences(pgn, "{[%end]}");
    seen.notes += static_cast<int>(notes.size());
    expectpgnextractreads(pgn);

    Notes imported;
    std::string error;
    ASSERT_TRUE(importpgn(pgn, imported, error)) << error << "\n" << pgn;
    std::string failed;
    ASSERT_TRUE(writestudyfiles("back.GAM", "back.HBD", failed)) << failed;
    ASSERT_TRUE(writenotes("back", imported, failed)) << failed;
    ASSERT_TRUE(loadstudy("back"));
    const Notes back = readnotes("back");
    EXPECT_EQ(describestudy(back), study) << pgn;
    EXPECT_EQ(exportpgn("prop", back), pgn);
    // Read twice over, the export is the same study.
    Notes twice;
    ASSERT_TRUE(importpgn(pgn + "\n" + pgn, twice, error)) << error << "\n" << pgn;
    EXPECT_EQ(exportpgn("prop", twice), pgn);
}

}  // namespace

TEST(PgnProperty, RandomStudiesGoToPgnAndBackUnchanged) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        roundtrip(seed, 20 + static_cast<int>(seed) * 6);
        if (::testing::Test::HasFailure()) return;
    }
    // The studies held what the round trip is about.
    EXPECT_GT(seen.notebookmoves, 10);
    EXPECT_GT(seen.variations, 10);
    EXPECT_GT(seen.marks, 10);
    EXPECT_GT(seen.notes, 50);
    std::printf("over all seeds: %d comments of moves chess does not allow, %d variations, %d ends of marked lines, "
                "%d notes\n",
                seen.notebookmoves, seen.variations, seen.marks, seen.notes);
}
