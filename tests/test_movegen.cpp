// Move generation: the destination rows of movelist for positions set up
// directly in board, slot order included, and when a generation pass runs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "moves.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "support.h"
#include "tree/tree.h"

namespace {

using lw::test::Session;

constexpr int NOLAST = -1;  // no last move in the tree (the root record is current)
constexpr int ATLINESTART = -2;  // right after a line switch: curindex is ENDINDEX

struct GenCase {
    const char* name;
    const char* placement;  // "" for the initial position
    bool white;
    int lastfrom, lastto;   // the move at curindex, or NOLAST / ATLINESTART in lastfrom
    std::map<int, std::vector<int>> rows;  // every row not named here must be all 0
};

std::ostream& operator<<(std::ostream& os, const GenCase& c) { return os << c.name; }

std::vector<int> rowof(int square) {
    std::vector<int> r;
    for (int slot = 1; slot <= lw::MOVESLOTS; ++slot) r.push_back(lw::movelist[square][slot]);
    return r;
}

std::vector<int> padded(std::vector<int> v) {
    v.resize(lw::MOVESLOTS, 0);
    return v;
}

// Place the position in board (frame cells "KO") and the last move in the tree.
void setup(const GenCase& c) {
    if (c.placement[0] != 0) lw::test::position(c.placement, lw::board);
    lw::whiteturn = c.white ? -1 : 0;
    if (c.lastfrom == ATLINESTART) {
        // The slot past the store holds whatever it holds; here a double step
        // that must not count as the last move.
        lw::nodes[lw::ENDINDEX] = lw::NodeRecord{};
        lw::nodes[lw::ENDINDEX].number = 7;
        lw::nodes[lw::ENDINDEX].fromsquare = c.white ? 74 : 24;
        lw::nodes[lw::ENDINDEX].tosquare = c.white ? 54 : 44;
        lw::curindex = lw::ENDINDEX;
    } else if (c.lastfrom != NOLAST) {
        lw::NodeRecord& n = lw::nodes[5];
        n.number = 6;
        n.line = 0;
        n.fromsquare = c.lastfrom;
        n.tosquare = c.lastto;
        n.material = lw::MT;
        n.special = lw::code("RM");
        n.nextindex = lw::ENDINDEX;
        n.previndex = 4;
        lw::curindex = 5;
    }
}

class Generation : public ::testing::TestWithParam<GenCase> {
protected:
    Session s;
};

TEST_P(Generation, RowsInSlotOrder) {
    const GenCase& c = GetParam();
    setup(c);
    lw::forcegen = -1;
    lw::genmoves();
    for (int square = 11; square <= 88; ++square) {
        SCOPED_TRACE("row " + std::to_string(square));
        const auto it = c.rows.find(square);
        EXPECT_EQ(rowof(square), padded(it == c.rows.end() ? std::vector<int>{} : it->second));
    }
}

const GenCase kCases[] = {
    {"InitialWhite", "", true, NOLAST, 0,
     {{11, {21, 12}}, {12, {31, 33, 24}}, {13, {24, 22}}, {14, {25, 23, 24, 15, 13}}, {15, {14, 24, 25, 26, 16}},
      {16, {27, 25}}, {17, {25, 36, 38}}, {18, {28, 17}}, {21, {31, 41}}, {22, {32, 42}}, {23, {33, 43}},
      {24, {34, 44}}, {25, {35, 45}}, {26, {36, 46}}, {27, {37, 47}}, {28, {38, 48}}}},
    {"InitialBlack", "", false, NOLAST, 0,
     {{81, {71, 82}}, {82, {74, 63, 61}}, {83, {74, 72}}, {84, {75, 73, 74, 85, 83}}, {85, {84, 86, 76, 75, 74}},
      {86, {77, 75}}, {87, {68, 66, 75}}, {88, {78, 87}}, {71, {61, 51}}, {72, {62, 52}}, {73, {63, 53}},
      {74, {64, 54}}, {75, {65, 55}}, {76, {66, 56}}, {77, {67, 57}}, {78, {68, 58}}}},
    // Each ray ends on the first occupied square, listed whatever its colour; +10 comes first.
    {"RookRaysEndOnFirstPiece", "WR11 WP21 WN17 BP38", true, NOLAST, 0,
     {{11, {21, 12, 13, 14, 15, 16, 17}}, {21, {31, 41}}, {17, {25, 36, 38}}}},
    {"RookInTheOpen", "BR45 WK11", false, NOLAST, 0,
     {{45, {55, 65, 75, 85, 35, 25, 15, 46, 47, 48, 44, 43, 42, 41}}}},
    {"BishopFromTheCorner", "WB88 BN55", true, NOLAST, 0, {{88, {77, 66, 55}}}},
    {"BishopCentre", "BB43 WP54 BP32", false, NOLAST, 0,
     {{43, {54, 52, 61, 34, 25, 16, 32}}, {32, {22}}}},
    // Bishop destinations in the bishop's order, then the rook's in the rook's order: 27 in all.
    {"QueenInTheOpen", "WQ44", true, NOLAST, 0,
     {{44, {55, 66, 77, 88, 53, 62, 71, 35, 26, 17, 33, 22, 11, 54, 64, 74, 84, 34, 24, 14, 45, 46, 47, 48, 43, 42,
            41}}}},
    {"BlackQueenBlocked", "BQ44 BP55 WP33 WN54 BK45", false, NOLAST, 0,
     {{44, {55, 53, 62, 71, 35, 26, 17, 33, 54, 34, 24, 14, 45, 43, 42, 41}},
      {55, {44}},
      {45, {44, 54, 55, 56, 46, 36, 35, 34}}}},
    {"QueenOnCorner", "WQ11", true, NOLAST, 0,
     {{11, {22, 33, 44, 55, 66, 77, 88, 21, 31, 41, 51, 61, 71, 81, 12, 13, 14, 15, 16, 17, 18}}}},
    {"KnightsOnCornersAndEdges", "WN11 WN88 WN18 WN81 WN31 WN44", true, NOLAST, 0,
     {{11, {32, 23}},
      {88, {67, 76}},
      {18, {26, 37}},
      {81, {73, 62}},
      {31, {52, 43, 23, 12}},
      {44, {52, 63, 65, 56, 36, 25, 23, 32}}}},
    {"BlackKnightListsPiecesOfEitherColour", "BN63 BP71 WP75 BK44", false, NOLAST, 0,
     {{63, {71, 82, 84, 75, 55, 44, 42, 51}}, {71, {61, 51}}, {44, {43, 53, 54, 55, 45, 35, 34, 33}}}},
    {"KingStepsOnTheEdge", "WK18 BK81", true, NOLAST, 0, {{18, {17, 27, 28}}}},
    // Castling is listed after the steps, queen side first, with the king in check.
    {"WhiteCastlesBothSides", "WK15 WR11 WR18 BR65 BK85", true, NOLAST, 0,
     {{15, {14, 24, 25, 26, 16, 13, 17}},
      {11, {21, 31, 41, 51, 61, 71, 81, 12, 13, 14, 15}},
      {18, {28, 38, 48, 58, 68, 78, 88, 17, 16, 15}}}},
    {"BlackCastlesBothSides", "BK85 BR81 BR88 WB63 WK15", false, NOLAST, 0,
     {{85, {84, 86, 76, 75, 74, 83, 87}},
      {81, {71, 61, 51, 41, 31, 21, 11, 82, 83, 84, 85}},
      {88, {78, 68, 58, 48, 38, 28, 18, 87, 86, 85}}}},
    {"NoCastlingWithQueenOnCorner", "WK15 WQ11 WB18", true, NOLAST, 0,
     {{15, {14, 24, 25, 26, 16}},
      {11, {22, 33, 44, 55, 66, 77, 88, 21, 31, 41, 51, 61, 71, 81, 12, 13, 14, 15}},
      {18, {27, 36, 45, 54, 63, 72, 81}}}},
    {"NoCastlingWithAQueenBesideTheKing", "WK15 WR11 WQ14", true, NOLAST, 0,
     {{15, {14, 24, 25, 26, 16}},
      {11, {21, 31, 41, 51, 61, 71, 81, 12, 13, 14}},
      {14, {25, 36, 47, 58, 23, 32, 41, 24, 34, 44, 54, 64, 74, 84, 15, 13, 12, 11}}}},
    {"NoCastlingThroughPieces", "WK15 WR11 WN12 WR18 WB16", true, NOLAST, 0,
     {{15, {14, 24, 25, 26, 16}},
      {11, {21, 31, 41, 51, 61, 71, 81, 12}},
      {12, {31, 33, 24}},
      {18, {28, 38, 48, 58, 68, 78, 88, 17, 16}},
      {16, {27, 38, 25, 34, 43, 52, 61}}}},
    {"NoCastlingWithRooksOfTheOtherColour", "BK85 WR81 WR88 WK15", false, NOLAST, 0,
     {{85, {84, 86, 76, 75, 74}}}},
    {"NoCastlingAwayFromHome", "WK14 WR11 WR18", true, NOLAST, 0,
     {{14, {13, 23, 24, 25, 15}},
      {11, {21, 31, 41, 51, 61, 71, 81, 12, 13, 14}},
      {18, {28, 38, 48, 58, 68, 78, 88, 17, 16, 15, 14}}}},
    {"BlackQueenSideBlockedOnB8", "BK85 BR81 BN82 BR88", false, NOLAST, 0,
     {{85, {84, 86, 76, 75, 74, 87}},
      {81, {71, 61, 51, 41, 31, 21, 11, 82}},
      {82, {74, 63, 61}},
      {88, {78, 68, 58, 48, 38, 28, 18, 87, 86, 85}}}},
    // Pawns: the double step needs both squares empty, captures list any piece.
    {"WhitePawnSingleStepOnly", "WP27 WN47", true, NOLAST, 0, {{27, {37}}, {47, {55, 66, 68, 28, 26, 35}}}},
    {"WhitePawnBlocked", "WP27 BP37 BN36 WB38", true, NOLAST, 0,
     {{27, {36, 38}}, {38, {47, 56, 65, 74, 83, 27}}}},
    {"WhitePawnsOnTheEdgeFiles", "WP21 WP28 BN32 BN37 WP77 BR88", true, NOLAST, 0,
     {{21, {31, 41, 32}}, {28, {38, 48, 37}}, {77, {87, 88}}}},
    {"BlackPawns", "BP72 WP61 BN63 BP71 BP48 WQ37", false, NOLAST, 0,
     {{72, {62, 52, 63, 61}}, {48, {38, 37}}, {63, {71, 82, 84, 75, 55, 44, 42, 51}}}},
    // En passant: only right after the double step beside the pawn.
    {"WhiteEnPassantLeft", "WP55 BP54", true, 74, 54, {{55, {65, 64}}}},
    {"WhiteEnPassantRight", "WP55 BP56 BP54", true, 76, 56, {{55, {65, 66}}}},
    {"WhiteNoEnPassantAfterSingleStep", "WP55 BP54", true, 64, 54, {{55, {65}}}},
    {"WhiteNoEnPassantAfterOtherMove", "WP55 BP54 BN73", true, 82, 73, {{55, {65}}}},
    {"WhiteNoEnPassantOffRankFive", "WP45 BP44", true, 74, 44, {{45, {55}}}},
    {"WhiteNoEnPassantAfterLineSwitch", "WP55 BP54", true, ATLINESTART, 0, {{55, {65}}}},
    {"WhiteEnPassantBesideACapture", "WP55 BP54 BN66", true, 74, 54, {{55, {65, 66, 64}}}},
    {"BlackEnPassantLeft", "BP45 WP44", false, 24, 44, {{45, {35, 34}}}},
    {"BlackEnPassantRight", "BP45 WP46", false, 26, 46, {{45, {35, 36}}}},
    {"BlackNoEnPassantAfterSingleStep", "BP45 WP44", false, 34, 44, {{45, {35}}}},
    {"BlackNoEnPassantOnceThePawnHasStood", "BP45 WP44 WB46", false, 24, 46, {{45, {35}}}},
    {"BlackNoEnPassantAfterLineSwitch", "BP45 WP44", false, ATLINESTART, 0, {{45, {35}}}},
    {"NoEnPassantAtTheStartOfAStudy", "WP55 BP54", true, NOLAST, 0, {{55, {65}}}},
};

INSTANTIATE_TEST_SUITE_P(Positions, Generation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GenCase>& info) { return std::string(info.param.name); });

