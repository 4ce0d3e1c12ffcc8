// The screens: 640x200 two-colour graphics and 80x25 colour text in 8x8
// character cells, the drawing region, images by exclusive-or, scrolling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

constexpr int TEXTMODE = 0;      // 80x25, 16 colours
constexpr int GRAPHICSMODE = 2;  // 640x200, two colours
constexpr int SCREENW = 640, SCREENH = 200, SCREENBYTES = SCREENW / 8 * SCREENH;
constexpr int TEXTROWS = 25, TEXTCOLS = 80;

void screenmode(int mode);  // switch mode: clears the screen, default colours
int currentmode();
void cls();                 // graphics: only the drawing region while one is set
void locate(int row, int col);
int cursorrow();
int cursorcol();            // 81 means "past the last column": the next character wraps
void showcursor(bool on);
bool cursorshown();
void textcolor(int fg, int bg, int border);
int bordercolor();

void writechar(uint8_t ch);
void writetext(const char* text);
void writetext(const char* text, size_t len);
void lineend();             // on row 24 or 25 scrolls rows 1 to 24 up by one row
void tabto(int col);        // to column col of this row, or of the next one when past it
void writenumber(long n);   // number format: " 7 ", "-7 "
int numbertext(long n, char* out);  // " 7" or "-7", no trailing blank; returns the length
int screenchar(int row, int col);   // character shown at a text position

// Drawing region (clip rectangle, inclusive corners); graphics coordinates stay absolute.
void setview(int x1, int y1, int x2, int y2);
void clearview();
bool viewset();
// Draw an image (width, height, rows: the screen's own bitmap layout) by
// exclusive-or; raises error 5 and draws nothing when it leaves the drawing region.
void putxor(int x, int y, const uint8_t* image);
// Copy a screen rectangle into a buffer in image layout, and put such a buffer back.
void getimage(int x1, int y1, int x2, int y2, uint8_t* buffer, size_t capacity);
void putimage(int x, int y, const uint8_t* buffer);
// Video BIOS scroll of a text window (function 6 up, 7 down; rows and columns from 0).
void scrollwindow(int function, int lines, int attr, int top, int left, int bottom, int right);

void gettextscreen(uint8_t* buffer);        // 4,000 bytes: characters, then attributes
void puttextscreen(const uint8_t* buffer);

const uint8_t* graphicsmemory();   // 16,000 bytes, row after row, most significant bit leftmost
uint8_t textcharat(int row, int col);   // text mode memory
uint8_t textattrat(int row, int col);
uint32_t displaychanges();          // counts every visible change (for presenting frames)

// The picture as the user sees it, 640x200 pixels of 0xRRGGBB; with overlays the
// mouse pointer and a visible text cursor are drawn on top.
void renderscreen(uint32_t* pixels, bool overlays);
uint32_t palettecolor(int index);

// A rectangle of screen pixels.
struct Area {
    int x, y, w, h;
};
// Where the picture `now` differs from `shown` (both 640x200), as areas of
// whole tiles of AREATILEW x AREATILEH pixels, joined across and then down;
// `shown` takes what changed from `now`. Returns how many areas, at most
// `max` (the last one then covers the rest of the screen below).
constexpr int AREATILEW = 32, AREATILEH = 8;
constexpr int MAXAREAS = (SCREENW / AREATILEW) * (SCREENH / AREATILEH);
int changedareas(const uint32_t* now, uint32_t* shown, Area* out, int max);

}  // namespace lw
