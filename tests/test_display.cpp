// The emulated display: text output, scrolling, reading characters back,
// exclusive-or drawing inside the drawing region, and screen copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/windowlayout.h"
#include "support.h"

using namespace lw;
using lw::test::screenbits;
using lw::test::textat;

namespace {

// A small image: width, height, then rows of ceil(width/8) bytes.
struct Image {
    uint8_t bytes[4 + 25 * 8] = {};
    Image(int w, int h, uint8_t fill) {
        bytes[0] = static_cast<uint8_t>(w), bytes[2] = static_cast<uint8_t>(h);
        std::memset(bytes + 4, fill, static_cast<size_t>(h * ((w + 7) / 8)));
    }
};

struct Counting {
    static int errors5;
    static Resume handler(int errnum) {
        if (errnum == 5) ++errors5;
        return Resume::next;
    }
};
int Counting::errors5 = 0;

struct DisplayTest : ::testing::Test {
    TestPlatform tp;
    void SetUp() override {
        seterrorhandler(Counting::handler);
        Counting::errors5 = 0;
    }
    void TearDown() override { seterrorhandler(nullptr); }
};

}  // namespace

TEST_F(DisplayTest, TextWrapsAtColumn80AndScrollsRows1To24) {
    for (int mode : {TEXTMODE, GRAPHICSMODE}) {
        screenmode(mode);
        locate(25, 1);
        writetext("status row");
        locate(1, 1);
        writetext("top");
        locate(24, 78);
        writetext("abcde");  // c at column 80, d and e wrap onto the next row, which scrolls
        EXPECT_EQ(textat(23, 78, 3), "abc") << mode;
        EXPECT_EQ(textat(24, 1, 2), "de") << mode;
        EXPECT_EQ(cursorrow(), 24);
        EXPECT_EQ(cursorcol(), 3);
        EXPECT_EQ(textat(1, 1, 3), "   ") << "row 1 scrolled away in mode " << mode;
        EXPECT_EQ(textat(25, 1, 10), "status row") << "row 25 stays in mode " << mode;
        lineend();
        EXPECT_EQ(textat(23, 1, 2), "de");
        EXPECT_EQ(cursorrow(), 24);
        screenmode(mode == TEXTMODE ? GRAPHICSMODE : TEXTMODE);
    }
}

TEST_F(DisplayTest, AFullRowThenLineEndAdvancesOnce) {
    screenmode(GRAPHICSMODE);
    locate(3, 77);
    writetext(" 12 ");  // ends at column 80
    lineend();
    EXPECT_EQ(cursorrow(), 4);
    EXPECT_EQ(cursorcol(), 1);
}

TEST_F(DisplayTest, NumberFormatAndTab) {
    char text[16];
    EXPECT_EQ(numbertext(7, text), 2);
    EXPECT_STREQ(text, " 7");
    numbertext(-12, text);
    EXPECT_STREQ(text, "-12");
    screenmode(TEXTMODE);
    locate(2, 1);
    writenumber(0);
    writenumber(-3);
    EXPECT_EQ(textat(2, 1, 6), " 0 -3 ");
    tabto(4);  // already beyond column 4: next row
    EXPECT_EQ(cursorrow(), 3);
    EXPECT_EQ(cursorcol(), 4);
}

TEST_F(DisplayTest, CharactersReadBackInGraphicsModeAfterScrollingAndRestore) {
    screenmode(GRAPHICSMODE);
    locate(5, 62);
    writetext("Hello \x18\x19");
    EXPECT_EQ(textat(5, 62, 8), "Hello \x18\x19");
    static uint8_t copy[16180];
    getimage(0, 0, 639, 199, copy, sizeof copy);
    locate(24, 1);
    lineend();
    EXPECT_EQ(textat(4, 62, 5), "Hello");
    EXPECT_EQ(textat(5, 62, 5), "     ");
    cls();
    putimage(0, 0, copy);
    EXPECT_EQ(textat(5, 62, 5), "Hello");
    EXPECT_EQ(screenchar(1, 1), ' ');  // a blank cell reads as a blank
}

TEST_F(DisplayTest, ExclusiveOrTwiceRestoresTheScreenAndClipRefusesWholly) {
    screenmode(GRAPHICSMODE);
    setview(0, 0, 480, 199);
    locate(1, 62);
    writetext("panel");
    const Image img(13, 9, 0xA5);
    const std::string before = screenbits();
    putxor(3, 5, img.bytes);  // unaligned x: bits straddle bytes
    EXPECT_NE(screenbits(), before);
    putxor(3, 5, img.bytes);
    EXPECT_EQ(screenbits(), before);
    EXPECT_EQ(Counting::errors5, 0);
    // Partly outside the region: nothing is drawn, error 5 is raised.
    struct Out {
        int x, y;
    };
    for (const Out o : {Out{470, 0}, Out{0, 195}, Out{-1, 0}, Out{0, -1}}) {
        putxor(o.x, o.y, img.bytes);
        EXPECT_EQ(screenbits(), before) << o.x << "," << o.y;
    }
    EXPECT_EQ(Counting::errors5, 4);
    // Touching the last column of the region still draws.
    putxor(480 - 12, 199 - 8, img.bytes);
    EXPECT_NE(screenbits(), before);
    // An empty image never draws.
    const Image empty(0, 0, 0);
    putxor(10, 10, empty.bytes);
    EXPECT_EQ(Counting::errors5, 5);
}

