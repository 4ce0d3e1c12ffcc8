// The rules of chess on top of the notebook's movement rules: move counts of
// well-known positions to a few plies, and the moves chess forbids that the
// notebook allows.
#include <gtest/gtest.h>

#include "chessfen.h"
#include "rules/board.h"
#include "rules/chess.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::fen;
using lw::test::mv;

namespace {

// Counts the move sequences of exactly depth plies from c by walking the whole tree of legal
// moves. From the starting position depth 1 gives 20, depth 2 gives 400 and depth 3 gives 8902.
// Call it with a depth of at least 1: the recursion ends at depth 1 or where no legal move is
// left, so a start at 0 would run past its stop.
long perft(const Chess& c, int depth) {
    Move moves[MAXMOVES];
    const int n = legalmoves(c, moves);
    // The last ply is counted, not played, which saves the largest layer of the tree. It relies on
    // legalmoves returning only moves that are already legal.
    if (depth == 1) return n;
    long total = 0;
    for (int i = 0; i < n; ++i) {
        // Each move is played on its own copy, so nothing has to be undone and castling rights and
        // en passant start afresh from c for the next move.
        Chess next = c;
        playmove(next, moves[i]);
        total += perft(next, depth - 1);
    }
    // A mated or stalemated position above the last ply has no moves to loop over and adds 0, as
    // the known counts expect.
    return total;
}

}  // namespace

// Counts every chess program agrees on: they test check evasion, pins,
// castling rights and through-check, en passant and promotion together.
TEST(Chess, MoveCountsOfKnownPositions) {
    struct Case {
        const char* fen;
        int depth;
        long nodes;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 3, 8902},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", 3, 62379},
    };
    for (const Case& k : cases) EXPECT_EQ(perft(fen(k.fen), k.depth), k.nodes) << k.fen;
}

TEST(Chess, MovesTheNotebookAllowsAndChessDoesNot) {
    struct Case {
        const char* fen;
        Move move;
        bool chess;
        const char* why;
    };
    // Neighbouring rows mostly differ in one detail, so a failure points at one rule. A rook on f2
    // covers f1, which the king crosses, and forbids e1 to g1; on d2 it covers only d1, which
    // king-side castling never touches. In the row with the king on a5, en passant takes both
    // pawns off the fifth rank and opens it to the rook on h5.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4r3/4K3 w - -", mv("e1", "d1"), true, "out of check"},
        {"4k3/8/8/8/8/8/8/r3K3 w - -", mv("e1", "e2"), true, "off the rank"},
        {"4k3/8/8/8/8/8/8/r3K3 w - -", mv("e1", "d1"), false, "along the checking rank"},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", mv("e2", "d3"), false, "a pinned bishop"},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", mv("e2", "e5"), true, "a pinned rook along the pin"},
        {"4k3/8/8/8/8/8/8/R3K2R w - -", mv("e1", "g1"), false, "castling after the pieces moved"},
        {"4k3/8/8/8/8/8/8/R3K2R w K -", mv("e1", "g1"), true, "king-side castling"},
        {"4k3/8/8/8/8/8/8/R3K2R w Q -", mv("e1", "c1"), true, "queen-side castling"},
        {"4k3/8/8/8/8/8/8/R3K2R w Q -", mv("e1", "g1"), false, "only the queen side allowed"},
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ -", mv("e1", "g1"), false, "castling out of check"},
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ -", mv("e1", "g1"), false, "castling through check"},
        {"4k3/8/8/8/8/8/3r4/R3K2R w KQ -", mv("e1", "g1"), true, "the queen side's square attacked"},
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ -", mv("e1", "c1"), true, "b1 attacked does not matter"},
        {"4k3/8/8/8/8/8/6r1/R3K2R w KQ -", mv("e1", "g1"), false, "castling into check"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", mv("e5", "d6"), true, "en passant right after the double step"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", mv("e5", "d6"), false, "en passant later"},
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", mv("e5", "d6"), false, "en passant that uncovers the king"},
        {"4k3/8/8/8/8/8/8/4K2q w - -", mv("e1", "f1"), false, "the king stays in check"},
        {"8/8/8/8/8/8/3k4/4K3 w - -", mv("e1", "d2"), false, "a king is never taken"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", mv("e7", "d8", 'N'), true, "promotion with capture"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", mv("e7", "e8", 'Q'), false, "a pawn does not take straight ahead"},
    };
    for (const Case& k : cases) {
        const Chess c = fen(k.fen);
        EXPECT_EQ(islegal(c, k.move), k.chess) << k.why;
    }
}

TEST(Chess, CheckMateAndStalemate) {
    struct Case {
        const char* fen;
        bool check, canmove;
    };
    // The two answers together tell the endings apart: check without a move is mate, no check
    // without a move is stalemate. In the third row the king is in check but can take the
    // unprotected rook on e2.
    const Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", true, false},  // mate
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", false, false},                                 // stalemate
        {"4k3/8/8/8/8/8/4r3/4K3 w - -", true, true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, true},
    };
    for (const Case& k : cases) {
        const Chess c = fen(k.fen);
        EXPECT_EQ(incheck(c), k.check) << k.fen;
        EXPECT_EQ(haslegalmove(c), k.canmove) << k.fen;
    }
}

// The chess rules borrow the notebook's tables for a moment and give them back.
TEST(Chess, TheNotebooksTablesAreLeftAlone) {
    // Fill the shared tables with values the position below would not leave behind. Cell 44 is d4,
    // empty in that position, so a board that was not given back would no longer hold a white
    // queen there.
    for (int cell = 0; cell < 100; ++cell) board[cell] = onboard(cell) ? code("WQ") : KO;
    for (auto& row : movelist)
        for (int16_t& slot : row) slot = 7;
    curindex = 5;
    const Code before = board[44];
    Move moves[MAXMOVES];
    legalmoves(fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"), moves);
    EXPECT_EQ(board[44], before);
    // ASSERT ends the test at the first changed slot instead of reporting every one.
    for (auto& row : movelist)
        for (int16_t slot : row) ASSERT_EQ(slot, 7);
    EXPECT_EQ(curindex, 5);
}

TEST(Chess, TheNotebooksOwnRule) {
    struct Case {
        const char* fen;
        // The last move played, as cells of ten times the rank plus the file: 74 to 54 is d7 to
        // d5, a double step, and 64 to 54 is d6 to d5. Rows with 0, 0 do not depend on it.
        int lastfrom, lastto;
        Move move;
        bool allowed;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2q w - -", 0, 0, mv("e1", "f1"), true, "a king may stay in check"},
        {"4k3/8/8/8/8/8/8/R3K2R w - -", 0, 0, mv("e1", "g1"), true, "castling after moving"},
        {"8/8/8/8/8/8/3k4/4K3 w - -", 0, 0, mv("e1", "d2"), true, "a king may be taken"},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", 0, 0, mv("a1", "e1"), false, "never onto one's own piece"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", 74, 54, mv("e5", "d6"), true, "en passant after the double step"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", 64, 54, mv("e5", "d6"), false, "not after a single step"},
        {"4k3/8/8/8/8/8/8/4K3 b - -", 0, 0, mv("e1", "e2"), false, "a piece of the side not to move"},
    };
    for (const Case& k : cases) {
        const Chess c = fen(k.fen);
        // Only the pieces and the side to move are passed on, not the castling or en passant
        // fields of the FEN, so en passant has to be judged from the last move's cells.
        EXPECT_EQ(notebookallows(c.pos, c.white, k.lastfrom, k.lastto, k.move.from, k.move.to), k.allowed) << k.why;
    }
}
