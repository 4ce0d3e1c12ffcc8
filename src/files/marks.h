// The marks of a note: "[%cal Gd2d4,Rg1f3]" (arrows) and "[%csl Gd4]"
// (marked squares), a colour letter (G, R, Y, B) and squares each, written in
// the note's text as other chess programs write them in PGN comments. They
// are drawn on the board for the position shown and kept out of the note's
// visible text: in the note file they stand in rows of their own after the
// text, which the note editor does not show.
#pragma once

#include "files/notes.h"
#include "graphics/arrows.h"

namespace lw {

// Rows of a note joined into its text as a reader sees it: a full row runs on
// into the next, a shorter one ends a word, rows never typed and blanks at a
// row's end are no part of it. Returns the length.
int notetext(const NoteRow* rows, int count, char* out, int capacity);
// The marks in a note's text (any number of [%cal] and [%csl], anywhere).
void readmarks(const char* text, BoardMarks& marks);
// The marks as the note's text writes them: "[%csl Gd4][%cal Gd2d4]".
int writemarks(const BoardMarks& marks, char* out, int capacity);

// Rows of a note with the marks taken out of the text (their characters
// blanked where they stood), then the marks' own rows after the last row
// with text. Returns the number of text rows; rows holds the text rows
// followed by markrows rows of marks.
int layoutmarks(NoteRow* rows, int count, int capacity, const BoardMarks& marks, int& markrows);

// For the note editor: an open note whose text holds marks is written again
// with the marks in their own rows after the text (rows keeps the text rows,
// markrows the marks' rows, at most MARKROWS). Returns the number of text
// rows, -1 when the note has no marks.
constexpr int MARKROWS = 32;
int hidenotemarks(int file, NoteRow* rows, int count, NoteRow* markrows, int& markcount);
// A row typed below the text (row, from 1) moves the marks' rows after it;
// the rows between them and the text become rows never typed.
void movenotemarks(int file, int textrows, int row, const NoteRow* markrows, int markcount);

// The marks of the position shown: drawn at the first pass after the
// position, its note or the hidden state changed (Z), and after the board
// was drawn anew.
void markspass();
void togglemarks();          // Z: hidden or shown
void notechanged();          // a note was written: its marks are read again
void marksload();            // as when the program has just been loaded

// The Shift gestures: an arrow from one square to another, or a marked
// square, added to the note of the position shown, or taken out when it
// is there; the note is asked a study name first when there is none.
void togglearrow(int from, int to);
void togglesquare(int square);

// The visible text of the current position's note (without its marks), for speech.
int currentnotetext(char* out, int capacity);

}  // namespace lw
