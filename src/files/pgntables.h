// The tables of PGN the converter keeps in one place: the NAGs and the marks
// that stand for them, the tag pairs of the export, and the reasons a game or
// a file is refused with the texts that say them.
#pragma once

#include <cstdint>
#include <string>

#include "rules/board.h"

namespace lw {

// ---- NAGs: "$1".."$6" are the symbols "!", "?", "!!", "??", "!?", "?!".
constexpr int NAGSYMBOLCOUNT = 6;
extern const char* const NAGSYMBOLS[NAGSYMBOLCOUNT + 1];  // by NAG number; [0] is empty
int symbolnag(const std::string& word);    // 1..6 for a symbol, else 0
// Is the word a move's mark as a note keeps one ("!", "?!", "$14")? $1..$6
// are kept as their symbols, so "$3" is no mark.
bool markword(const std::string& word);
std::string nagof(const std::string& mark);  // "!" gives "$1", "$14" itself
// A note after a move gives its first words as the move's NAGs when they are
// marks followed by one blank (or nothing). A comment's text that starts with
// such a word keeps it a word of the text: the blank after it is the font's
// no-break space (it looks the same), and the export writes a blank again.
constexpr char MARKKEEP = '\xFF';
std::string keepmarkword(const std::string& text);    // the text with its first word kept
std::string unkeptmarkword(const std::string& text);  // as the comment writes it

// ---- The marks in comments that keep what PGN cannot say (pgn.h has their meaning).
extern const std::string LINEMARK;   // "[%line "
extern const std::string ENDMARK;    // "[%end]"
extern const std::string MOVESMARK;  // "[%moves "
extern const std::string NOTEMARK;   // "[%note] "
extern const std::string GAMEMARK;   // "[%game ", after a line mark
extern const std::string GAMEBRACE;  // "\\x7d": a "}" in a value of a game mark, which no comment holds
// A score of the engine's for the position after the move, as other programs
// write it: "[%eval 0.25]", "[%eval -1.40,18]" (with the depth), "[%eval #-3]"
// (Black mates in 3). From White's side.
extern const std::string EVALMARK;   // "[%eval "
std::string evalmark(bool mate, int value, int depth);  // value: centipawns, or moves to mate
// Takes every score mark out of a comment's text; false when there was none.
// The score is the last one's. Marks whose score does not read stay text.
bool takeevalmarks(std::string& text, bool& mate, int& value, int& depth);
std::string linemark(int line, const std::string& note);  // "[%line 3] note"
// Whether a note's text would be read back as one of these marks, or would
// lose a score mark in it (other programs' marks, "[%cal ...]" say, are
// written as they are).
bool readsasmark(const std::string& note);

// The promoted piece's letter of a recorded move kind, 0 for none.
char promoof(Code special);

// ---- Tag pairs.
// A FEN tag's value that is the initial position.
bool initialfen(const std::string& fen);

constexpr int ROSTERSIZE = 7;
extern const char* const ROSTER[ROSTERSIZE];  // the seven tags every exported game has, in order
bool rostertag(const std::string& name);
std::string tagpair(const std::string& name, const std::string& value);  // [Name "value"], escapes made
std::string tagnameof(const std::string& pair);  // the name of a [Name "value"] line, or empty
// In the tags kept with a study (one pair a line, a blank line after each
// game), "%line N" before the tags of a later game: those of the line it made.
extern const std::string TAGSLINE;
// A Variant tag's value that names standard chess (or none at all).
bool standardvariant(std::string variant);

// ---- Why a game, or a file, is refused.
enum class Refusal : uint8_t {
    none,
    // the lexer's
    cannotread, opencomment, dollar, unreadable, badtag, tagline, tagopen, tagclose, taglong,
    // a game's
    setup, variant, nullmove, afternotebook, longalgebraic, notamove, illegal, ambiguous, notnotebook,
    notebookrefuses, lines, moves, longnote, openvariation, endsinvariation, novariationmove, toodeep, noopen,
    // a file's
    rootslot, notpgn, nonechosen, readafter,
};
// The message of a refusal, with "@" in its text replaced by `detail` (the
// move, the variant, the note named).
std::string refusaltext(Refusal why, const std::string& detail = std::string());
// How `list` shows it: shorter for what makes a game unfit as a whole.
std::string listedtext(Refusal why, const std::string& detail = std::string());
// A tag pair the lexer could not read: a reader that goes on past it passes
// over the rest of its line (a tag pair takes one) and stays in the tags.
bool tagrefusal(Refusal why);

}  // namespace lw