// ---- when a pass generates

class Pass : public ::testing::Test {
protected:
    Session s;
    void SetUp() override { s.tp.grace = 100; }
};

TEST_F(Pass, ForcedPassGeneratesOnceAndRings) {
    ASSERT_NE(lw::forcegen, 0);  // study initialisation asks for the first pass
    const int bells = s.tp.bells();
    lw::genmoves();
    EXPECT_EQ(s.tp.bells(), bells + 1);
    EXPECT_EQ(lw::forcegen, 0);
    EXPECT_EQ(lw::genside, lw::whiteturn);
    EXPECT_EQ(rowof(21), padded({31, 41}));
    EXPECT_EQ(lw::mousecounter(), 0);  // the pointer is shown

    // Nothing changed: the next passes return at once, without a bell, and
    // keep the lists even when the board has changed under them.
    lw::board[31] = lw::code("BN");
    lw::genmoves();
    lw::genmoves();
    EXPECT_EQ(s.tp.bells(), bells + 1);
    EXPECT_EQ(rowof(21), padded({31, 41}));

    // A forced pass generates for the same side again.
    lw::forcegen = -1;
    lw::genmoves();
    EXPECT_EQ(s.tp.bells(), bells + 2);
    EXPECT_EQ(rowof(21), padded({}));
    EXPECT_EQ(rowof(22), padded({32, 42, 31}));
}

