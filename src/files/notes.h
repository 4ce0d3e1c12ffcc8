// Notes on positions: one folder per study, named after the study, holding one
// file per position, FOLDER\TXTllnnn.DAT (ll the line, nnn the node number,
// both padded with "0" to 2 and 3 digits). A note file is a row of 16-byte
// records without header: record i is row i of the note, exactly the 16
// characters shown, blanks included. Rows never typed are not in the file;
// they show as 16 asterisks. These functions need no screen: the note editor
// and the converters use them alike. Files go through the platform's file
// layer, so names match regardless of letter case and failures reach the
// error handler.
#pragma once

namespace lw {

constexpr int NOTEWIDTH = 16;        // characters of a row, one record
constexpr int NOTESHOWN = 24;        // rows on the screen at once
constexpr int NOTEEXTRA = 100;       // rows that may be typed beyond the file
constexpr int NOTEMAXROWS = 32767;   // rows of a note the editor can hold, typed ones included
constexpr int NOTENAMESIZE = 64;

using NoteRow = char[NOTEWIDTH];

// The note folder of a study: its name up to the first "." (all of it when
// there is none). Returns the length written.
int notefolder(const char* study, char* out, int capacity);

// The note file of a position. A negative line or number counts as 0.
// Returns the length written.
int notefilename(const char* study, int line, int number, char* out, int capacity);

// Open the note file of a position for records, creating the folder and the
// file when they are missing. The file number, 0 when it cannot be opened.
int opennote(const char* study, int line, int number);

// Read the rows of an open note into rows[0..]: every whole record of the
// file (at most capacity), then rows never typed up to minrows. A record of
// zero bytes lies in a gap that a later row left and was never typed.
// Returns the number of rows filled.
int readnoterows(int file, NoteRow* rows, int capacity, int minrows);

// A row that was never typed: 16 asterisks.
bool nevertyped(const char* row);
void nevertypedrow(char* row);

// A note's rows (count rows of NOTEWIDTH characters) as one text: a full
// row runs on into the next, a shorter one ends a word; asterisks up to a
// row's end (never typed), blanks at a row's end and at the text's start are
// dropped, zero bytes read as blanks. Writes at most capacity - 1 characters
// and a zero; where (when not null) gets each character's row * NOTEWIDTH +
// column, -1 for the blank put between two rows. Returns the length.
int joinnoterows(const char* rows, int count, char* out, int* where, int capacity);

// Write row (from 1) of an open note and put it on the disk at once.
void writenoterow(int file, int row, const char* text);
// The same without the error handler: 0, or the error number of the failure.
int trywritenoterow(int file, int row, const char* text);

}  // namespace lw
