// The tree the import builds from the games it reads, before it knows the
// numbers of the study's lines: every move read once, wherever it is read,
// each note's texts once, and at the end the study's node store and line
// tables made from it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/pgn.h"
#include "rules/chess.h"
#include "tree/tree.h"

namespace lw {

struct INode {
    NodeRecord rec;  // line holds the line's index in the tree; the links are next and prev
    int next = -1;   // next node of the same line
    int prev = -1;   // node played before this one
    Chess after;
    bool chess;      // reached by moves chess allows
};

struct ILine {
    int start;          // node it starts after, -1 for the initial position
    int mark;           // number given by a line mark, -1 for none
    int first = -1;
    int game = 0;       // the game whose reading made it
    bool gone = false;  // joined into another line: no line of the study
};

// A note as it is read: the marks of its move ("!", "$14") and its text,
// each text said at that position kept once.
struct INote {
    std::string marks, text;
    std::vector<std::string> said;
    std::string origin;  // where it began: "game 2 (A - B), line 7: "
    std::string what;    // what it follows: "after 3. Nf3", "at the start of a line"
    size_t size() const { return marks.size() + (marks.empty() || text.empty() ? 0 : 1) + text.size(); }
};

using NoteKey = std::pair<int, int>;  // (line, node number); a line's start has number 0

struct ImportTree {
    std::vector<INode> nodes;
    std::vector<ILine> lines;
    std::map<NoteKey, INote> notes;
    int live = 0;  // lines not gone
    Chess initial;

    ImportTree() { chessstart(initial); }

    // Slots are nodes' indices; -1 is the initial position.
    const Chess& state(int slot) const { return slot < 0 ? initial : nodes[slot].after; }
    bool chessat(int slot) const { return slot < 0 || nodes[slot].chess; }
    int numberat(int slot) const { return slot < 0 ? 0 : int(nodes[slot].rec.number); }
    void clear();

    int newline(int start, int mark, int game);  // a line starting after `start`: its index
    bool same(int node, int from, int to, char promo) const;
    // The continuation of a position that plays this move: the next move of
    // the position's line, or the first move of a line branching there; -1.
    int continuation(int slot, int from, int to, char promo) const;
    // The line with this mark that starts after `slot` with this move (or
    // with no move, promo and squares 0); -1.
    int markedline(int slot, int mark, int from, int to, char promo) const;
    // A line that game `game`'s reading made from a variation (no mark),
    // starting after `slot` with this move; -1.
    int variationline(int slot, int game, int from, int to, char promo) const;
    // A move after `slot` as the notebook records it, `chess` when chess
    // allows it; the first of `line` when `atstart`. Returns its index.
    int addmove(int slot, int line, bool atstart, int from, int to, char promo, bool chess);
    // The moves of `line` after `slot` (after its start when `atstart`)
    // become a line of their own, branching there.
    void splitline(int line, int slot, bool atstart, int game);
    // Line `other`, which starts after `slot`, goes on as `line` from there
    // and is gone; the note of its start joins that of the position.
    void joinline(int line, int slot, bool atstart, int other);

    // A note's text, or a move's mark, at a position: false when the note
    // has grown longer than a note's rows could ever hold.
    bool addtext(const NoteKey& key, const std::string& text);
    bool addmark(const NoteKey& key, const std::string& mark);

private:
    void relabel(int first, int from, int to);
};

// The text of a note as the study keeps it: its marks, then its text. After
// a move chess allows, where the export reads a note's first words as
// marks, a text that starts like one keeps it a word of the text.
std::string notetext(const INote& note, bool aftermove);

// Later games' tags, by the line each one made.
using LineTags = std::vector<std::pair<int, std::string>>;

// The tree as the study's tables (node store, line tables, highline), its
// notes in `notes` by the study's lines and the later games' tags added to
// `tags`. False with `error` when the study cannot hold it.
bool putstudytables(const ImportTree& tree, Notes& notes, const LineTags& linetags, std::string* tags,
                    std::string& error);

// Whether every note of the tree fits a note's rows; when one does not, false
// with its key in `unfit`.
bool notesfit(const ImportTree& tree, NoteKey& unfit);

}  // namespace lw
