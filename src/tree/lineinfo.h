// The overview of the lines: for every line its parent line and branch node.
#pragma once

#include <cstdint>

namespace lw {
void lineinfo();

// Fills, for every line, the sides it is due for in the drill (1 White,
// 2 Black), and says whether the study has a drill schedule at all: only
// then does the overview show its "due" column. The drill installs it; null
// shows no marks.
using DueLines = bool (*)(uint8_t* sides);
extern DueLines duelines;
}
