// Move generation: the destination squares of every piece of the side to move.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t genside;   // whiteturn of the last generation
extern int16_t forcegen;  // set: the next pass generates whatever the side to move

// The last move played, which en passant follows: its from and to square;
// false when there is none. The move tree installs the one that reads its
// current node; null means no move has been played.
using LastMove = bool (*)(int& from, int& to);
extern constinit thread_local LastMove lastmove;

void genmoves();
void genwhitepawn(int s);
void genblackpawn(int s);
void genrook(int s);
void genknight(int s);
void genbishop(int s);
void genqueen(int s);
void genwhiteking(int s);
void genblackking(int s);
void kingsteps(int s);

}  // namespace lw
