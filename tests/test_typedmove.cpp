// Moves typed at the K prompt: SAN or two squares, made, refused and
// recorded as the drop of the same piece would be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive.h"
#include "flash.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::play;
using lw::test::runloop;
using lw::test::screenbits;
using lw::test::textat;

namespace {

// K, the text and Enter, with the pointer over the side panel.
void typed(TestPlatform& tp, const char* text) {
    // The whole script is queued before the loop runs, so the prompt gets its text and Enter in a
    // single run.
    tp.move(560, 190).wait(0.01).key('K').type(text).key(13).wait(0.01);
    runloop(tp);
}

// Moves typed one after the other from the start.
void typedall(TestPlatform& tp, const std::vector<const char*>& texts) {
    // Nothing is checked here: a text that is refused shows only in what the calling test expects
    // afterwards.
    for (const char* t : texts) typed(tp, t);
}

// Refers to the live record at curindex, so read it after the loop has run and before another
// move.
const NodeRecord& last() { return nodes[curindex]; }

}  // namespace

// Each case starts a fresh session, plays its lead-up and then types one text. Squares are ten
// times the rank plus the file: e4 goes from 25 to 45, and Nf3 from 17 to 36.
TEST(TypedMoves, WrittenInSanOrAsSquares) {
    struct Case {
        std::vector<const char*> before;
        const char* text;
        int from, to;
        const char* special;
    };
    // Empties f1, g1, f8 and g8 with White to move. The case that adds a3 hands the turn to Black,
    // so the same 0-0 becomes 85 to 87.
    const std::vector<const char*> kingside = {"e4", "e5", "Nf3", "Nf6", "Bc4", "Bc5"};
    // White needs b1, c1 and d1 empty, so the queen has to leave as well.
    const std::vector<const char*> queenside = {"d4", "d5", "Nc3", "Nc6", "Bf4", "Bf5", "Qd2", "Qd7"};
    // The h-pawn captures its way to f7 (76), with the knight still on g8 (87). Black's a-pawn
    // moves only fill the turns between.
    const std::vector<const char*> promotion = {"h4", "g5", "hxg5", "a6", "g6", "a5", "gxf7", "a4"};
    const Case cases[] = {
        {{}, "e4", 25, 45, "RM"},
        {{}, "Nf3", 17, 36, "RM"},
        {{}, "g1f3", 17, 36, "RM"},
        {{}, "g1-h3", 17, 38, "RM"},
        {{}, "Nf3+", 17, 36, "RM"},             // check and annotation marks typed along
        {{}, "e4!?", 25, 45, "RM"},
        {{"e4", "d5"}, "exd5", 45, 54, "RM"},
        {{"e4", "d5"}, "e4d5", 45, 54, "RM"},
        {kingside, "O-O", 15, 17, "CK"},
        {kingside, "0-0", 15, 17, "CK"},
        {queenside, "O-O-O", 15, 13, "CQ"},
        {queenside, "0-0-0", 15, 13, "CQ"},
        {{"e4", "e5", "Nf3", "Nf6", "Bc4", "Bc5", "a3"}, "0-0", 85, 87, "CK"},
        {promotion, "fxg8=Q", 76, 87, "PQ"},
        {promotion, "fxg8N", 76, 87, "PN"},
        {promotion, "f7g8r", 76, 87, "PR"},
        {{"e4", "f5", "e5", "d5"}, "exd6", 55, 64, "EP"},
        {{"Nf3", "a6", "d3", "a5"}, "Nbd2", 12, 24, "RM"},
        {{"Nf3", "a6", "d3", "a5"}, "N3d2", 36, 24, "RM"},
    };
    for (const Case& k : cases) {
        test::Session s;
        typedall(s.tp, k.before);
        // Counted after the lead-up, so the typed text alone must account for the one added move.
        const int before = nodenum;
        typed(s.tp, k.text);
        EXPECT_EQ(nodenum, before + 1) << k.text;
        EXPECT_EQ(last().fromsquare, k.from) << k.text;
        EXPECT_EQ(last().tosquare, k.to) << k.text;
        EXPECT_EQ(std::string(last().special.c, 2), k.special) << k.text;
        // Castling and en passant change more than the two squares named, so the whole board
        // picture is compared.
        EXPECT_EQ(test::boardbits(), test::redrawnboard()) << k.text;
    }
}

TEST(TypedMoves, TheRecordedNodeIsTheDropsOwn) {
    // Both lists must stay in step, entry by entry: 84 to 54 is Qxd5.
    const std::vector<std::pair<int, int>> drops = {{25, 45}, {74, 54}, {45, 54}, {84, 54}, {12, 33}};
    const std::vector<const char*> texts = {"e4", "d5", "exd5", "Qxd5", "Nc3"};
    test::Session dropped;
    for (const auto& [from, to] : drops) play(dropped.tp, from, to);
    const std::string picture = screenbits();
    // The store and the board are globals that the second session plays over, so copies are kept.
    NodeRecord store[NODESLOTS];
    std::memcpy(store, nodes, sizeof store);
    Code position[100];
    std::memcpy(position, board, sizeof position);
    const int bells = dropped.tp.bells();

    test::Session typedin;
    typedall(typedin.tp, texts);
    EXPECT_EQ(std::memcmp(store, nodes, sizeof store), 0);
    EXPECT_EQ(std::memcmp(position, board, sizeof position), 0);
    EXPECT_EQ(screenbits(), picture);
    EXPECT_EQ(typedin.tp.bells(), bells);
    EXPECT_NE(unsaved, 0);
}

