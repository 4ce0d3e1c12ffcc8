#include "graphics/render.h"

#include "graphics/arrows.h"
#include "graphics/images.h"
#include "platform/display.h"
#include "platform/input.h"

namespace lw {

bool boardturned = false;

namespace {
// Turned, the square at a place is the one opposite it through the board's
// middle: rank r becomes 9 - r and file f 9 - f, so square s becomes 99 - s
// (a frame cell stays a frame cell).
int turned(int square) { return boardturned ? 99 - square : square; }
}  // namespace

Pixel cornerof(int square) {
    const int s = turned(square);
    return Pixel{static_cast<int16_t>((fileof(s) - 1) * 60), static_cast<int16_t>((8 - rankof(s)) * 25)};
}

int squareat(int x, int y) {
    const int file = x / 60 + 1, rank = 8 - y / 25;
    const int square = rank * 10 + file;
    return turned(square < 0 ? 0 : (square > 99 ? 99 : square));
}

void turnboard(bool turned) {
    if (turned == boardturned) return;
    boardturned = turned;
    cls();  // the drawing region: the board only
    fullredraw(board);
}

void drawpieceimage(Code piece, int square) {
    const int image = imagefor(piece);
    if (image < 0) return;
    const Pixel c = cornerof(square);
    drawpiece(image, c.x, c.y);
}

void drawmove(const Pixel* source, Pixel destination, Code piece, int16_t captureflag) {
    mousecall(2);
    int s = -1;
    if (source != nullptr) {
        s = squareat(source->x, source->y);
        screenboard[s] = board[s] == piece ? MT : board[s];
    }
    const int d = squareat(destination.x, destination.y);
    screenboard[d] = piece;
    const Code victim = board[d];
    if (captureflag != 0) captured = victim;
    if (source == nullptr || captureflag != 0) {
        drawpieceimage(piece, d);
        // The piece is drawn twice here and cancels itself out, so the net effect is that the
        // victim's image goes.
        if (source != nullptr) {
            drawpieceimage(victim, d);
            drawpieceimage(piece, d);
        }
    } else {
        drawpieceimage(piece, s);
        drawpieceimage(piece, d);
    }
    mousecall(1);
}

void togglepiece(Code piece, int square) { drawmove(nullptr, cornerof(square), piece, 0); }

void showmove(int from, int to) {
    const Code p = board[from];
    const Pixel f = cornerof(from), t = cornerof(to);
    drawmove(&f, t, p, 0);
    drawmove(&t, t, p, -1);
    // board is written last because both drawmove calls read it: the second one finds the victim
    // in board[to].
    board[from] = screenboard[from];
    board[to] = screenboard[to];
}

void fullredraw(const Code* position) {
    forgetmarks();  // the region was cleared: the marks went with it
    toggleimage(boardimage, BOARDSTORE, 0, 0);
    for (int cell = 11; cell <= 88; ++cell) {
        drawmove(nullptr, cornerof(cell), position[cell], 0);
        board[cell] = position[cell];
        screenboard[cell] = position[cell];
    }
}

}  // namespace lw
