/*
 * Turns argv into a start decision and at most one number, kept as text, and prints the help,
 * version and usage texts. An argument with a leading '-' counts as an option unless signednumber
 * sees a digit behind the sign; whatever is not an option must pass isnumber as a whole.
 * printusage applies the same signednumber test to choose its wording.
 */
#include "shell/commandline.h"

#include <cctype>
#include <cstring>

#ifndef LINEWISE_VERSION
#define LINEWISE_VERSION "unknown"
#endif

namespace lw {

namespace {

// "-1", "+2", "-.5": a signed number, the debug panel's switch, not an option.
bool signednumber(const char* arg) {
    // Skips the first character unread, so callers check for '-' first; that also keeps an empty
    // string out.
    const char* p = arg + 1;
    if (*p == '.') ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}

// A whole argument that is a number: a sign, digits with a point, an exponent.
bool isnumber(const char* arg) {
    const char* p = arg;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) ++p, digits = true;
    if (*p == '.') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) ++p, digits = true;
    if (digits && (*p == 'e' || *p == 'E')) {
        // The exponent is taken only if a digit follows: "1e5" passes, while "1e" leaves p on the
        // 'e' and fails the end test.
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (std::isdigit(static_cast<unsigned char>(*q)) != 0) {
            p = q;
            while (std::isdigit(static_cast<unsigned char>(*p)) != 0) ++p;
        }
    }
    return digits && *p == 0;
}

}  // namespace

Start readoptions(int argc, const char* const* argv, char* commandline, size_t cap, const char** refused) {
    commandline[0] = 0;
    *refused = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // "-1x" gets past this test as a number and is then refused by isnumber; a lone "-" is
        // refused as an option.
        if (options && arg[0] == '-' && !signednumber(arg)) {
            if (std::strcmp(arg, "--") == 0) {
                options = false;
                continue;
            }
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return Start::help;
            if (std::strcmp(arg, "--version") == 0) return Start::version;
            *refused = arg;
            return Start::refused;
        }
        // One number at most: anything else would be taken without a word.
        if (commandline[0] != 0 || !isnumber(arg)) {
            *refused = arg;
            return Start::refused;
        }
        // isnumber never accepts an empty string, so a filled commandline also marks that the one
        // number has been seen.
        std::snprintf(commandline, cap, "%s", arg);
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

// The literals are joined at compile time, so LINEWISE_VERSION must be a quoted string.
void printversion(std::FILE* out) { std::fputs("linewise " LINEWISE_VERSION "\n", out); }

void printusage(std::FILE* out, const char* refused) {
    const bool option = refused[0] == '-' && !signednumber(refused);
    std::fprintf(out, "linewise: %s '%s'; usage: linewise [--help] [--version] [NUMBER]\n",
                 option ? "unknown option" : "not one number", refused);
}

}  // namespace lw
