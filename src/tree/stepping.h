// Stepping through the tree: forward, back, take-back and to the end of a line.
#pragma once

namespace lw {

void stepmove(const char* command);  // "F", "B" or "T"
void steptoend();                    // "L"

}  // namespace lw