TEST_F(DisplayTest, ClearingWithARegionClearsOnlyTheBoardArea) {
    screenmode(GRAPHICSMODE);
    const Image img(8, 8, 0xFF);
    putxor(0, 0, img.bytes);
    locate(2, 70);
    writetext("x");
    setview(0, 0, 480, 199);
    cls();
    EXPECT_EQ(graphicsmemory()[0], 0);
    EXPECT_EQ(textat(2, 70, 1), "x");
}

TEST_F(DisplayTest, ScrollWindowMovesOnlyItsColumns) {
    for (int mode : {TEXTMODE, GRAPHICSMODE}) {
        screenmode(mode);
        for (int r = 1; r <= 24; ++r) {
            locate(r, 61);  // column 61 lies outside the window, 62 inside
            writechar(static_cast<uint8_t>('A' + r - 1));
            writechar(static_cast<uint8_t>('a' + r - 1));
        }
        scrollwindow(6, 1, 7, 0, 61, 23, 79);  // up by one in columns 62..80
        EXPECT_EQ(textat(1, 61, 2), "Ab");
        EXPECT_EQ(textat(24, 61, 2), "X ");
        scrollwindow(7, 2, 7, 0, 61, 23, 79);  // down by two
        EXPECT_EQ(textat(3, 61, 2), "Cb");
        EXPECT_EQ(textat(1, 62, 1), " ");
        scrollwindow(6, 24, 7, 0, 61, 23, 79);  // the window's height blanks it
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(textat(r, 62, 1), " ");
    }
}

TEST_F(DisplayTest, TextColoursAndBorder) {
    screenmode(TEXTMODE);
    textcolor(1, 7, 4);
    locate(12, 20);
    writetext("M");
    EXPECT_EQ(textattrat(12, 20), 0x71);
    EXPECT_EQ(bordercolor(), 4);
    screenmode(GRAPHICSMODE);
    EXPECT_EQ(bordercolor(), 0);
    screenmode(TEXTMODE);
    EXPECT_EQ(bordercolor(), 0);  // a mode switch brings the default colours back
}

TEST_F(DisplayTest, ChangesAreCountedOnlyWhenSomethingVisibleChanges) {
    screenmode(GRAPHICSMODE);
    locate(1, 62);
    writetext("Curr Linenum:");
    const uint32_t before = displaychanges();
    locate(1, 62);
    writetext("Curr Linenum:");  // the same text again: nothing to present
    EXPECT_EQ(displaychanges(), before);
    writetext("!");
    EXPECT_NE(displaychanges(), before);
}

// Rows that scroll into a window of the graphics screen are dark, whatever the
// fill attribute: the panel's background, never a pattern of the attribute's bits.
TEST_F(DisplayTest, RowsScrolledInOnTheGraphicsScreenAreDark) {
    struct Case {
        int function, lines, attr;
        int firstnew, lastnew;  // text rows (from 1) that come in
    } cases[] = {{6, 1, 7, 24, 24}, {7, 1, 7, 1, 1}, {6, 3, 0x70, 22, 24}, {7, 2, 0xFF, 1, 2}, {6, 24, 7, 1, 24}};
    for (const Case& c : cases) {
        screenmode(GRAPHICSMODE);
        for (int r = 1; r <= 25; ++r) {
            locate(r, 1);
            for (int col = 1; col <= 80 && !(r == 25 && col == 80); ++col) writechar(219);  // solid cells
        }
        scrollwindow(c.function, c.lines, c.attr, 0, 61, 23, 79);
        const uint8_t* g = graphicsmemory();
        for (int r = 1; r <= 24; ++r)
            for (int y = (r - 1) * 8; y < r * 8; ++y) {
                const bool incoming = r >= c.firstnew && r <= c.lastnew;
                EXPECT_EQ(g[y * 80 + 60], 0xFF) << "column 61 lies outside the window";
                for (int col = 62; col <= 80; ++col)
                    ASSERT_EQ(g[y * 80 + col - 1], incoming ? 0 : 0xFF)
                        << "function " << c.function << " lines " << c.lines << " row " << r << " col " << col;
            }
    }
}

