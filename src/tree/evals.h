// The engine's evaluations of the study's positions, found by evaluating a
// line: one score a position, by its position key, so that a position
// reached in several lines (or by another order of moves) has one score.
// The move listing shows them beside the moves, the analysis panel draws
// them as a graph of the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

// A score from White's side: centipawns, or with mate the moves to mate
// (negative when Black mates; 0 when the side to move is mated).
struct Evaluation {
    uint64_t key = 0;
    int16_t value = 0;
    bool mate = false;
    uint8_t depth = 0;
};

constexpr int EVALMAX = 1024;  // more positions than a study of 1,000 moves has

const Evaluation* evaluationof(uint64_t key);  // null when the position has none
// The score of a position, replacing the one it had; false when the table is full.
bool keepevaluation(uint64_t key, bool mate, int value, int depth);
void forgetevaluations();
int evaluationcount();
// Every score the table holds, in no order; returns how many were copied.
int allevaluations(Evaluation* out, int capacity);

// "+0.35", "-1.20", "#3", "-#5": a score from White's side as the panel and
// the listing show it (numbers beyond what a row holds are cut to it).
void scoretext(bool mate, long value, char* out, size_t size);

}  // namespace lw
