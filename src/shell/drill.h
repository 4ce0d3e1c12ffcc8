// The drill ("P"): the user plays one side of the study's lines while the
// notebook plays the other side's moves from the study; a schedule of the
// positions answered brings back the ones missed. The study itself is never
// changed: after the drill the board, the line and the position are as before.
#pragma once

#include <cstdint>

namespace lw {

void drill();
void drillload();  // no schedule in memory, as when the program starts

// For the line overview: per line, 1 when it is due for White, 2 for Black
// (both: 3); only lines drilled before for that side are marked. False when
// the study has no drill schedule.
bool drillduelines(uint8_t* sides);

// How long the notebook waits before it plays its move, in seconds.
constexpr double DRILLPAUSE = 0.6;

}  // namespace lw
