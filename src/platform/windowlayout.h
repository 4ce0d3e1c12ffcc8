// Where the 640x200 screen goes in a window of any size, and which screen
// pixel lies under a point of the window: sums over sizes only, so that they
// can be tried without a window.
#pragma once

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

}  // namespace lw
