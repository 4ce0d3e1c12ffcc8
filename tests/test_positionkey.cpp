// Position keys: the book format's published keys, the key kept move by move
// equal to the key worked out whole, and what tells two positions apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chessfen.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "support.h"
#include "tree/places.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::fen;
using lw::test::mv;

namespace {

// A move written as the book format's documents write it ("e2e4").
Move coordinates(const char* t) {
    return Move{static_cast<int16_t>((t[1] - '0') * 10 + (t[0] - 'a' + 1)),
                static_cast<int16_t>((t[3] - '0') * 10 + (t[2] - 'a' + 1)), 0};
}

// A random legal move of c, false when there is none: en passant and castling
// whenever they come up, pawns often, since random play alone seldom takes en
// passant or promotes.
bool randommove(const Chess& c, std::mt19937& random, Move& m) {
    Move moves[MAXMOVES];
    const int n = legalmoves(c, moves);
    if (n == 0) return false;
    m = moves[random() % n];
    for (int i = 0; i < n; ++i) {
        const Code k = chessmovekind(c, moves[i]);
        if (k == code("EP") || k.first() == 'C' || (c.pos[moves[i].from].second() == 'P' && random() % 4 == 0))
            m = moves[i];
    }
    return true;
}

}  // namespace

// The format's test data: each position reached by moves and written as FEN,
// the key after each move both worked out whole and kept move by move.
TEST(PositionKey, TheBookFormatsPublishedKeys) {
    struct Step {
        const char* move;  // nullptr: the initial position
        const char* fen;
        uint64_t key;
    };
    const std::vector<std::vector<Step>> games = {
        {{nullptr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0x463b96181691fc9cULL},
         {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 0x823c9b50fd114196ULL},
         {"d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6", 0x0756b94461c50fb0ULL},
         {"e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq -", 0x662fafb965db29d4ULL},
         {"f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", 0x22a48b5a8e47ff78ULL},
         {"e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq -", 0x652a607ca3f242c1ULL},
         {"e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - -", 0x00fdd303c946bdd9ULL}},
        {{nullptr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0x463b96181691fc9cULL},
         {"a2a4", nullptr, 0},
         {"b7b5", nullptr, 0},
         {"h2h4", nullptr, 0},
         {"b5b4", nullptr, 0},
         {"c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3", 0x3c8123ea7b067637ULL},
         {"b4c3", nullptr, 0},
         {"a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq -", 0x5c3f9b829b279560ULL}},
    };
    for (const auto& game : games) {
        Chess c;
        chessstart(c);
        uint64_t kept = positionkey(c);
        for (const Step& s : game) {
            SCOPED_TRACE(s.move == nullptr ? "start" : s.move);
            if (s.move != nullptr) {
                const Move m = coordinates(s.move);
                ASSERT_TRUE(islegal(c, m));
                kept = keyaftermove(kept, c, m);
                playmove(c, m);
            }
            EXPECT_EQ(kept, positionkey(c));
            if (s.fen == nullptr) continue;
            EXPECT_EQ(positionkey(c), s.key);
            EXPECT_EQ(positionkey(fen(s.fen)), s.key);
        }
    }
}

// Games of random legal moves: after every move the key kept move by move is
// the key worked out whole. The games castle, take en passant and promote,
// and the test says so if they did not.
TEST(PositionKey, KeptMoveByMoveEqualsWorkedOutWhole) {
    std::mt19937 random(24);
    int castled = 0, enpassant = 0, promoted = 0, rightslost = 0;
    for (int game = 0; game < 60; ++game) {
        Chess c;
        chessstart(c);
        uint64_t kept = positionkey(c);
        Move m;
        for (int ply = 0; ply < 300 && randommove(c, random, m); ++ply) {
            const Code kind = chessmovekind(c, m);
            castled += kind.first() == 'C';
            enpassant += kind == code("EP");
            promoted += kind.first() == 'P';
            const Chess before = c;
            kept = keyaftermove(kept, c, m);
            playmove(c, m);
            for (int i = 0; i < 4; ++i) rightslost += before.rights[i] && !c.rights[i];
            ASSERT_EQ(kept, positionkey(c)) << "game " << game << ", half-move " << ply + 1;
        }
    }
    EXPECT_GT(castled, 0);
    EXPECT_GT(enpassant, 0);
    EXPECT_GT(promoted, 0);
    EXPECT_GT(rightslost, 0);
}

