// The move listing: the moves of one line in the side panel, a move pair per
// key, or on the printer.
#pragma once

namespace lw {

void movelisting();

// A square as its letter and rank: 11 is "A1", 88 is "H8". Returns the length.
int squaretext(int square, char* out);

}  // namespace lw
