// Arrows and marked squares over the board, drawn by exclusive-or as every
// image is: one picture of all of them, toggled on and toggled off again, so
// the board comes back exactly when they go. The colours of the marks (G, R,
// Y, B) are told apart on the two-colour screen by their lines: solid,
// dashed, dotted and dash-dotted.
#pragma once

#include <cstdint>

namespace lw {

constexpr int MAXARROWS = 32, MAXMARKED = 64;

struct BoardMarks {
    int arrows = 0, squares = 0;
    uint8_t arrowfrom[MAXARROWS], arrowto[MAXARROWS];
    char arrowcolour[MAXARROWS];
    uint8_t square[MAXMARKED];
    char squarecolour[MAXMARKED];
    bool empty() const { return arrows == 0 && squares == 0; }
};

void showmarks(const BoardMarks& marks);  // the marks drawn, those shown before taken off first
void hidemarks();                         // the marks shown are taken off
bool marksshown();
// The board region has been cleared and drawn anew: no marks are on it now.
void forgetmarks();

}  // namespace lw