// Positions alike but for one thing: the side to move, a castling right, an
// en passant file a pawn can use; and the en passant square that no pawn of
// the side to move stands beside, which is no difference.
TEST(PositionKey, WhatTellsPositionsApart) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 b - -", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w KQk -", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "4k3/8/8/3pP3/8/8/8/4K3 w - -", false},
        {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6", "4k3/8/8/2Pp4/8/8/8/4K3 w - -", false},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6", "4k3/8/8/3p4/8/8/8/4K3 w - -", true},
        {"4k3/8/8/3p2P1/8/8/8/4K3 w - d6", "4k3/8/8/3p2P1/8/8/8/4K3 w - -", true},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "4k3/8/8/8/3pP3/8/8/4K3 b - -", false},
        // Pinned, the pawn cannot take, yet the file counts as the format has it.
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", "8/8/8/K2pP2r/8/8/8/4k3 w - -", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.a) + " / " + k.b);
        EXPECT_EQ(positionkey(fen(k.a)) == positionkey(fen(k.b)), k.same);
    }
}

// Games of random moves written as PGN and made into a book by the opening-book
// format's own tool: the book holds exactly the keys of the positions where a
// move was played, as worked out here.
TEST(PositionKey, TheBookToolFindsTheSameKeys) {
    ASSERT_NE(std::string(POLYGLOT), "") << "polyglot is not installed (scripts/packages installs it)";
    test::TempDir dir;
    std::mt19937 random(25);
    std::set<uint64_t> ours;
    std::string pgn;
    for (int game = 0; game < 40; ++game) {
        Chess c;
        chessstart(c);
        pgn += "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
               "[Result \"1/2-1/2\"]\n\n";
        Move m;
        for (int ply = 0; ply < 200 && randommove(c, random, m); ++ply) {
            ours.insert(positionkey(c));
            char san[SANSIZE];
            writesan(c, m, san);
            if (c.white) pgn += std::to_string(ply / 2 + 1) + ". ";
            pgn += std::string(san) + (ply % 8 == 7 ? "\n" : " ");
            playmove(c, m);
        }
        pgn += "1/2-1/2\n\n";
    }
    test::writefile("games.pgn", pgn);
    const std::string command = std::string(POLYGLOT) +
                                " make-book -pgn games.pgn -bin book.bin -min-game 1 -uniform >book.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::readfile("book.log");
    const std::string book = test::readfile("book.bin");
    ASSERT_EQ(book.size() % 16, 0u);
    std::set<uint64_t> theirs;
    for (size_t at = 0; at < book.size(); at += 16) {
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i) key = key << 8 | static_cast<uint8_t>(book[at + i]);  // highest byte first
        theirs.insert(key);
    }
    EXPECT_EQ(theirs.size(), ours.size());
    EXPECT_TRUE(theirs == ours);
}

// The tree's places keep each node's key move by move from the node before:
// over a line of random moves every key is the key of the node's position
// worked out whole.
TEST(PositionKey, ThePlacesOfAStudyKeepTheirKeysMoveByMove) {
    test::Session s;
    std::mt19937 random(26);
    Chess c;
    chessstart(c);
    int count = 0;
    for (Move m; count < 400 && randommove(c, random, m); ++count) {
        Code copy[100], material;
        std::memcpy(copy, c.pos, sizeof copy);
        const int lastfrom = count > 0 ? nodes[count - 1].fromsquare : 0, lastto = count > 0 ? nodes[count - 1].tosquare : 0;
        NodeRecord& r = nodes[count];
        r.special = notebookplay(copy, m.from, m.to, m.promo, lastfrom, lastto, material);
        r.number = count + 1;
        r.line = 0;
        r.fromsquare = m.from;
        r.tosquare = m.to;
        r.material = material;
        r.nextindex = ENDINDEX;
        r.previndex = count - 1;
        if (count > 0) nodes[count - 1].nextindex = count;
        playmove(c, m);
    }
    ASSERT_GT(count, 100);
    placesround();
    for (int slot = 0; slot < count; ++slot) {
        const Place& p = placeof(slot);
        ASSERT_TRUE(p.legal) << "slot " << slot;
        ASSERT_EQ(p.key, positionkey(p.chess)) << "slot " << slot;
    }
}