TEST(TypedMoves, AnUnfinishedPromotionAsksForThePiece) {
    test::Session s;
    typedall(s.tp, {"h4", "g5", "hxg5", "a6", "g6", "a5", "gxf7", "a4"});
    // The panel is checked before b is pressed, while the question is still open.
    s.tp.move(560, 190).wait(0.01).key('K').type("fxg8").key(13).wait(0.01).then([] {
        EXPECT_EQ(textat(1, 62, 17), "Promotion Pieces:");
    }).key('b');
    runloop(s.tp);
    EXPECT_EQ(last().special, code("PB"));
    EXPECT_EQ(board[87], code("WB"));
}

TEST(TypedMoves, ThePanelListsTheMovesThatMatch) {
    test::Session s;
    // No Enter is sent: the list follows the text as it is typed.
    s.tp.move(560, 190).wait(0.01).key('K').type("N").wait(0.01).then([] {
        EXPECT_EQ(textat(5, 62, 7), "Move: N");
        EXPECT_EQ(textat(7, 62, 18), "Na3   Nc3   Nf3   ");
        // Three moves of six columns fill a row, so the fourth starts the next, and the blanks
        // prove the rest of it empty.
        EXPECT_EQ(textat(8, 62, 18), "Nh3               ");
    }).key(8).type("g1").wait(0.01).then([] {
        // After the backspace, g1 matches by starting square, though the moves are still listed in
        // SAN.
        EXPECT_EQ(textat(7, 62, 18), "Nf3   Nh3         ");
    }).key(27).wait(0.01);
    runloop(s.tp);
    EXPECT_EQ(nodenum, 0);
    EXPECT_EQ(textat(5, 62, 14), "New Line num: ");  // Esc: the command list is back
}

TEST(TypedMoves, AmbiguousOrUnknownTextIsAMessageAndNoMove) {
    struct Case {
        const char* text;
        const char* message;
    };
    // After the lead-up the knights on b1 and f3 both reach d2, and neither reaches f4.
    const Case cases[] = {{"Nd2", "Ambiguous: which?"}, {"hello", "Not a move"}, {"Qd9", "Not a move"},
                          {"Nf4", "No such move"}};
    for (const Case& k : cases) {
        test::Session s;
        typedall(s.tp, {"Nf3", "a6", "d3", "a5"});
        const int before = nodenum;
        const std::string picture = screenbits();
        const char* msg = k.message;
        s.tp.move(560, 190).wait(0.01).key('K').type(k.text).key(13).wait(0.01).then([msg] {
            EXPECT_EQ(textat(21, 62, static_cast<int>(std::strlen(msg))), msg);
        }).key(27).wait(0.01);
        runloop(s.tp);
        EXPECT_EQ(nodenum, before) << k.text;
        EXPECT_EQ(screenbits(), picture) << k.text;
    }
}

TEST(TypedMoves, AnIllegalMoveFlashesTheNamedPiecesDestinations) {
    struct Case {
        const char* text;
        std::vector<int> marked;
    };
    // The marks are where the named piece could go: 35 and 45 for the e2 pawn. The f1 bishop and
    // the king are blocked, so they have none.
    const Case cases[] = {{"e5", {35, 45}}, {"Ng1e2", {36, 38}}, {"b1d2", {31, 33}}, {"Bfc4", {}}, {"O-O", {}}};
    for (const Case& k : cases) {
        test::Session s;
        runloop(s.tp, 1);
        const std::string before = screenbits();
        const std::string marked = test::withmarkers(before, k.marked);
        test::FlashSeen seen;
        // The clock is placed just before Enter, so every case starts its flash from the same
        // phase.
        s.tp.move(560, 190).wait(0.01).key('K').type(k.text).then([&s] { test::clockintosecond(s.tp, test::FLASHPHASE); }).key(13);
        test::watchflash(s.tp, marked, before, seen);
        EXPECT_GE(test::longestpass(s.tp), test::FLASHSHORTEST) << k.text;  // held by the flash, markers or none
        EXPECT_EQ(nodenum, 0) << k.text;
        EXPECT_EQ(whiteturn, -1) << k.text;
        // Without marks both pictures are the same, so the time they were seen would prove
        // nothing.
        if (!k.marked.empty()) {
            EXPECT_GE(seen.lasted(), test::FLASHSHORTEST) << k.text;
        }
        EXPECT_EQ(seen.others, 0) << k.text;
        EXPECT_EQ(screenbits(), before) << k.text;
    }
}
