#include "graphics/arrows.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/input.h"

namespace lw {

namespace {

constexpr int W = 480, H = 200, ROWBYTES = W / 8;
// The picture of the marks shown, in image layout (width, height, rows).
uint8_t picture[4 + ROWBYTES * H];
bool shown = false;

void plot(int x, int y) {
    if (x < 0 || x >= W || y < 0 || y >= H) return;
    picture[4 + y * ROWBYTES + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Whether step k of a line of this colour is drawn: G solid, R dashed, Y dotted, B dash-dotted.
bool inked(char colour, int k) {
    switch (colour) {
    case 'R': return k % 9 < 6;
    case 'Y': return k % 3 == 0;
    case 'B': return k % 12 < 6 || k % 12 == 8;
    default: return true;
    }
}

// A line two pixels wide; every pixel is set once whatever crosses it, so
// the picture toggles off exactly.
void line(int x0, int y0, int x1, int y1, char colour, int& k) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (inked(colour, k++)) {
            plot(x0, y0);
            plot(x0 + 1, y0);
        }
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

Pixel centre(int square) {
    const Pixel c = cornerof(square);
    return Pixel{static_cast<int16_t>(c.x + 30), static_cast<int16_t>(c.y + 12)};
}

// The shaft from the middle of one square to the head's point near the middle
// of the other, and the two strokes of the head, worked out where a screen
// pixel is twice as high as it is wide.
void arrow(int from, int to, char colour) {
    const Pixel a = centre(from), b = centre(to);
    const double ux = b.x - a.x, uy = 2.0 * (b.y - a.y), len = std::sqrt(ux * ux + uy * uy);
    if (len == 0) return;
    const double nx = ux / len, ny = uy / len;
    const int tipx = static_cast<int>(std::lround(b.x - nx * 8)), tipy = static_cast<int>(std::lround(b.y - ny * 8 / 2));
    int k = 0;
    line(a.x, a.y, tipx, tipy, colour, k);
    for (const int side : {-1, 1}) {
        const double hx = -nx * 16 + side * -ny * 10, hy = -ny * 16 + side * nx * 10;
        int j = 0;
        line(tipx, tipy, static_cast<int>(std::lround(tipx + hx)), static_cast<int>(std::lround(tipy + hy / 2)), 'G', j);
    }
}

// A frame three pixels inside the square.
void frame(int square, char colour) {
    const Pixel c = cornerof(square);
    const int x0 = c.x + 3, y0 = c.y + 2, x1 = c.x + 55, y1 = c.y + 22;
    int k = 0;
    line(x0, y0, x1, y0, colour, k);
    line(x1, y0, x1, y1, colour, k);
    line(x1, y1, x0, y1, colour, k);
    line(x0, y1, x0, y0, colour, k);
}

void toggle() {
    mousecall(2);
    putxor(0, 0, picture);
    mousecall(1);
}

}  // namespace

void hidemarks() {
    if (!shown) return;
    toggle();
    shown = false;
}

void showmarks(const BoardMarks& marks) {
    hidemarks();
    if (marks.empty()) return;
    std::memset(picture, 0, sizeof picture);
    picture[0] = W & 0xFF, picture[1] = W >> 8, picture[2] = H, picture[3] = 0;
    for (int i = 0; i < marks.squares; ++i) frame(marks.square[i], marks.squarecolour[i]);
    for (int i = 0; i < marks.arrows; ++i) arrow(marks.arrowfrom[i], marks.arrowto[i], marks.arrowcolour[i]);
    toggle();
    shown = true;
}

bool marksshown() { return shown; }

void forgetmarks() { shown = false; }

}  // namespace lw
