// The board model: square numbers, two-character piece codes, the live and the
// drawn position, the generated destinations and the side to move.
#pragma once

#include <cstdint>

namespace lw {

// A fixed text of exactly two characters (piece codes, move kinds, table cells).
struct Code {
    char c[2];
    constexpr bool operator==(const Code&) const = default;
    constexpr char first() const { return c[0]; }
    constexpr char second() const { return c[1]; }
};
constexpr Code code(const char (&text)[3]) { return Code{{text[0], text[1]}}; }

constexpr Code MT = code("MT");  // empty square
constexpr Code KO = code("KO");  // cell off the board

// Square number: rank * 10 + file, both 1..8; 11 is a1, 88 is h8.
constexpr int rankof(int square) { return square / 10; }
constexpr int fileof(int square) { return square % 10; }
constexpr bool onboard(int cell) { return cell >= 11 && cell <= 88 && cell % 10 >= 1 && cell % 10 <= 8; }

extern Code board[100];        // the live position
extern Code screenboard[100];  // the position as drawn
constexpr int MOVESLOTS = 28;
extern int16_t movelist[90][MOVESLOTS + 1];  // rows 11..89, slots 1..28; row 89 is the queen's scratch row
extern int16_t whiteturn;      // -1 White to move, 0 Black

// "MT" on cells 31..68, then "KO" on every frame cell.
void boardsetup();
// screenboard := board on cells 11..88, after a move that changed more than two squares.
void matchscreenboard();

}  // namespace lw