TEST_F(Pass, SideChangeGeneratesAndPutsThePointerBack) {
    lw::genmoves();
    // Put the pointer somewhere and let the driver see it.
    s.tp.move(100, 60);
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    lw::mousedriver(ax, bx, cx, dx);
    ASSERT_EQ(cx, 100);
    const int bells = s.tp.bells();

    lw::whiteturn = 0;
    lw::genmoves();
    EXPECT_EQ(s.tp.bells(), bells + 1);
    EXPECT_EQ(lw::genside, 0);
    EXPECT_EQ(rowof(71), padded({61, 51}));
    EXPECT_EQ(rowof(21), padded({}));
    EXPECT_EQ(lw::mousecounter(), 0);
    ax = 3;
    lw::mousedriver(ax, bx, cx, dx);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(dx, 60);

    // Back to White: a bell for every generation.
    lw::whiteturn = -1;
    lw::genmoves();
    lw::genmoves();
    EXPECT_EQ(s.tp.bells(), bells + 2);
    EXPECT_EQ(rowof(21), padded({31, 41}));
    EXPECT_EQ(rowof(71), padded({}));
}

// A stale list from the other side is cleared, not merged.
TEST_F(Pass, EveryGenerationClearsTheWholeTable) {
    lw::genmoves();
    for (int square = 11; square <= 89; ++square)
        for (int slot = 1; slot <= lw::MOVESLOTS; ++slot) lw::movelist[square][slot] = 99;
    lw::test::position("BK85 WK15", lw::board);
    lw::whiteturn = 0;
    lw::genmoves();
    for (int square = 11; square <= 88; ++square) {
        SCOPED_TRACE(square);
        EXPECT_EQ(rowof(square), padded(square == 85 ? std::vector<int>{84, 86, 76, 75, 74} : std::vector<int>{}));
    }
}

}  // namespace
