// The move tree: a fixed store of node records and the two line tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/board.h"

namespace lw {

// A 16-bit signed integer kept as two bytes, low byte first, whatever the host.
struct Le16 {
    uint8_t b[2];
    constexpr operator int16_t() const { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
    constexpr Le16& operator=(int v) {
        b[0] = static_cast<uint8_t>(v & 0xFF);
        b[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        return *this;
    }
};

// One recorded move: exactly the 16-byte record of the game file.
struct NodeRecord {
    Le16 number;      // half-moves from the initial position to the position after this move
    Le16 line;        // 0..99; -1 marks a free slot
    Le16 fromsquare;
    Le16 tosquare;
    Code material;    // what stood on the destination ("MT" for nothing)
    Code special;     // "RM", "CK", "CQ", "EP" or "P" and the promoted piece's letter
    Le16 nextindex;   // next node of the same line, ENDINDEX for none
    Le16 previndex;   // node played before this one, -1 for none
};
static_assert(sizeof(NodeRecord) == 16, "a node is one 16-byte record of the game file");
static_assert(offsetof(NodeRecord, number) == 0 && offsetof(NodeRecord, line) == 2 &&
              offsetof(NodeRecord, fromsquare) == 4 && offsetof(NodeRecord, tosquare) == 6 &&
              offsetof(NodeRecord, material) == 8 && offsetof(NodeRecord, special) == 10 &&
              offsetof(NodeRecord, nextindex) == 12 && offsetof(NodeRecord, previndex) == 14,
              "field offsets of the game file record");

struct BranchRecord {
    int16_t inuse;       // -1 when the line exists
    int16_t branchnode;  // number of the node the line was created from
    int16_t parentline;  // line of that node
};

constexpr int ENDINDEX = 1000;
constexpr int NODESLOTS = 1001;
constexpr int LINES = 100;
constexpr int NOPREV = -1;

extern NodeRecord nodes[NODESLOTS];
extern NodeRecord curnode;           // the work record; its number is nodenum
inline Le16& nodenum = curnode.number;
extern int16_t curindex;             // slot of the current node, ENDINDEX at the start of a line
extern int16_t linenum;
extern int16_t highline;
extern int16_t pendingprev;          // predecessor for the next append after a line switch, NOPREV for none
extern Code linestart[LINES][91];    // cells 11..88: start position; 89, 90: branch node number
extern BranchRecord linebranch[LINES];

constexpr int GAMENAMESIZE = 64;
extern char gamename[GAMENAMESIZE];  // the current study's name, "" for none
extern int16_t unsaved;      // moves or lines changed since the study was last saved or loaded
// Set or clear unsaved; while it is set, closing the window asks first.
void setunsaved(bool changed);

// ---- node store and line tables
void linetableinit();
void rootreset();
// The record of the initial position: number 0 in line 0, no move, no links
// (its piece and kind fields stay as they are).
void makeroot(NodeRecord& record);
int findfreeslot();
bool storefull();                    // no slot 0..999 is free
void recordmove(int from, int to);
// A move dropped on the board and let stand, as a forward step plays one:
// the piece drawn on its square, the move recorded with its kind (the
// castling rook and the pawn taken en passant drawn here too), and the
// other side to move.
void playdropped(int from, int to);
// Completes the move just appended by its kind: castling moves the rook, en
// passant takes the pawn, a pawn on the last rank becomes the piece chosen.
void classifymove();
// Asks for the piece a pawn becomes and shows it; the program installs its menu.
using PromotionChoice = void (*)(Code& piece);
extern PromotionChoice promotionchoice;
void appendnode();
void freechain(int start);
void prunelines();                   // lines whose branch node has gone, and lines off them
int searchnode(int number, int line);  // 1001 when nothing matches; number -1: the line's first node
// The first move of a line in a store of nodes: the lowest slot of the line
// whose predecessor lies in another line (or which has none); NODESLOTS for none.
int linefirstnode(const NodeRecord* store, int line);
void encodebranch(int line, int number);
void encodebranchcells(Code* row, int number);  // cells 89 and 90 of a line's row
int decodebranch(int line);
int decodebranchcells(const Code* row);

}  // namespace lw
