// The move listing: the moves of one line in the side panel, a move pair per
// key, or on the printer.
#pragma once

namespace lw {

void movelisting();
// Rows of text (one a line, each ended by "\n") on the printer, as the
// listing prints: its failures said, Esc gives the rest up.
void printrows(const char* text);

// A square as its letter and rank: 11 is "A1", 88 is "H8". Returns the length.
int squaretext(int square, char* out);

}  // namespace lw
