// The run-time error handler: one place for every file, disk, printer and
// memory failure of the program.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace lw {

extern int16_t notfoundflag;     // 53
extern int16_t badnameflag;      // 64
extern int16_t unavailableflag;  // 68
extern int16_t accessflag;       // 75
extern int16_t nopathflag;       // 76

// The file-error flags as they stand, to be put back: commands other than the
// save and the load leave no flag behind that those two would take as theirs.
struct FileFlags {
    int16_t notfound, badname, unavailable, access, nopath;
};
FileFlags fileflags();
void restorefileflags(const FileFlags& flags);

void errorsload();
Resume errorhandler(int errnum);
// The message at row 12, column 20 (a hint at row 14) for 5 seconds, then
// the screen as it was.
void showmessage(const char* text, const char* hint = nullptr);

}  // namespace lw
