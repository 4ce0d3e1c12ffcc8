// The opening table: the named openings of a PGN file of openings (one game
// per opening, its code in the ECO tag and its name in the Opening and
// Variation tags), indexed by the position its moves reach, so that a line
// that transposes into a known opening finds it too.
#pragma once

#include <cstdint>

namespace lw {

constexpr int OPENINGNAMESIZE = 128;
// Far more than any file of named openings has (Debian's has about 2,000):
// the table grows as the file is read, up to this; what lies beyond is left
// out, and said once on standard error.
constexpr int MAXOPENINGS = 1 << 16;
constexpr const char* DEFAULTOPENINGS = "/usr/share/pgn-extract/eco.pgn";

struct Opening {
    uint64_t key;                  // position key of the position its moves reach
    char eco[4];                   // "C65"
    char name[OPENINGNAMESIZE];    // "Ruy Lopez: Berlin defence"
};

enum class OpeningsState : uint8_t { unread, ready, missing };

// Reads the table at the first call (the file LINEWISE_ECO names, else the
// Debian one); later calls answer at once.
OpeningsState openingsload();
OpeningsState openingsstate();  // as the last load left it, without reading
const char* openingspath();
int openingcount();
bool openingsfull();  // the file held more openings than the table: the rest was left out
// The opening whose moves reach the position with this key, or null.
const Opening* openingof(uint64_t key);
void openingsforget();  // the next load reads the file again

}  // namespace lw
