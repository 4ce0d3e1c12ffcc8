// The help viewer: the help file QUIP.HLP on the text screen, scrolled with
// the arrows; "Q" brings back the graphics screen as it was.
#pragma once

namespace lw {

constexpr int HELPLINES = 1000;   // entries the help can hold
constexpr int HELPWIDTH = 80;     // an item longer than a screen row goes on in the next entry

void helpviewer();

}  // namespace lw
