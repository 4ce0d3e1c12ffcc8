// The note editor: the note of the current position in the side panel, typed
// over in place, every changed row written to its note file at once.
#pragma once

#include <cstdint>

namespace lw {

void noteeditorload();             // as when the program has just been loaded
void markcursor(int16_t flag);

void noteeditor();
// The study name, asked in the side panel as the note does when there is none.
void asknotename();

// The editor's own errors, for a note folder or file that cannot be made or
// opened where the file layer's error shows nothing (an access error).
constexpr int NOTEFOLDERERROR = 101, NOTEFILEERROR = 102;

// The node number that names the current position's note: that of the
// current node, 0 at the start of a line (where no move has been played).
int notenumber();

}  // namespace lw
