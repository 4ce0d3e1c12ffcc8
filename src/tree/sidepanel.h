// The side panel: text columns 62 to 80 beside the board.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t debugmode;    // the side panel shows the current node's fields

void drawsidepanel();
// Rows 5 to 21 drawn by another panel view in place of the command list
// (the analysis); null for the command list.
using PanelRows = void (*)();
extern PanelRows analysisrows;
void blanksidepanel(int lastrow);        // 18 blanks at column 62 of rows 1..lastrow
void writepanelnumber(int col, long n);  // number format at a column, kept within the row
void writelinenode();                    // the line and node numbers of rows 1 and 3
// A line end inside the side panel: on row 24 only the panel scrolls up, and
// the board beside it stays as it is.
void panellineend();
// Text in rows from column 62 to 79, as wide as the blanks with which every
// view clears the side panel (nothing is left in column 80), broken between
// words; every row written to its end. Returns the rows used.
constexpr int PANELWIDTH = 18;
int panelwrapped(int row, int rows, const char* text);
// Two rows of the panel said as one text, when speech is on.
void speakrows(const char* first, const char* second);

}  // namespace lw

namespace lw {

// Two rows of news (three with `third`) in the blanked panel for 3 seconds,
// then the panel again.
void panelnotice(const char* first, const char* second, const char* third = nullptr);
// A question in the blanked panel (its rows from row 4, said when speech is
// on and `spoken` is given), then the panel again: the key answered, a
// letter in upper case (0 for an extended key).
char panelquestion(const char* const* rows, int count, const char* spoken = nullptr);
}  // namespace lw
