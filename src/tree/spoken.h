// What the notebook says when speech is on: the move just made, where the
// user stands after a step, the position, the current note.
#pragma once

namespace lw {

void speakcurrentmove();   // the move of the current node: "knight f3"
void speakplace();         // "line 2, node 5, knight f3"
void speakposition();      // the side to move and the pieces of each side
// Once a pass: a speech service that went silent is told of in the panel, once.
void speechpass();

}  // namespace lw
