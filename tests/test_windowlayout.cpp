// The screen in a window of any size: drawn at the largest whole multiple of
// the scale's smallest step that leaves room for the border, centred, and the
// pointer over it taken back to the screen pixel under it.
#include <gtest/gtest.h>

#include "platform/windowlayout.h"

using namespace lw;

namespace {

// A width and a height; PointCase says for its fields whether they count points or pixels.
struct Size {
    int w, h;
};
// Window pixels for one screen pixel, across and down. The screen grows and shrinks in this
// proportion: 2x4 reduces to steps of 1x2 and 3x3 to 1x1, while 3x2 has no common divisor and
// grows next to 6x4.
struct Scale {
    int x, y;
};

// The screen's rectangle for window sizes by scales (LINEWISE_SCALE), worked out by hand.
struct LayoutCase {
    const char* what;
    Scale scale;
    Size window;
    // The position is half the slack, as (1312 - 1280) / 2 = 16. It goes negative when the window
    // is smaller than the screen: 600 - 640 gives -20.
    ScreenRect want;
};
// The border takes 8 screen pixels on the left and right and 4 above and below, so a scale of sx
// by sy needs a window of 656 * sx by 208 * sy. For 2x4 in 2000 by 900 the width has room for
// three steps of 1x2 (1968) but the height for two (832), which gives 1280 by 800 at (360, 50).
// Odd slack rounds down: 671 / 2 puts x at 335. A window too small for one step still gets one,
// and the screen runs past its edges.
const LayoutCase layouts[] = {
    {"2x4 as the window opens", {2, 4}, {1312, 832}, {16, 16, 1280, 800}},
    {"2x4 one pixel too narrow for 2x4", {2, 4}, {1311, 832}, {335, 216, 640, 400}},
    {"2x4 one pixel too low for 2x4", {2, 4}, {1312, 831}, {336, 215, 640, 400}},
    {"2x4 at its smallest", {2, 4}, {656, 416}, {8, 8, 640, 400}},
    {"2x4 wide, the height decides", {2, 4}, {2000, 900}, {360, 50, 1280, 800}},
    {"2x4 tall, the width decides", {2, 4}, {1400, 1500}, {60, 350, 1280, 800}},
    {"2x4 grown to 3x6", {2, 4}, {2000, 1300}, {40, 50, 1920, 1200}},
    {"2x4 smaller than its smallest", {2, 4}, {600, 300}, {-20, -50, 640, 400}},
    {"3x3 as the window opens", {3, 3}, {1968, 624}, {24, 12, 1920, 600}},
    {"3x3 shrunk to 2x2", {3, 3}, {1500, 700}, {110, 150, 1280, 400}},
    {"3x3 odd slack", {3, 3}, {1501, 701}, {110, 150, 1280, 400}},
    {"3x3 grown to 4x4", {3, 3}, {2700, 850}, {70, 25, 2560, 800}},
    {"1x1 as the window opens", {1, 1}, {656, 208}, {8, 4, 640, 200}},
    {"1x1 in a square window", {1, 1}, {1000, 1000}, {180, 400, 640, 200}},
    {"3x2 as the window opens: its own step", {3, 2}, {1968, 416}, {24, 8, 1920, 400}},
    {"3x2 tall: too narrow for 6x4", {3, 2}, {1968, 1000}, {24, 300, 1920, 400}},
};

}  // namespace

