// Standard algebraic notation written and read back.
#include <gtest/gtest.h>

#include <string>

#include "chessfen.h"
#include "rules/san.h"

using namespace lw;
using lw::test::fen;
using lw::test::mv;

TEST(San, Writing) {
    struct Case {
        const char* fen;
        Move move;
        const char* san;
    };
    // Queens on e4, h4 and h1 all reach e1. The one on e4 is alone on its file, so "Qee1" will do;
    // the one on h1 shares its file but not its rank, so "Q1e1"; the one on h4 shares both and
    // needs "Qh4e1". Castling is given as the king's two-square move, and en passant is written as
    // a plain capture on the landing square.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", mv("e2", "e4"), "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", mv("g1", "f3"), "Nf3"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", mv("e4", "d5"), "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", mv("e5", "d6"), "exd6"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", mv("b1", "d2"), "Nbd2"},              // by file
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", mv("a1", "a3"), "R1a3"},                // by rank
        {"8/k7/8/8/4Q2Q/8/8/2K4Q w - -", mv("h4", "e1"), "Qh4e1"},              // by both
        {"8/k7/8/8/4Q2Q/8/8/2K4Q w - -", mv("e4", "e1"), "Qee1"},
        {"8/k7/8/8/4Q2Q/8/8/2K4Q w - -", mv("h1", "e1"), "Q1e1"},
        {"4k3/8/8/8/8/2N5/8/4K1N1 w - -", mv("g1", "e2"), "Nge2"},
        {"4k3/8/8/8/8/8/4B3/R3K2R w KQ -", mv("e1", "c1"), "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", mv("e8", "g8"), "O-O"},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", mv("e8", "c8"), "O-O-O"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", mv("e7", "d8", 'N'), "exd8=N"},
        {"4k3/8/8/8/8/8/p7/4K3 b - -", mv("a2", "a1", 'Q'), "a1=Q+"},
        {"4k3/8/8/8/8/8/p7/4K3 b - -", mv("a2", "a1", 'R'), "a1=R+"},
        {"4k3/8/8/8/8/8/p7/4K3 b - -", mv("a2", "a1", 'B'), "a1=B"},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", mv("a1", "a8"), "Ra8+"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", mv("d8", "h4"), "Qh4#"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - -", mv("a1", "a8"), "Ra8#"},
    };
    for (const Case& k : cases) {
        char san[SANSIZE];
        // The position passed is the one before the move; the check or mate sign depends on what
        // the move leads to.
        writesan(fen(k.fen), k.move, san);
        EXPECT_STREQ(san, k.san) << k.fen;
    }
}

// Every legal move of positions full of special cases reads back as itself.
TEST(San, EveryLegalMoveReadsBackAsItself) {
    // Between them the positions hold castling for both sides, three queens that share targets, an
    // en passant capture open on f6 but not on d6, and pawns on a7 and h7 that can promote
    // straight ahead or by capture.
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq -",
        "8/k7/8/8/4Q2Q/8/8/2K4Q w - -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "1n2k1n1/P6P/8/8/8/8/8/4K3 w - -",
    };
    for (const char* f : fens) {
        const Chess c = fen(f);
        Move moves[MAXMOVES];
        const int n = legalmoves(c, moves);
        for (int i = 0; i < n; ++i) {
            char san[SANSIZE];
            writesan(c, moves[i], san);
            Move back;
            // If writesan left out a file or rank that is needed, readsan would answer ambiguous
            // here, so the round trip also tests that the text names one move only. The ASSERT
            // stops before a move that was not read is compared.
            ASSERT_EQ(readsan(c, san, back), SanRead::ok) << san << " in " << f;
            EXPECT_EQ(back, moves[i]) << san << " in " << f;
        }
    }
}

TEST(San, Reading) {
    struct Case {
        const char* fen;
        const char* text;
        SanRead result;
        Move move;
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const char* knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
    // "e5" is well formed but no white pawn gets there, so it is illegal, while "Zz9" is no move
    // at all and unreadable. "Nd2" fits the knights on b1 and f3 and is ambiguous. The plus after
    // "O-O-O" is accepted although the rook on d1 gives no check, and "exd8" without a piece is
    // illegal because the pawn must promote.
    const Case cases[] = {
        {start, "Nf3!?", SanRead::ok, mv("g1", "f3")},
        {start, "e4", SanRead::ok, mv("e2", "e4")},
        {start, "Ng1-f3", SanRead::ok, mv("g1", "f3")},
        {start, "e5", SanRead::illegal, Move{}},
        {start, "O-O", SanRead::illegal, Move{}},
        {start, "Zz9", SanRead::unreadable, Move{}},
        {start, "hello", SanRead::unreadable, Move{}},
        {knights, "Nd2", SanRead::ambiguous, Move{}},
        {knights, "Nfd2", SanRead::ok, mv("f3", "d2")},
        {knights, "N3d2", SanRead::ok, mv("f3", "d2")},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "0-0", SanRead::ok, mv("e1", "g1")},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "O-O-O+", SanRead::ok, mv("e1", "c1")},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", "exd8Q", SanRead::ok, mv("e7", "d8", 'Q')},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", "exd8", SanRead::illegal, Move{}},
    };
    for (const Case& k : cases) {
        Move m;
        const SanRead r = readsan(fen(k.fen), k.text, m);
        EXPECT_EQ(r, k.result) << k.text;
        // The move is compared only after a successful read; for the other results the table holds
        // just an empty Move.
        if (r == SanRead::ok && k.result == SanRead::ok) {
            EXPECT_EQ(m, k.move) << k.text;
        }
    }
}

TEST(San, TheNotebooksNotation) {
    struct Case {
        int from, to;
        char promo;
        const char* text;
    };
    // Cell 15 is rank 1, file 5, hence E1. Castling is written as the king's squares, and a
    // promotion piece follows without an equals sign. B2-A1Q shows that the text is not held to
    // the rules of chess.
    const Case cases[] = {{15, 17, 0, "E1-G1"}, {11, 88, 0, "A1-H8"}, {75, 85, 'N', "E7-E8N"}, {22, 11, 'Q', "B2-A1Q"}};
    for (const Case& k : cases) {
        char text[8];
        notebooktext(k.from, k.to, k.promo, text);
        EXPECT_STREQ(text, k.text);
        int from = 0, to = 0;
        // Starts at 1, so a move without promotion passes only if the reader itself sets promo to
        // 0.
        char promo = 1;
        ASSERT_TRUE(readnotebooktext(text, static_cast<int>(std::string(text).size()), from, to, promo));
        EXPECT_EQ(from, k.from);
        EXPECT_EQ(to, k.to);
        EXPECT_EQ(promo, k.promo);
    }
    // In order: no hyphen, a rank past 8, a file past H, a king as promotion piece, small letters,
    // and a character too many.
    const char* const wrong[] = {"E1G1", "E9-E1", "I1-A1", "E7-E8K", "e2-e4", "E2-E4QQ"};
    for (const char* w : wrong) {
        int from, to;
        char promo;
        EXPECT_FALSE(readnotebooktext(w, static_cast<int>(std::string(w).size()), from, to, promo)) << w;
    }
}
