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
// The frame: every cell of the 10x10 table that is not one of the 64 squares holds "KO".
constexpr bool onboard(int cell) { return cell >= 11 && cell <= 88 && cell % 10 >= 1 && cell % 10 <= 8; }

// Side to move after a number of half-moves from the initial position, as whiteturn holds it.
constexpr int16_t whiteturnat(int number) { return number % 2 == 0 ? -1 : 0; }

// The codes a square may hold: "MT", or the colour ('W', 'B') and the piece
// letter (P, R, N, B, Q, K).
bool ispiececode(Code c);
// The kinds of a recorded move: "RM" a plain move, "CK" and "CQ" castling on
// the king's and the queen's side, "EP" en passant, "P" and the letter of the
// piece a pawn became.
bool ismovekind(Code c);

// The live position, and the generated destinations, one of each per thread:
// the chess rules borrow them, so the games database can replay on several.
extern constinit thread_local Code board[100];  // the live position
extern Code screenboard[100];  // the position as drawn
constexpr int MOVESLOTS = 28;
extern constinit thread_local int16_t movelist[90][MOVESLOTS + 1];  // rows 11..89, slots 1..28; row 89 is the queen's scratch row
extern int16_t whiteturn;      // -1 White to move, 0 Black
extern Code captured;          // set by drawmove in capture mode

// "MT" on the squares of ranks 3 to 6, then "KO" on every frame cell.
void boardsetup();
// Every frame cell "KO", every square "MT".
void emptyposition(Code* position);
// The position a game of chess starts from, frame included.
void initialposition(Code* position);
// screenboard := board on cells 11..88, after a move that changed more than two squares.
void matchscreenboard();

}  // namespace lw
