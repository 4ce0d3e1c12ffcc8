// Studies as PGN: the node store and line tables written as one game of the
// standard's export format, and PGN games read back into them.
//
// Line 0 is the game's main line; every other line is a variation at its
// branch point. Marks in comments keep what PGN itself cannot say:
//   {[%line N] ...}   the variation, or the rest of the move text from here
//                     on, is line N; the rest of the comment is the note of the
//                     line's start position.
//   {[%end]}          the line opened by the last mark ends here.
//   {[%moves E1-G1 E8-G8]}  moves that chess does not allow, in the notebook's
//                     own notation (a promotion adds the piece: E7-E8N).
//   {[%note] ...}     a note whose text starts like a mark.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace lw {

constexpr int PGNWIDTH = 80;     // longest line written
constexpr int NOTEROWS = 124;    // rows of an imported note

// Notes by (line, node number); a line's start position has number 0.
using Notes = std::map<std::pair<int, int>, std::string>;

// A note file's rows as one text: rows joined (a full row runs on into the
// next, a shorter one ends a word), what was never typed and trailing blanks
// dropped, characters a PGN comment cannot hold replaced.
std::string notefromrows(const char* rows, int count);
// A text word-wrapped into rows of 16 characters (blank-padded), at most
// NOTEROWS of them; false when it did not fit.
bool notetorows(const std::string& text, std::string& rows);

// The study in `nodes`, `linebranch` and `highline` as PGN text.
std::string exportpgn(const char* event, const Notes& notes);

// Reads PGN text into `nodes`, `linestart`, `linebranch` and `highline`, and the
// notes. On failure returns false with a message in error, and the tables may
// hold anything.
bool importpgn(const std::string& text, Notes& notes, std::string& error);

}  // namespace lw
