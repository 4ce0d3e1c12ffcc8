// The drill's board: the position shown as the drill goes, the squares it
// marks, and the board seen from the side drilled (a drill for Black turns
// it, as O does); at the end everything as it was before.
#include <cstring>

#include "files/drillplan.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "rules/board.h"
#include "shell/drillparts.h"
#include "tree/tree.h"

namespace lw {

namespace {

int marked[4];
int markcount = 0;

Code savedboard[100], savedscreen[100];
Code savedcaptured;
bool savedturned = false;

}  // namespace

void keepboard() {
    std::memcpy(savedboard, board, sizeof savedboard);
    std::memcpy(savedscreen, screenboard, sizeof savedscreen);
    savedcaptured = captured;
    savedturned = boardturned;
}

void restoreboard() {
    showposition(savedboard);
    std::memcpy(board, savedboard, sizeof savedboard);
    turnboard(savedturned);
    std::memcpy(screenboard, savedscreen, sizeof savedscreen);
    captured = savedcaptured;
}

void turnforside() { turnboard(!drillplan.white); }

// Every square that differs is toggled off and on.
void showposition(const Code* pos) {
    for (int s = 11; s <= 88; ++s) {
        if (!onboard(s)) continue;
        if (!(screenboard[s] == pos[s])) {
            togglepiece(screenboard[s], s);
            togglepiece(pos[s], s);
        }
        board[s] = pos[s];
    }
}

void mark(int square) {
    if (markcount >= 4) return;
    showmarker(square);
    marked[markcount++] = square;
}

void unmarkall() {
    while (markcount > 0) showmarker(marked[--markcount]);
}

int markedcount() { return markcount; }

void forgetdrillmarks() { markcount = 0; }

void flashallowed(const Chess& c, int lastfrom, int lastto, int from) {
    int squares[64];
    int n = 0;
    for (int t = 11; t <= 88; ++t)
        if (onboard(t) && notebookallows(c.pos, c.white, lastfrom, lastto, from, t)) squares[n++] = t;
    for (int i = 0; i < n; ++i) showmarker(squares[i]);
    waitseconds(3);
    for (int i = 0; i < n; ++i) showmarker(squares[i]);
}

}  // namespace lw
