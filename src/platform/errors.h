// The error seam: a failing step hands its error number to the installed
// handler; the file-error flags it leaves; the end of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

// A failing step hands its error number to the installed handler, which ends
// the program, asks for the step to be tried again, or lets it go on with the
// step after it.
enum class Resume : uint8_t { retry, next };
using ErrorHandler = Resume (*)(int errnum);
void seterrorhandler(ErrorHandler handler);
Resume raiseerror(int errnum);

// Flags the handler sets for the file error a step met, for the step to read.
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

// Thrown by endprogram and caught by the program entry (and by tests).
struct ProgramEnd {
    int status;
};
[[noreturn]] void endprogram(int status);

// Report on standard error (for failures the handler does not know).
void reporterror(const char* text);

// A step that reserves working memory (error 7 when there is none).
bool claimmemory(size_t bytes);

}  // namespace lw
