// Every position of the study as chess knows it: the position after each
// stored node, with castling rights and the en passant square taken from the
// moves that lead to it, whether chess allows every one of those moves, and
// its position key. A node's entry is worked out again only when its record
// or the entry of the node before it has changed, so a move, a take-back or
// a load costs the nodes it touched.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

constexpr int ROOTPLACE = -1;  // the initial position, before any node

struct Place {
    Chess chess;        // the position after the node
    uint64_t key = 0;   // its position key
    bool legal = false; // chess allows every move from the initial position to it
    bool known = false; // its moves lead back to the initial position
    int16_t depth = 0;  // half-moves from the initial position
};

// Entries are confirmed once in a round: a new round begins after the tree
// may have changed (each time the position shown changes).
void placesround();
// The entry of a node slot (or ROOTPLACE), brought up to date.
const Place& placeof(int slot);
// The slot of the position on the board: the current node, at a line's
// start the node it branches from, ROOTPLACE for the initial position.
int currentplace();
// The node played before a slot's node, ROOTPLACE when it is the first move.
// Returns -2 when the link is broken.
int placebefore(int slot);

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
