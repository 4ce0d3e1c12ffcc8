/*
 * Sorts the program's arguments into a Start value and one text of the plain words, and writes the
 * help, version and usage texts. readoptions returns at the first option that decides the start,
 * leaving later words unread. The print functions keep no state; printusage is handed the refused
 * word.
 */
#include "shell/commandline.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#ifndef LINEWISE_VERSION
#define LINEWISE_VERSION "unknown"
#endif

namespace lw {

namespace {

// "-1", "+2", "-.5": a signed number, the debug panel's switch, not an option.
bool signednumber(const char* arg) {
    // The caller has already seen the "-"; for a lone "-" this is the terminator, so the answer is
    // false.
    const char* p = arg + 1;
    if (*p == '.') ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}

}  // namespace

// cap must be at least 1, as the terminator is written at once.
Start readoptions(int argc, const char* const* argv, char* commandline, size_t cap, const char** refused) {
    commandline[0] = 0;
    *refused = nullptr;
    bool options = true;
    size_t len = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && arg[0] == '-' && !signednumber(arg)) {
            if (std::strcmp(arg, "--") == 0) {
                options = false;
                continue;
            }
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return Start::help;
            if (std::strcmp(arg, "--version") == 0) return Start::version;
            *refused = arg;
            // refused points into argv, not to a copy.
            return Start::refused;
        }
        // The words as one text, as a command line is typed: its leading number is what counts.
        const int wrote = std::snprintf(commandline + len, cap - len, "%s%s", len > 0 ? " " : "", arg);
        // snprintf returns the length wanted, not what fitted. With cap 8 and "abc" held, "defgh"
        // wants 6, 4 fit, and len becomes 7, not 9, so cap - len stays at least 1.
        if (wrote > 0) len = std::min(cap - 1, len + static_cast<size_t>(wrote));
    }
    return Start::run;
}

void printhelp(std::FILE* out) {
    std::fputs(
        "Usage: linewise [NUMBER]\n"
        "A chess study notebook: play openings and variations by dragging pieces,\n"
        "in a tree of up to 100 lines, and keep them in study files.\n"
        "\n"
        "  NUMBER      any number other than 0 shows the current move record\n"
        "              in the side panel instead of the command list\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Settings: LINEWISE_SCALE=AxB (window scale, default 2x4), LINEWISE_DATA\n"
        "(folder of the images and the help file), LINEWISE_PRINTER (where printed\n"
        "listings go). Keys, files and settings: man 6 linewise.\n",
        out);
}

// Joined at compile time, so LINEWISE_VERSION must be a string literal.
void printversion(std::FILE* out) { std::fputs("linewise " LINEWISE_VERSION "\n", out); }

void printusage(std::FILE* out, const char* refused) {
    std::fprintf(out, "linewise: unknown option '%s'; usage: linewise [--help] [--version] [NUMBER]\n", refused);
}

}  // namespace lw
