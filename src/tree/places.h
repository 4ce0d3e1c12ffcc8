// Every position of the study as chess knows it: the position after each
// stored node, with castling rights and the en passant square taken from the
// moves that lead to it, whether chess allows every one of those moves, and
// its position key. This is the one walk of the study's nodes into
// positions: the drill, the PGN export, the analysis panel and whatever else
// needs a node's position ask here. A node's entry is worked out again only
// when its record or the entry of the node before it has changed, so a move,
// a take-back or a load costs the nodes it touched, and a move chess allows
// updates the key from the one before it.
//
// A node whose link back is broken (the node before it is gone, or is not
// one half-move earlier) is played from its line's start row, with the side
// to move of the line's branch node, the castlings its pieces allow and no
// en passant: its position is then not `known`, but it is a position.
#pragma once

#include <cstdint>

#include "rules/chess.h"
#include "tree/tree.h"

namespace lw {

constexpr int ROOTPLACE = -1;  // the initial position, before any node

struct Place {
    Chess chess;        // the position after the node
    uint64_t key = 0;   // its position key
    bool legal = false; // chess allows every move from the initial position to it
    bool known = false; // its moves lead back to the initial position
    int16_t depth = 0;  // half-moves from the initial position
};

// The tables of a study: the one in memory, or one read into tables of its
// own (another study of the folder).
struct StudyTables {
    const NodeRecord* nodes;
    const Code (*linestart)[91];
    const BranchRecord* linebranch;
};
// The places from now on are those of these tables (null: the study in
// memory, as when the program starts); their entries are worked out anew.
void placesover(const StudyTables* t);
const NodeRecord* placenodes();        // the tables walked
const BranchRecord* placebranches();

// Entries are confirmed once in a round: a new round begins after the tree
// may have changed (each time the position shown changes).
void placesround();
// The entry of a node slot (or ROOTPLACE), brought up to date.
const Place& placeof(int slot);
// The slot of the position on the board (of the study in memory): the current node, at a line's
// start the node it branches from, ROOTPLACE for the initial position.
int currentplace();
// The node played before a slot's node, ROOTPLACE when it is the first move.
// Returns BROKENPLACE when the link is broken.
constexpr int BROKENPLACE = -2;
int placebefore(int slot);
// The position a node's move is played from: the entry of the node before
// it, the initial position, or for a broken link its line's start row.
const Place& placefrom(int slot);
// The position at the start of a line, before its first move: the entry of
// its branch node, the initial position, or its start row when the branch
// node cannot be found.
const Place& linestartplace(int line);

// The slots from the first move to `slot` (inclusive) in playing order;
// returns their number, 0 for ROOTPLACE, -1 when the chain is broken or longer than max.
int placepath(int slot, int16_t* out, int max);

// The other places of the study with the position of `slot`: line and node
// number of each, ordered by line then node. Returns how many there are; at
// most max are written.
struct PlaceRef {
    int16_t line, number, slot;
};
int sameplaces(int slot, PlaceRef* out, int max);

// The move of a node as chess writes it.
Move moveofnode(int slot);

}  // namespace lw
