// The error hand-off, the file-error flags, the end of the program and
// claims of working memory.
#include "platform/errors.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {
ErrorHandler handler = nullptr;
}  // namespace

void seterrorhandler(ErrorHandler h) { handler = h; }

int16_t notfoundflag = 0;
int16_t badnameflag = 0;
int16_t unavailableflag = 0;
int16_t accessflag = 0;
int16_t nopathflag = 0;

FileFlags fileflags() { return FileFlags{notfoundflag, badnameflag, unavailableflag, accessflag, nopathflag}; }

// Puts back what fileflags() took, so a caller can do file work in between without disturbing the
// flags.
void restorefileflags(const FileFlags& f) {
    notfoundflag = f.notfound;
    badnameflag = f.badname;
    unavailableflag = f.unavailable;
    accessflag = f.access;
    nopathflag = f.nopath;
}

// The handler's answer goes back to the caller, which must then give up or retry. Without a
// handler this never returns, since endprogram throws.
Resume raiseerror(int errnum) {
    if (handler != nullptr) return handler(errnum);
    char text[64];
    std::snprintf(text, sizeof text, "linewise: error %d with no handler installed", errnum);
    reporterror(text);
    endprogram(1);
}

bool givesup(int errnum) { return raiseerror(errnum) == Resume::next; }

// Files and printer are closed before the throw, which unwinds the stack to whoever catches
// ProgramEnd.
void endprogram(int status) {
    closeallfiles();
    platform().printerclose();
    throw ProgramEnd{status};
}

void reporterror(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Nothing is allocated: the platform is asked for a fault, and each error is raised and retried
// until none comes or the handler answers Resume::next.
bool claimmemory(size_t bytes) {
    (void)bytes;
    for (;;) {
        const int err = platform().fault(Device::memory, "");
        if (err == 0) return true;
        if (givesup(err)) return false;
    }
}

}  // namespace lw
