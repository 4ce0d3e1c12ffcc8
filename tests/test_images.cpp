// Image files and stores, the exclusive-or toggle inside the drawing region,
// and drawmove with its screen model.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/display.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::screenbits;
namespace fs = std::filesystem;

namespace {

// A private copy of the data folder that a test may change.
std::string copydata(const test::Session& s) {
    const std::string dir = s.dir.path() + "/data";
    fs::create_directory(dir);
    for (const auto& e : fs::directory_iterator(LINEWISE_TEST_DATA)) fs::copy(e.path(), dir + "/" + e.path().filename().string());
    return dir;
}

// A .grh file: header and an image of w x h, all lit, with `extra` bytes more in L.
void writeimage(const std::string& path, int w, int h, int extra = 0, int cut = 0) {
    const int len = 4 + h * ((w + 7) / 8) + extra;
    std::vector<uint8_t> bytes(7 + static_cast<size_t>(len), 0xFF);
    bytes[0] = 0xFD;
    bytes[5] = static_cast<uint8_t>(len), bytes[6] = static_cast<uint8_t>(len >> 8);
    bytes[7] = static_cast<uint8_t>(w), bytes[8] = static_cast<uint8_t>(w >> 8);
    bytes[9] = static_cast<uint8_t>(h), bytes[10] = static_cast<uint8_t>(h >> 8);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size() - static_cast<size_t>(cut)));
}

bool squareblank(int square) {
    // No lit pixel differs from the empty board inside the square (the board image alone).
    const Pixel c = cornerof(square);
    const uint8_t* mem = graphicsmemory();
    const uint8_t* b = boardimage + 4;
    for (int y = c.y; y < c.y + 25; ++y)
        for (int x = c.x; x < c.x + 60; ++x) {
            const bool shown = (mem[y * 80 + x / 8] >> (7 - x % 8)) & 1;
            const bool empty = (b[y * 60 + x / 8] >> (7 - x % 8)) & 1;
            if (shown != empty) return false;
        }
    return true;
}

}  // namespace

TEST(Images, AMissingPieceFileIsReportedOncePerDrawAndDrawsNothing) {
    test::Session s(false);
    s.tp.data = copydata(s);
    fs::remove(s.tp.data + "/bpawn.grh");
    const double start = s.tp.elapsed();
    studysetup();
    EXPECT_NEAR(s.tp.elapsed() - start, 8 * 5, 2);  // eight "File not found" messages of 5 seconds
    for (int sq = 71; sq <= 78; ++sq) {
        EXPECT_EQ(board[sq], code("BP"));
        EXPECT_TRUE(squareblank(sq)) << sq;
    }
    EXPECT_FALSE(squareblank(21));
}

TEST(Images, ASetUpReadsEachFileOnceAndTheNextSetUpReadsThemAgain) {
    test::Session s(false);
    s.tp.data = copydata(s);
    // The first opening of the white pawn's file passes; a second one in the
    // same set-up would fail with a "File not found" message of 5 seconds.
    s.tp.inject(Device::open, "wpawn.grh", 0, 1);
    s.tp.inject(Device::open, "wpawn.grh", 53, 1);
    double start = s.tp.elapsed();
    studysetup();
    EXPECT_LT(s.tp.elapsed() - start, 1);
    for (int sq = 21; sq <= 28; ++sq) EXPECT_FALSE(squareblank(sq)) << sq;
    // The next set-up opens the file again, and meets the failure once.
    start = s.tp.elapsed();
    studysetup();
    EXPECT_NEAR(s.tp.elapsed() - start, 5, 1);
}

TEST(Images, StoresNeverOverrunAndShortFilesAreNotReadPastTheirEnd) {
    test::Session s(false);
    s.tp.data = copydata(s);
    static uint8_t store[SMALLSTORE + 16];
    std::memset(store, 0xAB, sizeof store);
    // L larger than the store: refused, nothing written.
    writeimage(s.tp.data + "/big.grh", 61, 25, SMALLSTORE);
    EXPECT_FALSE(readimage("big.grh", store, SMALLSTORE));
    EXPECT_EQ(store[0], 0xAB);
    // L beyond the image but within the store: read and drawn normally.
    writeimage(s.tp.data + "/padded.grh", 10, 5, 20);
    EXPECT_TRUE(readimage("padded.grh", store, SMALLSTORE));
    EXPECT_EQ(store[0], 10);
    EXPECT_EQ(store[4 + 10 + 19], 0xFF);
    EXPECT_EQ(store[4 + 10 + 20], 0xAB);  // nothing beyond L
    // A file cut short: only its bytes arrive.
    std::memset(store, 0xAB, sizeof store);
    writeimage(s.tp.data + "/short.grh", 16, 5, 0, 4);
    EXPECT_TRUE(readimage("short.grh", store, SMALLSTORE));
    EXPECT_EQ(store[4 + 10 - 5], 0xFF);
    EXPECT_EQ(store[4 + 10 - 4], 0xAB);
    EXPECT_EQ(store[SMALLSTORE], 0xAB);
}

