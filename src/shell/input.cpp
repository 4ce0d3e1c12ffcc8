#include "shell/input.h"

#include "files/noteeditor.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/platform.h"
#include "rules/board.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "shell/sidepanel.h"
#include "tree/lines.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace lw {

int16_t prevmousex = 0, prevmousey = 0;

namespace {
bool rightheld = false;  // the press that opened the editor has not been let go yet
}

void inputload() {
    prevmousex = prevmousey = 0;
    rightheld = false;
}

int16_t rightbutton(int16_t buttons) { return (buttons & 2) != 0 ? -1 : 0; }

int16_t destinationcheck(int from, int to) {
    if (from < 11 || from > 89) return -1;
    for (int slot = 1; slot <= MOVESLOTS; ++slot)
        if (movelist[from][slot] == to) return 0;
    return -1;
}

namespace {

void markdestinations(int square) {
    for (int slot = 1; slot <= MOVESLOTS && movelist[square][slot] != 0; ++slot) {
        const int t = movelist[square][slot];
        if (board[square].first() != board[t].first()) showmarker(t);
    }
}

// Put the screen back as it was before the piece was dragged onto `to`:
// its image comes off `to` (uncovering what stands there) and back onto `from`.
void undodrop(int from, int to, Code piece) {
    if (!(board[to] == piece)) togglepiece(piece, to);
    if (from != to && !(screenboard[from] == board[from])) {
        togglepiece(screenboard[from], from);
        togglepiece(board[from], from);
    }
    screenboard[to] = board[to];
    screenboard[from] = board[from];
}

// A piece was released on `to`: record it if the rules allow it, otherwise
// take the drag back without touching the position or the tree.
void drop(Pixel prev, Pixel here, int from, int to, Code shown) {
    const Code live = board[to];
    const bool allowed = destinationcheck(from, to) == 0 && live.first() != shown.first();
    if (!allowed) {
        undodrop(from, to, shown);
        destinationflash(from);
        return;
    }
    const MoveFit fit = fitmove(from, to);
    if (fit == MoveFit::refused) {
        undodrop(from, to, shown);
        return;
    }
    if (fit == MoveFit::follows) {
        // The line already goes on with this very move: step into it.
        undodrop(from, to, shown);
        stepmove("F");
        return;
    }
    drawmove(&prev, here, shown, -1);
    board[from] = screenboard[from];
    board[to] = screenboard[to];
    recordmove(from, to);
    whiteturn = static_cast<int16_t>(~whiteturn);
}

}  // namespace

void destinationflash(int square) {
    if (square < 11 || square > 88) return;
    markdestinations(square);
    waitseconds(3);
    markdestinations(square);
}

void inputpoll() {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    const int x = cx, y = dx;
    const bool left = (bx & 1) != 0;
    // One press of the right button opens the note editor once.
    if (rightbutton(bx) != 0) {
        if (!rightheld) {
            rightheld = true;
            noteeditor();
        }
        return;
    }
    rightheld = false;
    if (x > 480) {
        dispatch();
        return;
    }
    const Pixel prev{prevmousex, prevmousey}, here{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    const int p = squareat(prevmousex, prevmousey);
    const Code shown = screenboard[p];
    const int c = squareat(x, y);
    ax = 5, bx = 0;
    mousedriver(ax, bx, cx, dx);
    const int s = squareat(cx, dx);
    // A piece dragged onto a square that holds the same code leaves both
    // tables alike there; its empty start square tells that it was dropped.
    const bool ontwin = s != c && onboard(s) && board[c] == screenboard[c] && screenboard[c] == board[s] &&
                        !(screenboard[s] == board[s]);
    if (c == p && !left && (!(board[c] == screenboard[c]) || ontwin)) {
        drop(prev, here, s, c, shown);
    } else if (c != p && left) {
        drawmove(&prev, here, shown, 0);
        if (board[c] == shown && s != c) drawmove(nullptr, here, shown, 0);
        if (board[p] == shown && s != p) drawmove(nullptr, prev, shown, 0);
        if (c == s) destinationflash(s);
    }
    prevmousex = static_cast<int16_t>(x);
    prevmousey = static_cast<int16_t>(y);
    mousecall(1);
    writelinenode();
}

}  // namespace lw
