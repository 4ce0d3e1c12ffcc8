/*
 * Writes the drill's text into the side panel and waits for the keys that answer it. Status rows,
 * news, notices and closing prompts go through panelrow, so each replaces what its row held.
 * drillrows reads the line number and miss count from two globals that the sitting updates as it
 * plays. keepcolumn80 has to run before anything is drawn, because the panel's rows overwrite that
 * column.
 */
#include <cstdio>
#include <cstring>

#include "files/drillplan.h"
#include "files/drillstudies.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/speech.h"
#include "shell/drillparts.h"

namespace lw {

int drilledline = 0;
int linemisses = 0;

namespace {

// Indexed by screen row, 1 to 24; element 0 is unused.
uint8_t column80[25];

}  // namespace

void keepcolumn80() {
    for (int row = 1; row <= 24; ++row) column80[row] = static_cast<uint8_t>(screenchar(row, 80));
}

void restorecolumn80() {
    for (int row = 1; row <= 24; ++row) {
        locate(row, 80);
        writechar(column80[row]);
    }
}

void blankpanel() {
    for (int row = 1; row <= 24; ++row) {
        locate(row, 62);
        writetext("                   ");
    }
}

void panelrow(int row, const char* text) {
    locate(row, 62);
    writetext("                   ");
    locate(row, 62);
    // Cut at 19 characters, so text from column 62 ends at column 80 at the latest.
    writetext(text, std::strlen(text) > DRILLWIDTH ? DRILLWIDTH : std::strlen(text));
}

void drillrows(const char* status) {
    panelrow(1, drillplan.white ? "Drill for White" : "Drill for Black");
    char text[96];
    if (drilledstudy >= 0) {
        const char* name = drillstudyname(drilledstudy);
        // Only the part after the last backslash is shown, to save room for the line number.
        const char* leaf = std::strrchr(name, '\\');
        std::snprintf(text, sizeof text, "%s line %d", leaf != nullptr ? leaf + 1 : name, drilledline);
    } else {
        std::snprintf(text, sizeof text, "Line %d", drilledline);
    }
    panelrow(3, text);
    panelrow(5, status);
    std::snprintf(text, sizeof text, "Misses: %d", linemisses);
    panelrow(7, text);
    panelrow(20, "H  hint");
    panelrow(21, "Q  end the drill");
}

void news(const char* first, const char* second) {
    panelrow(9, first);
    panelrow(10, second);
}

void drillnotice(const char* first, const char* second) {
    panelrow(12, first);
    panelrow(13, second);
}

// A short wait the user can see, the clock carried across midnight.
void visiblepause(double seconds) {
    double start = timer();
    for (;;) {
        const double now = timer();
        // The timer restarts at midnight: from 86399.8 to 0.4, start becomes -0.2 and 0.6 seconds
        // have passed.
        if (now < start) start -= 86400;
        if (now - start >= seconds) return;
    }
}

Key closingkey(const char* first, const char* second) {
    panelrow(23, first);
    panelrow(24, second);
    return waitkey();
}

char upper(Key k) {
    // Extended keys give 0, so their codes can't pass for letters; Esc comes through as 27, which
    // callers test for.
    if (k.extended() || k.none()) return 0;
    const char c = static_cast<char>(k.code());
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void say(const char* first, const char* second) {
    char words[64];
    std::snprintf(words, sizeof words, "%s%s%s", first, second[0] != 0 ? " " : "", second);
    speak(words);
}

// Text beyond max rows is dropped.
int wrap(const char* text, char rows[][DRILLWIDTH + 1], int max) {
    int n = 0;
    const char* p = text;
    while (*p != 0 && n < max) {
        while (*p == ' ') ++p;
        size_t len = std::strlen(p);
        if (len > DRILLWIDTH) {
            // Looks back from index 19, so a blank there still allows a full row of 19.
            len = DRILLWIDTH;
            while (len > 0 && p[len] != ' ') --len;
            // No blank found: the word is longer than a row and is split.
            if (len == 0) len = DRILLWIDTH;
        }
        std::snprintf(rows[n++], DRILLWIDTH + 1, "%.*s", static_cast<int>(len), p);
        p += len;
    }
    return n;
}

}  // namespace lw
