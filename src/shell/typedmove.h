// The typed-move prompt: a move typed in SAN or as two squares, made as a
// drop of the piece would make it.
#pragma once

namespace lw {

void typedmove();  // "K"

}  // namespace lw