// ---------------------------------------------------------------- frames sent by their changed areas

namespace {

// A window of 32-bit pixels holding the screen at `at` inside a border.
struct Window {
    int w, h;
    std::vector<uint32_t> px;
    Window(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * static_cast<size_t>(h_), 0) {}
    WindowPixels pixels() {
        return WindowPixels{reinterpret_cast<uint8_t*>(px.data()), w, h, w * 4, PixelLayout{}};
    }
};

// A whole frame worked out pixel by pixel: each screen pixel a block of
// whole window pixels at the screen's place, the border around it.
void wholeframe(Window& win, const uint32_t* picture, const ScreenRect& at, uint32_t border) {
    const int fx = at.w / SCREENW, fy = at.h / SCREENH;
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
            const bool inside = x >= at.x && y >= at.y && x < at.x + at.w && y < at.y + at.h;
            win.px[static_cast<size_t>(y) * win.w + x] =
                inside ? picture[(y - at.y) / fy * SCREENW + (x - at.x) / fx] : border;
        }
}

}  // namespace

// Frame after frame, the window that got only the areas that changed is
// pixel for pixel the window drawn whole, at every scale and place; a frame
// with nothing changed sends nothing, and a pointer's move sends no more than
// the few tiles around where it was and is.
TEST(Frames, TheChangedAreasAloneGiveTheWholeFrame) {
    struct Layout {
        int w, h;
        ScreenRect at;
    };
    const Layout layouts[] = {
        {1312, 832, {16, 16, 1280, 800}},   // 2x4 as the window opens
        {1968, 624, {24, 12, 1920, 600}},   // 3x3
        {656, 208, {8, 4, 640, 200}},       // 1x1
        {600, 300, {-20, -50, 640, 400}},   // a window smaller than the screen: cut at its edges
    };
    static uint32_t picture[SCREENW * SCREENH], shown[SCREENW * SCREENH];
    static Area areas[MAXAREAS];
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.w);
        unsigned seed = 7;
        const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
        for (uint32_t& p : picture) p = next() & 1 ? 0xFFFFFF : 0x000000;
        std::memcpy(shown, picture, sizeof shown);
        Window sent(l.w, l.h), whole(l.w, l.h);
        // The first frame as the platform draws it: the border, then the screen whole.
        drawborder(0x0000AA, l.at, sent.pixels());
        drawarea(picture, Area{0, 0, SCREENW, SCREENH}, l.at, sent.pixels());
        wholeframe(whole, picture, l.at, 0x0000AA);
        ASSERT_TRUE(sent.px == whole.px);
        EXPECT_EQ(changedareas(picture, shown, areas, MAXAREAS), 0);
        for (int frame = 0; frame < 24; ++frame) {
            // A few rectangles of a colour, some a single pixel, once the whole screen.
            const int rects = frame == 12 ? 1 : 1 + static_cast<int>(next() % 4);
            for (int r = 0; r < rects; ++r) {
                const int x = frame == 12 ? 0 : static_cast<int>(next() % SCREENW);
                const int y = frame == 12 ? 0 : static_cast<int>(next() % SCREENH);
                const int w = frame == 12 ? SCREENW : 1 + static_cast<int>(next() % (r == 0 ? 3 : 90));
                const int h = frame == 12 ? SCREENH : 1 + static_cast<int>(next() % (r == 0 ? 3 : 40));
                const uint32_t colour = palettecolor(static_cast<int>(next() % 16));
                for (int yy = y; yy < y + h && yy < SCREENH; ++yy)
                    for (int xx = x; xx < x + w && xx < SCREENW; ++xx) picture[yy * SCREENW + xx] = colour;
            }
            const int n = changedareas(picture, shown, areas, MAXAREAS);
            for (int i = 0; i < n; ++i) drawarea(picture, areas[i], l.at, sent.pixels());
            ASSERT_EQ(std::memcmp(shown, picture, sizeof shown), 0) << frame;
            wholeframe(whole, picture, l.at, 0x0000AA);
            ASSERT_TRUE(sent.px == whole.px) << "frame " << frame;
        }
    }
    // A pointer of 7x11 moved from one place to another: the tiles around both.
    for (uint32_t& p : picture) p = 0;
    std::memcpy(shown, picture, sizeof shown);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 7; ++x) picture[(60 + y) * SCREENW + 100 + x] = 0xFFFFFF, shown[(90 + y) * SCREENW + 400 + x] = 0xFFFFFF;
    const int n = changedareas(picture, shown, areas, MAXAREAS);
    long pixels = 0;
    for (int i = 0; i < n; ++i) pixels += static_cast<long>(areas[i].w) * areas[i].h;
    EXPECT_LE(pixels, 2L * 2 * 3 * AREATILEW * AREATILEH);  // at most 2x3 tiles for each
}