// Goes from screen pixels to window pixels by the expected rectangle and asks tohost for the way
// back. In the case smaller than its smallest, some of these points lie outside the window and
// must still map to their screen pixel.
TEST(WindowLayout, PlacesTheScreenAndMapsEveryPixelBack) {
    for (const LayoutCase& c : layouts) {
        SCOPED_TRACE(c.what);
        const ScreenRect r = layout(c.window.w, c.window.h, c.scale.x, c.scale.y);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
        // Each screen pixel covers a block of px x py window pixels; all four
        // corners of every block are that pixel.
        const int px = c.want.w / 640, py = c.want.h / 200;
        // A case makes 640 * 200 * 4 = 512000 checks, so the misses are counted and the first
        // three described, which keeps a wrong layout from flooding the log.
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x)
                for (int corner = 0; corner < 4; ++corner) {
                    // Bit 0 of corner picks the block's right column, bit 1 its bottom row. At 2x4
                    // with the screen at (16, 16), pixel (0, 0) is tried at x 16 and 17, y 16 and
                    // 19.
                    const int wx = c.want.x + x * px + (corner & 1) * (px - 1);
                    const int wy = c.want.y + y * py + (corner >> 1) * (py - 1);
                    // The expected results go no lower than -1, so a -2 left in place shows that
                    // tohost set nothing.
                    int hx = -2, hy = -2;
                    // The window's size is passed twice because points and pixels are the same
                    // here.
                    const bool inside = tohost(r, c.window.w, c.window.h, c.window.w, c.window.h, wx, wy, hx, hy);
                    if (!inside || hx != x || hy != y) {
                        if (++wrong <= 3)
                            ADD_FAILURE()
                                << "window (" << wx << "," << wy << ") gave (" << hx << "," << hy << ")"
                                << (inside ? "" : " outside") << ", not screen pixel (" << x << "," << y << ")";
                    }
                }
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// Points of a window, on the screen, on the border around it and outside the
// window, as the pointer's events give them.
struct PointCase {
    const char* what;
    Scale scale;
    Size window;   // in the window's points
    Size drawing;  // in pixels: twice the points on a desktop scaled by two
    int wx, wy;
    // Expected even when inside is false: -1 at any distance left of or above the screen, while to
    // the right and below the count runs on past 639 and 199.
    int x, y;
    bool inside;
};
// The pointer is scaled to pixels, taken relative to the screen's corner and divided by the block
// size, rounding down. At 2x4 wide, (901 - 360) / 2 gives 270; on the desktop scaled by two, 325
// becomes 650 and (650 - 110) / 2 gives 270 as well.
const PointCase points[] = {
    {"2x4: the top left screen pixel", {2, 4}, {1312, 832}, {1312, 832}, 16, 16, 0, 0, true},
    {"2x4: the top left pixel's last window pixel", {2, 4}, {1312, 832}, {1312, 832}, 17, 19, 0, 0, true},
    {"2x4: the next pixel down and across", {2, 4}, {1312, 832}, {1312, 832}, 18, 20, 1, 1, true},
    {"2x4: the bottom right screen pixel", {2, 4}, {1312, 832}, {1312, 832}, 1295, 815, 639, 199, true},
    {"2x4: the border left of the screen", {2, 4}, {1312, 832}, {1312, 832}, 15, 16, -1, 0, false},
    {"2x4: the border above the screen", {2, 4}, {1312, 832}, {1312, 832}, 16, 15, 0, -1, false},
    {"2x4: the border right of the screen", {2, 4}, {1312, 832}, {1312, 832}, 1296, 815, 640, 199, false},
    {"2x4: the border below the screen", {2, 4}, {1312, 832}, {1312, 832}, 1295, 816, 639, 200, false},
    {"2x4: the window's corner", {2, 4}, {1312, 832}, {1312, 832}, 0, 0, -1, -1, false},
    {"2x4 wide: the top left screen pixel", {2, 4}, {2000, 900}, {2000, 900}, 360, 50, 0, 0, true},
    {"2x4 wide: e2's middle", {2, 4}, {2000, 900}, {2000, 900}, 901, 700, 270, 162, true},
    {"2x4 wide: the border left of the screen", {2, 4}, {2000, 900}, {2000, 900}, 359, 400, -1, 87, false},
    {"2x4 wide: the border right of the screen", {2, 4}, {2000, 900}, {2000, 900}, 1640, 400, 640, 87, false},
    {"2x4 wide: the bottom right screen pixel", {2, 4}, {2000, 900}, {2000, 900}, 1639, 849, 639, 199, true},
    {"3x3 resized: the top left screen pixel", {3, 3}, {1500, 700}, {1500, 700}, 110, 150, 0, 0, true},
    {"3x3 resized: e2's middle", {3, 3}, {1500, 700}, {1500, 700}, 651, 475, 270, 162, true},
    {"3x3 resized: the bottom right screen pixel", {3, 3}, {1500, 700}, {1500, 700}, 1389, 549, 639, 199, true},
    {"3x3 resized: the border above the screen", {3, 3}, {1500, 700}, {1500, 700}, 651, 149, 270, -1, false},
    {"3x3 resized: the border below the screen", {3, 3}, {1500, 700}, {1500, 700}, 651, 550, 270, 200, false},
    {"3x3 resized: the window's far corner", {3, 3}, {1500, 700}, {1500, 700}, 1499, 699, 694, 274, false},
    {"3x3 resized: left of the window", {3, 3}, {1500, 700}, {1500, 700}, -40, 475, -1, 162, false},
    {"3x3 resized: right of the window", {3, 3}, {1500, 700}, {1500, 700}, 2000, 475, 945, 162, false},
    {"3x3 resized: above the window", {3, 3}, {1500, 700}, {1500, 700}, 651, -10, 270, -1, false},
    {"3x3 resized, desktop scaled by two: e2's middle", {3, 3}, {750, 350}, {1500, 700}, 325, 237, 270, 162, true},
    {"3x3 resized, desktop scaled by two: the border", {3, 3}, {750, 350}, {1500, 700}, 54, 237, -1, 162, false},
    {"1x1 in a square window: the middle", {1, 1}, {1000, 1000}, {1000, 1000}, 500, 500, 320, 100, true},
    {"1x1 in a square window: above the screen", {1, 1}, {1000, 1000}, {1000, 1000}, 500, 399, 320, -1, false},
};

}  // namespace

TEST(WindowLayout, PointerIsTheScreenPixelUnderIt) {
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.what);
        // The rectangle is in pixels, so it comes from the drawing's size; tohost gets both sizes
        // to bring the pointer's points to the same unit.
        const ScreenRect r = layout(c.drawing.w, c.drawing.h, c.scale.x, c.scale.y);
        int x = -2, y = -2;
        const bool inside = tohost(r, c.window.w, c.window.h, c.drawing.w, c.drawing.h, c.wx, c.wy, x, y);
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}
