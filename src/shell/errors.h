// The run-time error handler: one place for every file, disk, printer and
// memory failure of the program.
#pragma once

#include <cstdint>

#include "platform/errors.h"

namespace lw {

void errorsload();
Resume errorhandler(int errnum);
// The message at row 12, column 20 (a hint at row 14) for 5 seconds, then
// the screen as it was.
void showmessage(const char* text, const char* hint = nullptr);

}  // namespace lw
