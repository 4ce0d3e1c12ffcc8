// The note editor: the note of the current position in the side panel, typed
// over in place, every changed row written to its note file at once.
#pragma once

namespace lw {

void noteeditor();

// The node number that names the current position's note: that of the
// current node, 0 at the start of a line (where no move has been played).
int notenumber();

}  // namespace lw
