// LINEWISE: a chess study notebook.
#include <cstdio>

#include "files/journal.h"
#include "platform/errors.h"
#include "platform/sdlplatform.h"
#include "shell/commandline.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // The command line as one text, as the study cycle reads its number from it.
    char commandline[256];
    const char* refused = nullptr;
    switch (lw::readoptions(argc, argv, commandline, sizeof commandline, &refused)) {
    case lw::Start::help: lw::printhelp(stdout); return 0;
    case lw::Start::version: lw::printversion(stdout); return 0;
    case lw::Start::refused: lw::printusage(stderr, refused); return 2;
    case lw::Start::run: break;
    }
    lw::SdlPlatform window;
    if (!window.open()) return 1;
    lw::journalenabled = true;
    try {
        lw::runprogram(commandline);
    } catch (const lw::ProgramEnd& end) {
        return end.status;
    }
    return 0;
}
