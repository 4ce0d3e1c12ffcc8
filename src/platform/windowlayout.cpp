/*
 * Fits the screen into a window as blocks of whole pixels, maps window points back to screen
 * pixels, and paints picture and border into the window's memory. The rectangle from layout is
 * what the other functions work from: they recover the block size or the offset from it. It may
 * reach beyond a small window, so both drawing functions clip it first.
 */
#include "platform/windowlayout.h"

#include <cstring>

#include "platform/display.h"

namespace lw {

// Divides both scales by their greatest common divisor, found by Euclid's method: 6x4 gives 3x2.
// At least one scale must be nonzero, since g becomes the divisor.
void scalestep(int scalex, int scaley, int& stepx, int& stepy) {
    int g = scalex, r = scaley;
    while (r != 0) {
        const int t = g % r;
        g = r;
        r = t;
    }
    stepx = scalex / g;
    stepy = scaley / g;
}

ScreenRect layout(int w, int h, int scalex, int scaley) {
    // The largest whole multiple of the scale's smallest step (1x2 for 2x4)
    // that fits inside the border keeps the shape and the pixels crisp.
    int ux = 1, uy = 1;
    scalestep(scalex, scaley, ux, uy);
    // One step is the minimum even when the window is too small. At step 1x2, k = 2 needs 1280 +
    // 32 = 1312 by 800 + 32 = 832 pixels.
    int k = 1;
    while (SCREENW * ux * (k + 1) + 16 * ux * (k + 1) <= w && SCREENH * uy * (k + 1) + 8 * uy * (k + 1) <= h) ++k;
    ScreenRect r;
    r.w = SCREENW * ux * k;
    r.h = SCREENH * uy * k;
    // Negative when the screen is wider than the window, which centres the part that shows.
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

bool tohost(const ScreenRect& screen, int ww, int wh, int rw, int rh, int wx, int wy, int& x, int& y) {
    // Window points to drawing pixels: they differ on a screen scaled by the desktop.
    if (ww > 0 && wh > 0) wx = wx * rw / ww, wy = wy * rh / wh;
    const bool inside = wx >= screen.x && wy >= screen.y && wx < screen.x + screen.w && wy < screen.y + screen.h;
    x = (wx - screen.x) * SCREENW / (screen.w > 0 ? screen.w : 1);
    y = (wy - screen.y) * SCREENH / (screen.h > 0 ? screen.h : 1);
    // Division truncates towards zero, so a point just left of the screen would otherwise count as
    // column 0. Past the right or bottom edge the result is not limited.
    if (wx < screen.x) x = -1;
    if (wy < screen.y) y = -1;
    return inside;
}

namespace {

// With rloss 3 and rshift 11, red 0xFF becomes 31 and lands as 0xF800.
uint32_t packed(uint32_t rgb, const PixelLayout& l) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return ((r >> l.rloss) << l.rshift) | ((g >> l.gloss) << l.gshift) | ((b >> l.bloss) << l.bshift);
}

void put(uint8_t* at, uint32_t value, int bytes) {
    if (bytes == 4) {
        std::memcpy(at, &value, 4);  // the host's order, as the window's pixels are
        return;
    }
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// `r` cut to the window.
ScreenRect clipped(ScreenRect r, int w, int h) {
    // The width shrinks before x is reset, as it needs the old x: x -10, w 100 becomes x 0, w 90.
    if (r.x < 0) r.w += r.x, r.x = 0;
    if (r.y < 0) r.h += r.y, r.y = 0;
    if (r.x + r.w > w) r.w = w - r.x;
    if (r.y + r.h > h) r.h = h - r.y;
    // A rectangle wholly outside ends up with a negative size, made empty here.
    if (r.w < 0) r.w = 0;
    if (r.h < 0) r.h = 0;
    return r;
}

// Has no bounds check of its own: the rectangle must lie inside the window.
void fill(const ScreenRect& r, uint32_t value, const WindowPixels& win) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint8_t* row = win.pixels + static_cast<size_t>(y) * static_cast<size_t>(win.pitch);
        for (int x = r.x; x < r.x + r.w; ++x) put(row + static_cast<size_t>(x) * win.layout.bytes, value, win.layout.bytes);
    }
}

}  // namespace

ScreenRect windowarea(const Area& area, const ScreenRect& at) {
    // Blocks are whole pixels, so a 1280x800 screen has blocks of 2x4.
    const int fx = at.w / SCREENW, fy = at.h / SCREENH;
    return ScreenRect{at.x + area.x * fx, at.y + area.y * fy, area.w * fx, area.h * fy};
}

ScreenRect drawarea(const uint32_t* picture, const Area& area, const ScreenRect& at, const WindowPixels& win) {
    const int fx = at.w / SCREENW, fy = at.h / SCREENH;
    const ScreenRect r = clipped(windowarea(area, at), win.w, win.h);
    if (r.w == 0 || r.h == 0 || fx < 1 || fy < 1) return r;
    const int bytes = win.layout.bytes;
    // Neighbouring pixels often share a colour, so the last conversion is reused; the pair starts
    // out valid for black.
    uint32_t lastrgb = 0, lastvalue = packed(0, win.layout);
    // Each screen row once into the window's first row of its block, copied down the rest.
    for (int wy = r.y; wy < r.y + r.h;) {
        const int sy = (wy - at.y) / fy;
        uint8_t* first = win.pixels + static_cast<size_t>(wy) * static_cast<size_t>(win.pitch);
        for (int wx = r.x; wx < r.x + r.w; ++wx) {
            const uint32_t rgb = picture[sy * SCREENW + (wx - at.x) / fx];
            if (rgb != lastrgb) lastrgb = rgb, lastvalue = packed(rgb, win.layout);
            put(first + static_cast<size_t>(wx) * bytes, lastvalue, bytes);
        }
        // Clipping can start inside a block: with at.y -3 and fy 4, the first block has only
        // window row 0 left.
        const int blockend = at.y + (sy + 1) * fy;
        const int end = blockend < r.y + r.h ? blockend : r.y + r.h;
        for (int y = wy + 1; y < end; ++y)
            std::memcpy(win.pixels + static_cast<size_t>(y) * static_cast<size_t>(win.pitch) + static_cast<size_t>(r.x) * bytes,
                        first + static_cast<size_t>(r.x) * bytes, static_cast<size_t>(r.w) * bytes);
        wy = end;
    }
    return r;
}

void drawborder(uint32_t colour, const ScreenRect& at, const WindowPixels& win) {
    const uint32_t value = packed(colour, win.layout);
    const ScreenRect inner = clipped(at, win.w, win.h);
    // Top and bottom strips span the full width, the side strips only the screen's height, so no
    // pixel is filled twice.
    fill(ScreenRect{0, 0, win.w, inner.y}, value, win);
    fill(ScreenRect{0, inner.y + inner.h, win.w, win.h - inner.y - inner.h}, value, win);
    fill(ScreenRect{0, inner.y, inner.x, inner.h}, value, win);
    fill(ScreenRect{inner.x + inner.w, inner.y, win.w - inner.x - inner.w, inner.h}, value, win);
}

}  // namespace lw