TEST(Images, PieceSizeLimitsOnTheHFileAndTheFirstRank) {
    test::Session s(false);
    s.tp.data = copydata(s);
    writeimage(s.tp.data + "/wking.grh", 62, 10);
    writeimage(s.tp.data + "/wqueen.grh", 20, 26);
    studysetup();
    // wide king: drawn on e1 but would not be on the h-file; tall queen: never on rank 1
    const std::string before = screenbits();
    drawpieceimage(code("WK"), 17);
    EXPECT_NE(screenbits(), before);
    drawpieceimage(code("WK"), 17);
    drawpieceimage(code("WK"), 18);
    EXPECT_EQ(screenbits(), before);
    drawpieceimage(code("WQ"), 14);
    EXPECT_EQ(screenbits(), before);
    EXPECT_TRUE(squareblank(14));
    drawpieceimage(code("WQ"), 24);
    EXPECT_NE(screenbits(), before);
}

TEST(Images, TheMarkerOnTheEighthRankChangesNothingAndSaysNothing) {
    test::Session s;
    const std::string before = screenbits();
    const double start = s.tp.elapsed();
    for (int sq = 81; sq <= 88; ++sq) showmarker(sq);
    EXPECT_EQ(screenbits(), before);
    EXPECT_LT(s.tp.elapsed() - start, 0.1);
    showmarker(45);
    EXPECT_NE(screenbits(), before);
    showmarker(45);
    EXPECT_EQ(screenbits(), before);
}

// Each case of drawmove on a fresh program, so that one failure hides no other.
class Render : public ::testing::Test {
protected:
    test::Session s;
};

TEST_F(Render, AMovePairOntoAnEmptySquare) {
    const Pixel f = cornerof(22), t = cornerof(44);
    drawmove(&f, t, code("WP"), 0);
    drawmove(&t, t, code("WP"), -1);
    EXPECT_EQ(screenboard[22], MT);
    EXPECT_EQ(screenboard[44], code("WP"));
    EXPECT_EQ(captured, MT);
    EXPECT_TRUE(squareblank(22));
}

TEST_F(Render, AMovePairOntoAnEnemyPieceLeavesOnlyTheMover) {
    const Pixel f = cornerof(12), t = cornerof(82);
    drawmove(&f, t, code("WN"), 0);
    drawmove(&t, t, code("WN"), -1);
    EXPECT_EQ(captured, code("BN"));
    drawpieceimage(code("WN"), 82);
    EXPECT_TRUE(squareblank(82));  // nothing of the black knight remains under it
}

TEST_F(Render, TogglingTwiceWithoutASourceRestoresTheScreen) {
    const std::string before = screenbits();
    drawmove(nullptr, cornerof(55), code("BQ"), 0);
    EXPECT_EQ(screenboard[55], code("BQ"));  // the model holds the code
    drawmove(nullptr, cornerof(55), code("BQ"), 0);
    EXPECT_EQ(screenbits(), before);
}

TEST_F(Render, OnTheFrameTheCellIsWrittenAndNothingDrawn) {
    const std::string before = screenbits();
    drawmove(nullptr, Pixel{480, 100}, code("WR"), 0);  // x = 480 is the frame
    EXPECT_EQ(screenboard[49], code("WR"));
    EXPECT_EQ(screenbits(), before);
    EXPECT_EQ(mousecounter(), 0);
}

TEST_F(Render, AFullRedrawOfTheInitialPositionBringsTheStartPictureBack) {
    const std::string start = screenbits();
    const Pixel f = cornerof(22), t = cornerof(44);
    drawmove(&f, t, code("WP"), 0);
    drawmove(&t, t, code("WP"), -1);
    for (int c = 11; c <= 88; ++c) board[c] = screenboard[c] = MT;
    board[49] = screenboard[49] = KO;
    static Code initial[100];
    for (int c = 11; c <= 88; ++c) initial[c] = linestart[0][c];
    cls();
    fullredraw(initial);
    EXPECT_EQ(screenbits(), start);
    for (int c = 11; c <= 88; ++c) EXPECT_EQ(screenboard[c], board[c]) << c;
}
