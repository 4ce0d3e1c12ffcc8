#include "platform/windowlayout.h"

#include "platform/display.h"

namespace lw {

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
    int k = 1;
    while (SCREENW * ux * (k + 1) + 16 * ux * (k + 1) <= w && SCREENH * uy * (k + 1) + 8 * uy * (k + 1) <= h) ++k;
    ScreenRect r;
    r.w = SCREENW * ux * k;
    r.h = SCREENH * uy * k;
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
    if (wx < screen.x) x = -1;
    if (wy < screen.y) y = -1;
    return inside;
}

}  // namespace lw
