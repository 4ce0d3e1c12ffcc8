// Where the 640x200 screen goes in a window of any size, and which screen
// pixel lies under a point of the window: sums over sizes only, so that they
// can be tried without a window.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace lw {

// The screen's rectangle in the window's drawing area, in its pixels.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The smallest step with the scale's shape: 1x2 for 2x4.
void scalestep(int scalex, int scaley, int& stepx, int& stepy);

// The screen's place in a drawing area of w x h pixels at the scale
// scalex x scaley (LINEWISE_SCALE).
ScreenRect layout(int w, int h, int scalex, int scaley);

// The screen pixel (x, y) under the window point (wx, wy), for a window of
// ww x wh points drawn in rw x rh pixels with the screen at `screen`; true
// when the point is over the screen. Left of or above the screen, x or y is -1.
bool tohost(const ScreenRect& screen, int ww, int wh, int rw, int rh, int wx, int wy, int& x, int& y);

// A window's pixels in memory: `bytes` a pixel (2, 3 or 4, least
// significant byte first), each colour's bits shifted into place after
// dropping its `loss` lowest.
struct PixelLayout {
    int bytes = 4;
    int rshift = 16, gshift = 8, bshift = 0;
    int rloss = 0, gloss = 0, bloss = 0;
};
struct WindowPixels {
    uint8_t* pixels;
    int w, h, pitch;  // in pixels, pixels, bytes
    PixelLayout layout;
};

// The window rectangle that the screen area covers, the screen being at `at`.
ScreenRect windowarea(const Area& area, const ScreenRect& at);
// Draws the screen pixels of `area` of the 640x200 `picture` (0xRRGGBB), each
// as a block of whole window pixels, into the window; what lies outside the
// window is left out. Returns the window rectangle drawn (clipped).
ScreenRect drawarea(const uint32_t* picture, const Area& area, const ScreenRect& at, const WindowPixels& window);
// Fills the window but for the screen's rectangle with a colour (0xRRGGBB).
void drawborder(uint32_t colour, const ScreenRect& at, const WindowPixels& window);

}  // namespace lw
