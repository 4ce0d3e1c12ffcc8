// The overview of the lines: for every line its parent line and branch node.
#pragma once

namespace lw {
void lineinfo();
}
