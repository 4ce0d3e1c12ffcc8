// Castling, en passant and promotion as the user plays them: dragged on the
// board, completed on the board, in screenboard and on the screen, and their
// kind recorded in the node. Drops the rules do not allow change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash.h"
#include "moves.h"
#include "rules/board.h"
#include "support.h"
#include "tree/tree.h"

namespace {

using lw::code;
using lw::Code;
using lw::test::play;

// Fixture for the tests that play a move on a board set up in advance. A test sets the position
// and side to move, plays through the session's scripted input, then calls expectrecorded, which
// reads the node at curindex and so must come straight after the move under test. The
// parameterised fixtures below derive from it, so each case gets a new session.
class Special : public ::testing::Test {
protected:
    lw::test::Session s;
    void SetUp() override { s.tp.grace = 100; }

    // The recorded node, the work record and the screen after a completed move.
    static void expectrecorded(Code special, Code material) {
        // The kind is checked in the stored node and in the work record curnode, the material in
        // the stored node. The last comparison uses the drawn squares, so a square left stale on
        // the screen fails even when board and screenboard agree.
        EXPECT_EQ(lw::nodes[lw::curindex].special, special);
        EXPECT_EQ(lw::curnode.special, special);
        EXPECT_EQ(lw::nodes[lw::curindex].material, material);
        EXPECT_EQ(lw::test::cells(lw::screenboard), lw::test::cells(lw::board));
        EXPECT_TRUE(lw::test::boardbits() == lw::test::redrawnboard()) << "the screen does not show the board";
    }
};

// Built with an explicit length of 2 because a cell is two characters; as a string it compares
// directly with literals such as "WK".
std::string codeat(int square) { return std::string(lw::board[square].c, 2); }
// Takes the first two characters without a length check, so the case tables must give two-letter
// codes.
Code codeof(const char* text) { return Code{{text[0], text[1]}}; }

// The baseline for the picture comparison in expectrecorded: it must already hold before a move is
// played.
TEST_F(Special, StudyStartsWithTheScreenShowingTheBoard) {
    EXPECT_TRUE(lw::test::boardbits() == lw::test::redrawnboard());
}

// ---- castling

struct CastlingCase {
    const char* name;
    bool white;
    // The rook goes from corner to castled: for White's queen side the king goes 15 to 13 and the
    // rook 11 to 14.
    int kingfrom, kingto, corner, castled;
    const char* kind;
};

// GoogleTest finds this by the argument's type and prints the name for a failed case instead of
// the struct's raw bytes. It has to stay in the struct's namespace.
void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one Special already has.
class Castling : public Special, public ::testing::WithParamInterface<CastlingCase> {};

// Both kings and all four rooks are at home with the squares between them empty, so one position
// serves the four cases. Just the king is dragged; the rook's move has to come from the program.
TEST_P(Castling, MovesTheRookToo) {
    const CastlingCase& c = GetParam();
    lw::test::setposition("WK15 WR11 WR18 WP22 BK85 BR81 BR88 BP77", c.white);
    const Code king = code(c.white ? "WK" : "BK"), rook = code(c.white ? "WR" : "BR");
    play(s.tp, c.kingfrom, c.kingto);

    EXPECT_EQ(lw::board[c.kingto], king);
    EXPECT_EQ(lw::board[c.castled], rook);
    EXPECT_EQ(lw::board[c.kingfrom], lw::MT);
    EXPECT_EQ(lw::board[c.corner], lw::MT);
    // whiteturn is -1 with White to move and 0 with Black, so after White's move 0 is expected.
    EXPECT_EQ(lw::whiteturn, c.white ? 0 : -1);
    expectrecorded(codeof(c.kind), lw::MT);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, Castling,
    ::testing::Values(CastlingCase{"WhiteKingSide", true, 15, 17, 18, 16, "CK"},
                      CastlingCase{"WhiteQueenSide", true, 15, 13, 11, 14, "CQ"},
                      CastlingCase{"BlackKingSide", false, 85, 87, 88, 86, "CK"},
                      CastlingCase{"BlackQueenSide", false, 85, 83, 81, 84, "CQ"}),
    [](const ::testing::TestParamInfo<CastlingCase>& info) { return std::string(info.param.name); });

// With 16 and 17 empty and the rook on 18, castling to 17 is open too. The step to 16 must still
// leave the rook on 18 and be recorded as RM.
TEST_F(Special, KingStepBesideItsHomeSquareIsARegularMove) {
    lw::test::setposition("WK15 WR18 BK85", true);
    play(s.tp, 15, 16);
    EXPECT_EQ(codeat(16), "WK");
    EXPECT_EQ(codeat(18), "WR");
    EXPECT_EQ(codeat(17), "MT");
    expectrecorded(code("RM"), lw::MT);
}

// ---- en passant

struct EnPassantCase {
    const char* name;
    const char* position;
    // The side making the double step, so the opposite of the taker's colour.
    bool whitetomove;
    int doublefrom, doubleto;  // the double step of the pawn that is taken
    int from, to;              // the taking pawn's move
    const char *taker, *victim;
};

class EnPassant : public Special, public ::testing::WithParamInterface<EnPassantCase> {};

// The double step is played rather than set up, because en passant depends on the last move in the
// tree, not on the position alone.
TEST_P(EnPassant, TakesThePawnThatPassed) {
    const EnPassantCase& c = GetParam();
    lw::test::setposition(c.position, c.whitetomove);
    play(s.tp, c.doublefrom, c.doubleto);
    // Stops here if the double step was not made, since the capture would then test nothing.
    ASSERT_EQ(codeat(c.doubleto), c.victim);
    play(s.tp, c.from, c.to);
    EXPECT_EQ(codeat(c.to), c.taker);
    EXPECT_EQ(codeat(c.from), "MT");
    // The one capture where the emptied square is not the destination: in WhiteTakes the pawn goes
    // 55 to 64 and the victim disappears from 54.
    EXPECT_EQ(codeat(c.doubleto), "MT");
    expectrecorded(code("EP"), codeof(c.victim));
}

// In BlackTakes White moves first, 23 to 43, and the pawn on 44 then takes by moving to 33, the
// square passed over.
INSTANTIATE_TEST_SUITE_P(
    Sides, EnPassant,
    ::testing::Values(EnPassantCase{"WhiteTakes", "WK15 WP55 BP74 BK85", false, 74, 54, 55, 64, "WP", "BP"},
                      EnPassantCase{"BlackTakes", "WK15 WP23 BP44 BK85", true, 23, 43, 44, 33, "BP", "WP"}),
    [](const ::testing::TestParamInfo<EnPassantCase>& info) { return std::string(info.param.name); });

// At the start of a line the move before is the line's branch node: a pawn
// that has just made its double step there can be taken en passant.
TEST(SpecialMoves, EnPassantAsTheFirstMoveOfALine) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> moves;
        bool switchback;  // Down to line 0 and Up to the new line again first
        int from, to, victim;
        // Code of the captured pawn. The taker's colour is derived from it, and it is also the
        // expected material.
        const char* pawn;
    };
    const Case cases[] = {
        {"white, 1.e4 a6 2.e5 d5", {{25, 45}, {71, 61}, {45, 55}, {74, 54}}, false, 55, 64, 54, "BP"},
        {"black, 1.a3 e5 2.a4 e4 3.d4", {{21, 31}, {75, 55}, {31, 41}, {55, 45}, {24, 44}}, false, 45, 34, 44, "WP"},
        {"white, the line left and entered again", {{25, 45}, {71, 61}, {45, 55}, {74, 54}}, true, 55, 64, 54, "BP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case, so the tree starts empty and the line opened below is
        // number 1.
        lw::test::Session fresh;
        fresh.tp.grace = 100;
        for (const auto& m : c.moves) play(fresh.tp, m.first, m.second);
        // Must be read before the line switch, which sets curindex to ENDINDEX. The first node of
        // the new line has to point back to it.
        const int branch = lw::curindex;
        auto arrow = [&](int scan) {
            fresh.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).extkey(scan).wait(0.01);
            lw::test::runloop(fresh.tp);
        };
        arrow(72);  // Up: a new line here
        if (c.switchback) {
            arrow(80);
            arrow(72);
        }
        ASSERT_EQ(lw::linenum, 1);
        ASSERT_EQ(lw::curindex, lw::ENDINDEX);
        // Kept for the end, where taking the capture back must restore this exact picture.
        const std::string atstart = lw::test::boardbits();
        play(fresh.tp, c.from, c.to);
        // The taker is of the other colour than the victim: "BP" taken means "WP" on the
        // destination.
        EXPECT_EQ(codeat(c.to), std::string(c.pawn[0] == 'B' ? "WP" : "BP"));
        EXPECT_EQ(codeat(c.victim), "MT");
        EXPECT_EQ(lw::nodes[lw::curindex].line, 1);
        EXPECT_EQ(lw::nodes[lw::curindex].previndex, branch);
        EXPECT_EQ(lw::nodes[lw::curindex].special, code("EP"));
        EXPECT_EQ(lw::nodes[lw::curindex].material, codeof(c.pawn));
        EXPECT_EQ(lw::test::cells(lw::screenboard), lw::test::cells(lw::board));
        EXPECT_TRUE(lw::test::boardbits() == lw::test::redrawnboard()) << "the screen does not show the board";
        // Taken back, the captured pawn is there again.
        fresh.tp.move(lw::test::PANELX, lw::test::PANELY).wait(0.01).key('T').wait(0.01);
        lw::test::runloop(fresh.tp);
        EXPECT_EQ(codeat(c.victim), c.pawn);
        EXPECT_TRUE(lw::test::boardbits() == atstart);
    }
}

