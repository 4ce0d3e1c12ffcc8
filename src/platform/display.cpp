// The emulated display: a 640x200 one-bit graphics screen and an 80x25 text
// screen of characters and attributes, both in 8x8 cells, with the text cursor,
// the drawing region and the image operations.
#include "platform/display.h"

#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/machine.h"

namespace lw {

namespace {

// One object holds everything the screens need, so displayreset can replace it whole. Both
// memories exist at once and `mode` picks the one that is drawn on and shown, though gettextscreen
// and puttextscreen reach text memory in either mode.
struct Display {
    int mode = TEXTMODE;
    uint8_t pixels[SCREENBYTES];           // graphics memory
    uint8_t chars[TEXTROWS][TEXTCOLS];     // text memory
    uint8_t attrs[TEXTROWS][TEXTCOLS];
    int fg = 7, bg = 0, border = 0;
    int row = 1, col = 1;                  // text cursor, 1-based; col 81 = wrap pending
    bool cursoron = false;
    bool view = false;
    int vx1 = 0, vy1 = 0, vx2 = SCREENW - 1, vy2 = SCREENH - 1;
    uint32_t changes = 0;
};

Display d;

// Only three bits of background are kept, so bit 7 of the attribute stays clear: white (7) on blue
// (1) gives 0x17.
uint8_t currentattr() { return static_cast<uint8_t>(((d.bg & 7) << 4) | (d.fg & 15)); }

// Corners are inclusive and must lie on the screen. It works bit by bit because a region may begin
// or end inside a byte whose other pixels must stay: x = 10 clears only 0x20 of byte 1.
void clearpixels(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
        uint8_t* rowp = d.pixels + y * (SCREENW / 8);
        for (int x = x1; x <= x2; ++x) rowp[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
}

// Rows and columns count from 0 here and both ends are included, while putcell and the cursor
// count from 1.
void cleartext(int top, int left, int bottom, int right, uint8_t attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            d.chars[r][c] = ' ';
            d.attrs[r][c] = attr;
        }
}

// No range check is made here or in setpixel: getimage and putimage test the whole rectangle
// before they loop.
bool getpixel(int x, int y) { return (d.pixels[y * (SCREENW / 8) + (x >> 3)] >> (7 - (x & 7))) & 1; }

void setpixel(int x, int y, bool on) {
    uint8_t& b = d.pixels[y * (SCREENW / 8) + (x >> 3)];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    b = on ? (b | bit) : (b & ~bit);
}

// Put one character into the cell under the cursor (no cursor movement).
void putcell(int row, int col, uint8_t ch) {
    if (d.mode == TEXTMODE) {
        uint8_t& c = d.chars[row - 1][col - 1];
        uint8_t& a = d.attrs[row - 1][col - 1];
        const uint8_t attr = currentattr();
        // Writing what is already there is not counted as a change, so a program that repaints the
        // same text causes no new frame.
        if (c != ch || a != attr) {
            c = ch;
            a = attr;
            markchanged();
        }
        return;
    }
    bool changed = false;
    for (int i = 0; i < 8; ++i) {
        // A cell is exactly one byte wide, so the column is a byte offset: the top line of row 2,
        // column 3 is byte 8 * 80 + 2 = 642. The glyph replaces the whole cell, with no regard for
        // the colours or the drawing region.
        uint8_t& b = d.pixels[((row - 1) * 8 + i) * (SCREENW / 8) + (col - 1)];
        if (b != font437[ch][i]) {
            b = font437[ch][i];
            changed = true;
        }
    }
    if (changed) markchanged();
}

// Scroll text rows 1 to 24 up by one row, across the whole width.
void scrollup() {
    if (d.mode == TEXTMODE) {
        // The source and target rows overlap, hence memmove. Moving 23 rows and blanking index 23
        // leaves row 25 as it was.
        std::memmove(d.chars[0], d.chars[1], 23 * TEXTCOLS);
        std::memmove(d.attrs[0], d.attrs[1], 23 * TEXTCOLS);
        cleartext(23, 0, 23, TEXTCOLS - 1, currentattr());
    } else {
        const int rowbytes = SCREENW / 8;
        std::memmove(d.pixels, d.pixels + 8 * rowbytes, 23 * 8 * rowbytes);
        std::memset(d.pixels + 23 * 8 * rowbytes, 0, 8 * rowbytes);
    }
    markchanged();
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void displayreset() {
    d = Display{};
    std::memset(d.pixels, 0, sizeof d.pixels);
    cleartext(0, 0, TEXTROWS - 1, TEXTCOLS - 1, 0x07);
    markchanged();
}

void markchanged() { ++d.changes; }
uint32_t displaychanges() { return d.changes; }

void screenmode(int mode) {
    mode = mode == GRAPHICSMODE ? GRAPHICSMODE : TEXTMODE;
    // The early return also keeps the picture, colours, cursor and drawing region; only a real
    // switch clears them.
    if (mode == d.mode) return;  // setting the mode in force changes nothing
    d.mode = mode;
    d.fg = 7;
    d.bg = 0;
    d.border = 0;
    // Both memories are cleared, not just the one for the new mode, so nothing old shows after a
    // later switch.
    std::memset(d.pixels, 0, sizeof d.pixels);
    cleartext(0, 0, TEXTROWS - 1, TEXTCOLS - 1, 0x07);
    d.view = false;
    d.vx1 = 0, d.vy1 = 0, d.vx2 = SCREENW - 1, d.vy2 = SCREENH - 1;
    d.row = 1, d.col = 1;
    d.cursoron = false;
    markchanged();
}

int currentmode() { return d.mode; }

// In text mode the blanks take the current colours and row 25 is cleared too. The cursor goes home
// in every case, even when only the drawing region was cleared.
void cls() {
    if (d.mode == TEXTMODE) {
        cleartext(0, 0, TEXTROWS - 1, TEXTCOLS - 1, currentattr());
    } else if (d.view) {
        clearpixels(d.vx1, d.vy1, d.vx2, d.vy2);
    } else {
        std::memset(d.pixels, 0, sizeof d.pixels);
    }
    d.row = 1, d.col = 1;
    markchanged();
}

// Clamping to column 80 means a wrap left pending at column 81 is dropped by any locate. A move
// counts as a change only while the cursor can be seen.
void locate(int row, int col) {
    d.row = clampi(row, 1, TEXTROWS);
    d.col = clampi(col, 1, TEXTCOLS);
    if (d.cursoron) markchanged();
}

int cursorrow() { return d.row; }
int cursorcol() { return d.col; }

void showcursor(bool on) {
    if (d.cursoron != on) markchanged();
    d.cursoron = on;
}
bool cursorshown() { return d.cursoron; }

// Cells already written keep their attributes; the colours apply to later writes and clears.
// Values are masked, not refused: textcolor(20, 9, 0) sets 4 on 1.
void textcolor(int fg, int bg, int border) {
    d.fg = fg & 15;
    d.bg = bg & 7;
    d.border = border & 15;
    markchanged();
}

int bordercolor() { return d.mode == TEXTMODE ? d.border : 0; }

// The wrap is put off until another character comes, so filling column 80 of row 24 does not
// scroll yet. Each byte is drawn as a glyph; codes such as 10 or 13 do not move the cursor here.
void writechar(uint8_t ch) {
    if (d.col > TEXTCOLS) lineend();
    putcell(d.row, d.col, ch);
    ++d.col;
    if (d.cursoron) markchanged();
}

void writetext(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) writechar(static_cast<uint8_t>(text[i]));
}

void writetext(const char* text) { writetext(text, std::strlen(text)); }

void lineend() {
    d.col = 1;
    // From row 25 the cursor goes back to row 24 and the text on row 25 stays, since scrollup does
    // not touch it.
    if (d.row >= 24) {
        scrollup();
        d.row = 24;
    } else {
        ++d.row;
    }
    if (d.cursoron) markchanged();
}

// Cells passed over are not blanked. From column 30, tabto(20) moves to column 20 of the next row,
// scrolling when lineend does.
void tabto(int col) {
    if (d.col > col) lineend();
    d.col = clampi(col, 1, TEXTCOLS);
}

int numbertext(long n, char* out) {
    char digits[24];
    int nd = 0;
    // Negating in unsigned arithmetic keeps the most negative long defined, where -n would
    // overflow.
    unsigned long v = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    // Digits come out lowest first and are reversed below. The test stands at the end so that 0
    // still yields one digit, giving " 0" and length 2.
    do {
        digits[nd++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int len = 0;
    out[len++] = n < 0 ? '-' : ' ';
    while (nd > 0) out[len++] = digits[--nd];
    out[len] = 0;
    return len;
}

void writenumber(long n) {
    char text[26];
    const int len = numbertext(n, text);
    // The blank overwrites the terminating null, so the text must be written by length: 7 becomes
    // " 7 ", three characters.
    text[len] = ' ';
    writetext(text, static_cast<size_t>(len) + 1);
}

// Graphics memory keeps no characters, so there the cell's eight bytes are compared with every
// glyph of the font. A cell with anything else drawn in it matches none and gives 0.
int screenchar(int row, int col) {
    row = clampi(row, 1, TEXTROWS);
    col = clampi(col, 1, TEXTCOLS);
    if (d.mode == TEXTMODE) return d.chars[row - 1][col - 1];
    uint8_t cell[8];
    for (int i = 0; i < 8; ++i) cell[i] = d.pixels[((row - 1) * 8 + i) * (SCREENW / 8) + (col - 1)];
    // Printable characters first, so a blank cell reads as a blank.
    for (int pass = 0; pass < 2; ++pass) {
        for (int ch = 0; ch < 256; ++ch) {
            const bool printable = ch >= 32 && ch < 127;
            // The first pass takes codes 32 to 126 and the second the rest; among equal glyphs
            // within a pass the lowest code wins.
            if (printable != (pass == 0)) continue;
            if (std::memcmp(cell, font437[ch], 8) == 0) return ch;
        }
    }
    return 0;
}

void setview(int x1, int y1, int x2, int y2) {
    d.view = true;
    // Corners are put in order before clamping, so x1 = 700 with x2 = 100 gives columns 100 to
    // 639. A region wholly off the screen shrinks to its edge instead of becoming empty.
    d.vx1 = clampi(x1 < x2 ? x1 : x2, 0, SCREENW - 1);
    d.vx2 = clampi(x1 < x2 ? x2 : x1, 0, SCREENW - 1);
    d.vy1 = clampi(y1 < y2 ? y1 : y2, 0, SCREENH - 1);
    d.vy2 = clampi(y1 < y2 ? y2 : y1, 0, SCREENH - 1);
}

void clearview() {
    d.view = false;
    d.vx1 = 0, d.vy1 = 0, d.vx2 = SCREENW - 1, d.vy2 = SCREENH - 1;
}

bool viewset() { return d.view; }

// Drawing the same image twice at one place restores what was there. The image starts with width
// and height, two bytes each with the low byte first, then rows padded to whole bytes.
void putxor(int x, int y, const uint8_t* image) {
    const int w = image[0] | (image[1] << 8);
    const int h = image[2] | (image[3] << 8);
    // The image must fit the drawing region entirely; it is not clipped. This test is also what
    // keeps the writes below inside graphics memory.
    const bool inside = d.mode == GRAPHICSMODE && w > 0 && h > 0 && x >= d.vx1 && y >= d.vy1 &&
                        x + w - 1 <= d.vx2 && y + h - 1 <= d.vy2;
    if (!inside) {
        raiseerror(5);  // illegal function call: nothing is drawn
        return;
    }
    const int rowbytes = (w + 7) / 8;
    const int shift = x & 7;
    const uint8_t* src = image + 4;
    for (int r = 0; r < h; ++r, src += rowbytes) {
        uint8_t* dst = d.pixels + (y + r) * (SCREENW / 8) + (x >> 3);
        for (int b = 0; b < rowbytes; ++b) {
            uint8_t bits = src[b];
            const int remaining = w - b * 8;
            // Padding bits after the last pixel are masked off so they cannot flip pixels: with w
            // = 10 the second byte holds two pixels and keeps only 0xC0.
            if (remaining < 8) bits &= static_cast<uint8_t>(0xFF << (8 - remaining));
            dst[b] ^= static_cast<uint8_t>(bits >> shift);
            if (shift != 0 && bits != 0) {
                const uint8_t spill = static_cast<uint8_t>(bits << (8 - shift));
                // With shift 5, a byte 0xFF puts 0x07 in this byte and 0xF8 in the next. Testing
                // for zero matters at the right edge: a 3-pixel image at x = 637 spills nothing,
                // and the next byte belongs to another row or lies past the memory.
                if (spill != 0) dst[b + 1] ^= spill;
            }
        }
    }
    markchanged();
}

void getimage(int x1, int y1, int x2, int y2, uint8_t* buffer, size_t capacity) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // Four header bytes plus whole-byte rows: 10 by 4 pixels needs 4 + 4 * 2 = 12. When the check
    // fails the buffer is left untouched.
    const size_t need = 4 + static_cast<size_t>(h) * static_cast<size_t>((w + 7) / 8);
    if (d.mode != GRAPHICSMODE || x1 < 0 || y1 < 0 || x2 >= SCREENW || y2 >= SCREENH || need > capacity) {
        raiseerror(5);
        return;
    }
    buffer[0] = static_cast<uint8_t>(w), buffer[1] = static_cast<uint8_t>(w >> 8);
    buffer[2] = static_cast<uint8_t>(h), buffer[3] = static_cast<uint8_t>(h >> 8);
    uint8_t* out = buffer + 4;
    const int rowbytes = (w + 7) / 8;
    for (int r = 0; r < h; ++r, out += rowbytes) {
        // Rows are repacked so that column x1 becomes the top bit of the first byte; clearing
        // first leaves the padding bits 0.
        std::memset(out, 0, static_cast<size_t>(rowbytes));
        for (int c = 0; c < w; ++c)
            if (getpixel(x1 + c, y1 + r)) out[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
    }
}

// Unlike putxor this overwrites, so 0 bits in the image turn pixels off. Drawing pixel by pixel
// needs no shifting or masking of padding.
void putimage(int x, int y, const uint8_t* buffer) {
    const int w = buffer[0] | (buffer[1] << 8);
    const int h = buffer[2] | (buffer[3] << 8);
    if (d.mode != GRAPHICSMODE || w <= 0 || h <= 0 || x < d.vx1 || y < d.vy1 || x + w - 1 > d.vx2 ||
        y + h - 1 > d.vy2) {
        raiseerror(5);
        return;
    }
    const uint8_t* src = buffer + 4;
    const int rowbytes = (w + 7) / 8;
    for (int r = 0; r < h; ++r, src += rowbytes)
        for (int c = 0; c < w; ++c) setpixel(x + c, y + r, (src[c >> 3] >> (7 - (c & 7))) & 1);
    markchanged();
}

void scrollwindow(int function, int lines, int attr, int top, int left, int bottom, int right) {
    // Only the low byte of each argument counts, then it is clamped: -1 becomes 255 and so the
    // last row or column.
    top = clampi(top & 0xFF, 0, TEXTROWS - 1), bottom = clampi(bottom & 0xFF, 0, TEXTROWS - 1);
    left = clampi(left & 0xFF, 0, TEXTCOLS - 1), right = clampi(right & 0xFF, 0, TEXTCOLS - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    lines &= 0xFF;
    // No lines, or more than the window has, means blanking the whole window; the move loop then
    // runs zero times.
    if (lines == 0 || lines > height) lines = height;
    const bool up = (function & 0xFF) == 6;
    if (!up && (function & 0xFF) != 7) return;
    // Move the rows that stay, then blank the rows that come in.
    for (int i = 0; i < height - lines; ++i) {
        // Rows are copied starting at the edge they move towards, so each is read before it is
        // overwritten. Up by 1 in rows 2 to 5 copies 3 to 2, 4 to 3, 5 to 4, then blanks 5.
        const int to = up ? top + i : bottom - i;
        const int from = up ? to + lines : to - lines;
        if (d.mode == TEXTMODE) {
            for (int c = left; c <= right; ++c) {
                d.chars[to][c] = d.chars[from][c];
                d.attrs[to][c] = d.attrs[from][c];
            }
        } else {
            for (int p = 0; p < 8; ++p)
                std::memcpy(d.pixels + (to * 8 + p) * (SCREENW / 8) + left,
                            d.pixels + (from * 8 + p) * (SCREENW / 8) + left, static_cast<size_t>(right - left + 1));
        }
    }
    for (int i = 0; i < lines; ++i) {
        const int r = up ? bottom - i : top + i;
        if (d.mode == TEXTMODE) {
            // The attribute matters only in text mode; graphics rows come in black.
            cleartext(r, left, r, right, static_cast<uint8_t>(attr));
        } else {
            for (int p = 0; p < 8; ++p)
                std::memset(d.pixels + (r * 8 + p) * (SCREENW / 8) + left, 0, static_cast<size_t>(right - left + 1));
        }
    }
    markchanged();
}

void gettextscreen(uint8_t* buffer) {
    std::memcpy(buffer, d.chars, sizeof d.chars);
    std::memcpy(buffer + sizeof d.chars, d.attrs, sizeof d.attrs);
}

// The buffer must be laid out as gettextscreen fills it. Cursor and current colours are not part
// of it.
void puttextscreen(const uint8_t* buffer) {
    std::memcpy(d.chars, buffer, sizeof d.chars);
    std::memcpy(d.attrs, buffer + sizeof d.chars, sizeof d.attrs);
    markchanged();
}

const uint8_t* graphicsmemory() { return d.pixels; }
uint8_t textcharat(int row, int col) { return d.chars[clampi(row, 1, 25) - 1][clampi(col, 1, 80) - 1]; }
uint8_t textattrat(int row, int col) { return d.attrs[clampi(row, 1, 25) - 1][clampi(col, 1, 80) - 1]; }

uint32_t palettecolor(int index) {
    static const uint32_t cga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return cga[index & 15];
}

namespace {

// The mouse pointer: an arrow, 1 = white, 2 = black outline.
constexpr int POINTERW = 7, POINTERH = 11;
// A '.' lets the picture show through. The top left corner of the shape is placed at the pointer
// position.
const char* const pointershape[POINTERH] = {
    "2......", "22.....", "212....", "2112...", "21112..", "211112.",
    "2111112", "211222.", "2122...", "22.2...", "2......",
};

void drawoverlays(uint32_t* px) {
    if (d.cursoron) {
        const uint32_t colour = d.mode == TEXTMODE ? palettecolor(d.fg) : 0xFFFFFF;
        // A pending wrap (column 81) is shown in column 80, as there is no cell beyond it.
        const int col = clampi(d.col, 1, TEXTCOLS);
        for (int y = (d.row - 1) * 8 + 6; y <= (d.row - 1) * 8 + 7; ++y)
            for (int x = (col - 1) * 8; x < col * 8; ++x) px[y * SCREENW + x] = colour;
    }
    if (pointervisible()) {
        int mx = 0, my = 0;
        pointerposition(mx, my);
        for (int r = 0; r < POINTERH; ++r)
            for (int c = 0; c < POINTERW; ++c) {
                const int x = mx + c, y = my + r;
                if (x >= SCREENW || y >= SCREENH || pointershape[r][c] == '.') continue;
                px[y * SCREENW + x] = pointershape[r][c] == '1' ? 0xFFFFFF : 0x000000;
            }
    }
}

}  // namespace

void renderscreen(uint32_t* px, bool overlays) {
    if (d.mode == GRAPHICSMODE) {
        // A byte of graphics memory is eight pixels, most significant bit leftmost.
        for (int i = 0; i < SCREENBYTES; ++i) {
            const uint8_t b = d.pixels[i];
            uint32_t* out = px + i * 8;
            for (int bit = 0; bit < 8; ++bit) out[bit] = (b & (0x80 >> bit)) != 0 ? 0xFFFFFF : 0x000000;
        }
    } else {
        for (int r = 0; r < TEXTROWS; ++r)
            for (int c = 0; c < TEXTCOLS; ++c) {
                const uint8_t* glyph = font437[d.chars[r][c]];
                // Bit 7 of an attribute is ignored here, though puttextscreen and scrollwindow can
                // store it.
                const uint32_t fg = palettecolor(d.attrs[r][c] & 15), bg = palettecolor((d.attrs[r][c] >> 4) & 7);
                for (int i = 0; i < 8; ++i)
                    for (int b = 0; b < 8; ++b)
                        px[(r * 8 + i) * SCREENW + c * 8 + b] = (glyph[i] >> (7 - b)) & 1 ? fg : bg;
            }
    }
    if (overlays) drawoverlays(px);
}

namespace {

bool tilediffers(const uint32_t* now, const uint32_t* shown, int tx, int ty) {
    for (int y = ty * AREATILEH; y < (ty + 1) * AREATILEH; ++y) {
        const size_t at = static_cast<size_t>(y) * SCREENW + static_cast<size_t>(tx) * AREATILEW;
        if (std::memcmp(now + at, shown + at, AREATILEW * sizeof(uint32_t)) != 0) return true;
    }
    return false;
}

}  // namespace

// `max` must be at least 1. Tiles are scanned row by row, and `shown` is brought up to date as the
// scan goes, so a second call with the same picture returns 0.
int changedareas(const uint32_t* now, uint32_t* shown, Area* out, int max) {
    constexpr int TILESX = SCREENW / AREATILEW, TILESY = SCREENH / AREATILEH;
    int n = 0;
    for (int ty = 0; ty < TILESY; ++ty) {
        // A whole row of tiles that is the same, tested at once.
        const size_t rowat = static_cast<size_t>(ty) * AREATILEH * SCREENW;
        if (std::memcmp(now + rowat, shown + rowat, AREATILEH * SCREENW * sizeof(uint32_t)) == 0) continue;
        for (int tx = 0; tx < TILESX;) {
            if (!tilediffers(now, shown, tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < TILESX && tilediffers(now, shown, end, ty)) ++end;
            // A change from x = 20 to 59 touches tiles 0 and 1 and gives one area with x = 0 and w
            // = 64.
            const Area a{tx * AREATILEW, ty * AREATILEH, (end - tx) * AREATILEW, AREATILEH};
            tx = end;
            // The same run as one of the row above: that area grows down.
            bool joined = false;
            for (int i = 0; i < n; ++i)
                if (out[i].x == a.x && out[i].w == a.w && out[i].y + out[i].h == a.y) {
                    out[i].h += AREATILEH;
                    joined = true;
                    break;
                }
            if (joined) continue;
            if (n == max) {
                // No room: the last area takes everything from its top down.
                Area& last = out[max - 1];
                // Returning at once is right because this area now reaches the bottom of the
                // screen, and the copy below brings `shown` in line for all of it.
                last = Area{0, last.y < a.y ? last.y : a.y, SCREENW, SCREENH - (last.y < a.y ? last.y : a.y)};
                for (int y = last.y; y < SCREENH; ++y)
                    std::memcpy(shown + y * SCREENW, now + y * SCREENW, SCREENW * sizeof(uint32_t));
                return n;
            }
            out[n++] = a;
        }
        // Copied only after the whole row of tiles was scanned, because tilediffers still needs
        // the old pixels.
        for (int y = ty * AREATILEH; y < (ty + 1) * AREATILEH; ++y)
            std::memcpy(shown + static_cast<size_t>(y) * SCREENW, now + static_cast<size_t>(y) * SCREENW,
                        SCREENW * sizeof(uint32_t));
    }
    return n;
}

}  // namespace lw
