// The tree the import builds from the games it reads, before it knows the
// numbers of the study's lines: every move read once, wherever it is read,
// and at the end the study's node store and line tables made from it.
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
    NodeRecord rec;  // line holds the line's order of creation; the links are next and prev
    int next = -1;   // next node of the same line
    int prev = -1;   // node played before this one
    Chess after;
    bool chess;      // reached by moves chess allows
};

struct ILine {
    int start;   // node it starts after, -1 for the initial position
    int mark;    // number given by a line mark, -1 for none
    int first = -1;
};

struct ImportTree {
    std::vector<INode> nodes;
    std::vector<ILine> lines;
    Chess initial;

    ImportTree() { chessstart(initial); }

    // Slots are nodes' indices; -1 is the initial position.
    const Chess& state(int slot) const { return slot < 0 ? initial : nodes[slot].after; }
    bool chessat(int slot) const { return slot < 0 || nodes[slot].chess; }
    int numberat(int slot) const { return slot < 0 ? 0 : int(nodes[slot].rec.number); }
    void clear() {
        nodes.clear();
        lines.clear();
    }

    int newline(int start);  // a line starting after `start`: its index
    // The continuation of a position that plays this move: the next move of
    // the position's line, or the first move of a line branching there; -1.
    int continuation(int slot, int from, int to, char promo) const;
    // A move after `slot` as the notebook records it, `chess` when chess
    // allows it; the first of `line` when `atstart`. Returns its index.
    int addmove(int slot, int line, bool atstart, int from, int to, char promo, bool chess);
};

// Later games' tags, by the line each one made.
using LineTags = std::vector<std::pair<int, std::string>>;

// The tree as the study's tables (node store, line tables, highline), its
// notes renumbered to the study's lines and the later games' tags added to
// `tags`. `noteorigin` says where each note began, for the message when one
// does not fit its rows. False with `error` when the study cannot hold it.
bool putstudytables(const ImportTree& tree, Notes& notes, const std::map<std::pair<int, int>, std::string>& noteorigin,
                    const LineTags& linetags, std::string* tags, std::string& error);

}  // namespace lw
