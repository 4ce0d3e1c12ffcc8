// The command dispatcher: one key, or one click on a command letter of the
// side panel, runs one command.
#pragma once

#include "platform/input.h"

namespace lw {

void dispatchload();
void dispatch();
Key clickkey(int x, int y);   // the command key of a side-panel click, none outside the letters
void runcommand(Key key);
void exitprompt();
void closeprompt();   // the window's close button with moves not saved
void redraw();

}  // namespace lw
