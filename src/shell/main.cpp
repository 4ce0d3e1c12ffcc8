// LINEWISE: a chess study notebook.
#include <cstdio>
#include <cstring>

#include "platform/sdlplatform.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // The arguments joined by single blanks into one command-line text.
    char commandline[256] = "";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) std::strncat(commandline, " ", sizeof commandline - std::strlen(commandline) - 1);
        std::strncat(commandline, argv[i], sizeof commandline - std::strlen(commandline) - 1);
    }
    lw::SdlPlatform window;
    if (!window.open()) return 1;
    try {
        lw::runprogram(commandline);
    } catch (const lw::ProgramEnd& end) {
        return end.status;
    }
    return 0;
}