// The same pawn move, 55 to 64, as the en passant case, but here the knight stands on 64 itself.
// It must be recorded as RM with BN as material.
TEST_F(Special, CaptureOfAPieceThatJustArrivedIsRegular) {
    lw::test::setposition("WK15 WP55 BN72 BK85", false);
    play(s.tp, 72, 64);
    play(s.tp, 55, 64);
    EXPECT_EQ(codeat(64), "WP");
    EXPECT_EQ(codeat(55), "MT");
    expectrecorded(code("RM"), code("BN"));
}

// ---- promotion

TEST_F(Special, PromotionMenuWaitsForAChoiceLetter) {
    lw::test::setposition("WK15 WP77 BK81", true);
    // Overwrites the prompt after each look at it, so the next check passes only if the program
    // wrote the prompt again after the refused key.
    auto scribble = [] {
        lw::locate(24, 62);
        lw::writetext("##################");
    };
    auto prompted = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(lw::test::textat(24, 62, 15), "Make A Choice: ");
        EXPECT_EQ(lw::cursorrow(), 24);
        // The cursor stands right behind the prompt: 15 characters from column 62 end at 76.
        EXPECT_EQ(lw::cursorcol(), 77);
        EXPECT_TRUE(lw::cursorshown());
        // The pawn already stands on 87 while the menu waits, still as a pawn.
        EXPECT_EQ(codeat(87), "WP");  // nothing is decided yet
    };
    lw::test::scriptdrag(s.tp, 77, 87);
    s.tp.wait(0.05).then([&] {
        EXPECT_EQ(lw::test::textat(1, 62, 18), "Promotion Pieces: ");
        EXPECT_EQ(lw::test::textat(6, 62, 18), "Rook:   (Enter R) ");
        EXPECT_EQ(lw::test::textat(11, 62, 18), "Knight: (Enter N) ");
        EXPECT_EQ(lw::test::textat(16, 62, 18), "Bishop: (Enter B) ");
        EXPECT_EQ(lw::test::textat(21, 62, 18), "Queen:  (Enter Q) ");
        EXPECT_EQ(lw::test::textat(3, 62, 18), std::string(18, ' '));  // the panel was blanked
        prompted("first prompt");
        scribble();
    });
    s.tp.wait(0.05).key('x').wait(0.05).then([&] {
        prompted("after x");
        scribble();
    });
    // 72 is the Up arrow, which opens a line outside the menu; here it must just bring the prompt
    // back.
    s.tp.wait(0.05).extkey(72).wait(0.05).then([&] {
        prompted("after an arrow key");
        scribble();
    });
    s.tp.wait(0.05).key('7').wait(0.05).then([&] { prompted("after a digit"); });
    s.tp.wait(0.05).key('n');
    lw::test::runloop(s.tp);

    EXPECT_EQ(codeat(87), "WN");
    EXPECT_EQ(codeat(77), "MT");
    // The kind is P followed by the letter chosen. The material is MT because 87 was empty.
    expectrecorded(code("PN"), lw::MT);
    // The menu is gone and the panel is back.
    EXPECT_EQ(lw::test::textat(6, 62, 17), "                 ");
    EXPECT_EQ(lw::test::textat(24, 62, 5), "     ");
    EXPECT_EQ(lw::test::textat(22, 62, 16), "KEYBRD FLOW CTRL");
}

