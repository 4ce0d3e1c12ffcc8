// Move generation: the destination squares of every piece of the side to move.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t genside;   // whiteturn of the last generation
extern int16_t forcegen;  // set: the next pass generates whatever the side to move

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
