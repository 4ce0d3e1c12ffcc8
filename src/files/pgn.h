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
//   {[%line N] [%game White "A" Black "B"]}  line N comes from a later game
//                     of the file imported: that game's tag pairs.
// A note's first words that are marks ("!", "?!", "$14") are the NAGs of
// the move it follows. Notes are in the screen's code page 437, the PGN in
// UTF-8.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/pgnlexer.h"
#include "files/pgntables.h"
#include "rules/chess.h"
#include "tree/evals.h"

namespace lw {

constexpr int PGNWIDTH = 80;     // longest line written
constexpr int NOTEROWS = 124;    // rows of an imported note

// Notes by (line, node number); a line's start position has number 0.
using Notes = std::map<std::pair<int, int>, std::string>;

// A note file's rows as one text: rows joined (a full row runs on into the
// next, a shorter one ends a word), what was never typed and trailing blanks
// dropped, control codes replaced, and "}" as a comment writes it (")").
std::string notefromrows(const char* rows, int count);
// A text word-wrapped into rows of 16 characters (blank-padded), at most
// NOTEROWS of them; false when it did not fit.
bool notetorows(const std::string& text, std::string& rows);

// Games chosen by their number in the file (from 1): "3,5-7". None chosen: all.
struct GamePick {
    std::vector<std::pair<int, int>> ranges;
    bool all() const { return ranges.empty(); }
    bool has(int game) const;
};
bool readgamepick(const char* text, GamePick& pick);  // false when the text is no such list

// One game of a file as `list` shows it.
struct GameRow {
    int number = 0;
    std::string white, black, event, date, result;
    int halfmoves = 0;   // of its main line
    int variations = 0;
    Refusal refusal = Refusal::none;  // why the game does not fit a study
    std::string unfit;   // empty when the game fits a study, else why not, as the listing says it
};

// What an import gives besides the study in the tables.
struct PgnImport {
    Notes notes;
    std::string tags;        // the tag pairs of the games imported, a blank line after each game
    std::string error;       // why the file was refused
    std::vector<Evaluation> evals;  // the scores of "[%eval]" marks, by position key, in the order read
    bool unshown = false;    // characters the screen's font lacks were replaced by "?"
    bool nagbeforemove = false;  // NAGs that followed no move were left out
    bool nagtoolarge = false;    // NAGs above $255 were left out
    bool tagsleftout = false;    // a game's tags beyond TOKENMOST bytes were left out
};

// The study in `nodes`, `linebranch` and `highline` as PGN text. `tags`: the
// tag pairs kept from an import (the first game's head the export's tags).
// `plain`: without the marks in comments; what then cannot be written is
// left out and described in `leftout`, one line each. `scores`: after each
// move, the score tree/evals holds for the position it reaches, as "[%eval]".
std::string exportpgn(const char* event, const Notes& notes, const std::string& tags = std::string(),
                      bool plain = false, std::string* leftout = nullptr, bool scores = false);

// Reads PGN into `nodes`, `linestart`, `linebranch` and `highline`, and the
// notes: the games picked, one game in memory at a time. On failure returns
// false with a message in result.error, and the tables may hold anything.
bool importpgn(const PgnSource& source, const GamePick& pick, PgnImport& result);
bool importpgn(const std::string& text, Notes& notes, std::string& error);  // every game of a text
PgnSource textsource(const std::string& text);  // a text in memory as a source (the text must outlive it)

// Calls `row` for every game of the file; false with a message in `error`
// when the file cannot be read on (text that is not PGN, a read failure).
bool listpgn(const PgnSource& source, const std::function<void(const GameRow&)>& row, std::string& error);

// The games of a PGN text one at a time, as `list` reads them: streaming,
// one game in memory (its texts reused from game to game), text that is not
// PGN passed over to the next game. For readers that go through files of
// any size:
//
//   PgnGames games(source);
//   while (games.next()) use(games.row(), games.tags(), games.mainline());
//   if (!games.error().empty()) ...  // the file could not be read on
struct PgnGames {
    explicit PgnGames(const PgnSource& source);
    ~PgnGames();
    bool next();                       // the next game; false after the last
    const GameRow& row() const;        // what `list` says of it
    const std::string& tags() const;   // its tag pairs, one [Name "value"] a line (64 KiB at most)
    // Its main line as moves of chess from the initial position, when the
    // game fits a study (row().refusal is none); else empty.
    const std::vector<Move>& mainline() const;
    const std::string& error() const;  // why reading stopped before the end, else empty

private:
    struct Reading;
    std::unique_ptr<Reading> reading;
};

// Text of the screen's font (code page 437) as UTF-8, and back: UTF-8, or
// Latin-1 where the text is not UTF-8; a character the font lacks becomes
// "?" and sets `unshown`.
std::string utf8of437(const std::string& text);
std::string cp437of(const std::string& text, bool& unshown);

}  // namespace lw