struct PromotionCase {
    const char* name;
    const char* placement;
    bool white;
    int from, to;
    char key;
    const char* piece;
    // P and the chosen piece's letter, the same for both colours; material is what stood on the
    // destination, MT if nothing did.
    const char* kind;
    const char* material;
};

void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.name; }

class Promotion : public Special, public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(Promotion, ReplacesThePawnWithTheChosenPiece) {
    const PromotionCase& c = GetParam();
    lw::test::setposition(c.placement, c.white);
    // play takes the menu keys as a zero-terminated string. The cases use small letters and one
    // capital, so both must be accepted.
    const char keys[2] = {c.key, 0};
    play(s.tp, c.from, c.to, keys);
    EXPECT_EQ(codeat(c.to), c.piece);
    EXPECT_EQ(codeat(c.from), "MT");
    expectrecorded(codeof(c.kind), codeof(c.material));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, Promotion,
    ::testing::Values(PromotionCase{"WhiteRook", "WK15 WP72 BK85", true, 72, 82, 'r', "WR", "PR", "MT"},
                      PromotionCase{"WhiteBishopTakingARook", "WK15 WP72 BR81 BK85", true, 72, 81, 'b', "WB", "PB", "BR"},
                      PromotionCase{"WhiteKnightTakingARook", "WK15 WP77 BR88 BK85", true, 77, 88, 'n', "WN", "PN", "BR"},
                      PromotionCase{"WhiteQueen", "WK15 WP74 BK86", true, 74, 84, 'q', "WQ", "PQ", "MT"},
                      PromotionCase{"BlackQueenCapitalKey", "WK15 BP22 BK85", false, 22, 12, 'Q', "BQ", "PQ", "MT"},
                      PromotionCase{"BlackKnightTakingARook", "WK15 WR11 BP22 BK85", false, 22, 11, 'n', "BN", "PN", "WR"}),
    [](const ::testing::TestParamInfo<PromotionCase>& info) { return std::string(info.param.name); });

// ---- drops the rules do not allow

struct RejectedCase {
    const char* name;
    const char* placement;
    bool white;
    int from, to;
    std::vector<int> markers;  // listed destinations not holding the mover's own pieces
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

class Rejected : public Special, public ::testing::WithParamInterface<RejectedCase> {};

// Nothing is recorded, no rook moves, no menu is shown: position, screen and
// tree are as before, and the allowed destinations are marked for 3 seconds.
TEST_P(Rejected, LeavesEverythingAsItWas) {
    const RejectedCase& c = GetParam();
    lw::test::setposition(c.placement, c.white);
    // Whatever these passes still draw becomes part of the "before" picture and is not taken for a
    // change made by the drop.
    for (int i = 0; i < 3; ++i) lw::test::pass();
    const lw::test::Snapshot before = lw::test::snapshot();
    // The one other picture allowed during the flash. With no markers it equals the picture
    // before.
    const std::string marked = lw::test::withmarkers(before.screen, c.markers);

    // The drop is dealt with at the release; from then on the whole screen
    // is looked at, side panel included, through the flash and after it.
    lw::test::FlashSeen seen;
    // Queued, so the clock is set just before the drag and each case starts its flash at the same
    // point within a second.
    s.tp.then([&] { lw::test::clockintosecond(s.tp, lw::test::FLASHPHASE); });
    lw::test::scriptdrag(s.tp, c.from, c.to);
    lw::test::watchflash(s.tp, marked, before.screen, seen);
    // Plays the queued input and gives the longest pass. seen is filled meanwhile, so it can be
    // read only after this.
    const double held = lw::test::longestpass(s.tp);

    lw::test::expectsame(before, lw::test::snapshot());
    EXPECT_EQ(seen.others, 0) << "the screen showed more, or less, than the markers on the allowed squares";
    // Checked even when no marker is shown: the refused drop holds up the program for as long as
    // the flash lasts.
    EXPECT_GE(held, lw::test::FLASHSHORTEST);
    EXPECT_LE(held, lw::test::FLASHLONGEST);
    // Without markers the two pictures are the same, so the flash cannot be timed from the screen.
    if (marked != before.screen) {
        EXPECT_GE(seen.lasted(), lw::test::FLASHSHORTEST);
        EXPECT_LE(seen.lasted(), lw::test::FLASHLONGEST);
    }
}

// In the first case the king's steps are 14, 24, 25, 26 and 16, but 16 holds its own bishop and
// gets no marker. In the second 17 is marked as well, since king side castling is open. A piece of
// the side not to move has no destinations, hence the empty list.
INSTANTIATE_TEST_SUITE_P(
    Drops, Rejected,
    ::testing::Values(
        RejectedCase{"KingSideThroughABishop", "WK15 WB16 WR18 BK85", true, 15, 17, {14, 24, 25, 26}},
        RejectedCase{"QueenSideWithoutARook", "WK15 WR18 BK85", true, 15, 13, {14, 24, 25, 26, 16, 17}},
        RejectedCase{"BlackQueenSideThroughAKnight", "WK15 BK85 BN82 BR81", false, 85, 83, {84, 86, 76, 75, 74}},
        RejectedCase{"BlackKingSideWithAQueenOnTheCorner", "WK15 BK85 BQ88", false, 85, 87, {84, 86, 76, 75, 74}},
        RejectedCase{"PawnOntoABlockedLastRank", "WK15 WP77 BN87 BR86 BK81", true, 77, 87, {86}},
        RejectedCase{"PawnOntoAnEmptyDiagonal", "WK15 WP77 BK81", true, 77, 88, {87}},
        RejectedCase{"BlackPawnOntoItsOwnPiece", "WK15 BP22 BN11 BK85", false, 22, 11, {12}},
        RejectedCase{"PieceOfTheSideNotToMove", "WK15 WP77 BK81", false, 77, 87, {}}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

}  // namespace
