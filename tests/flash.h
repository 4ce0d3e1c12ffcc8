// The destination flash as the user sees it: the marker's pixels as they must
// show on a square, the screen looked at all through the flash, and how long
// the program was held by it.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/testplatform.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "shell/input.h"
#include "support.h"

namespace lw::test {

// The marker of a square the piece may go to, as it shows on the square: a
// frame over the square's 25 rows, 10 pixels in from its left edge. Written
// here pixel by pixel, so that the flash is held to the picture the user
// knows rather than to the program's own drawing of it.
inline const char* const MARKERROWS[25] = {
    "...##################################...",
    ".##..................................##.",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    "##....................................##",
    ".##..................................##.",
    "...##################################...",
};

// A screen (as screenbits gives it) with the marker on each of `squares`,
// combined by exclusive-or as every image is. On the eighth rank the marker
// would begin above the screen: nothing shows there.
inline std::string withmarkers(std::string screen, const std::vector<int>& squares) {
    for (int square : squares) {
        if (square / 10 == 8) continue;
        const Pixel c = cornerof(square);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 40; ++col) {
                if (MARKERROWS[row][col] != '#') continue;
                const int x = c.x + 10 + col, y = c.y + row;
                screen[static_cast<size_t>(y * (SCREENW / 8) + x / 8)] ^= static_cast<char>(0x80 >> (x % 8));
            }
    }
    return screen;
}

// The flash waits whole seconds of the clock rounded to the nearest second,
// so how long it lasts depends on where in a second it begins: begun in the
// second half of one, the squares are marked for 2.5 to 3 s. The clock is
// moved on (never back) to `phase` seconds into a second; a check step that
// does this just before the release fixes how long the flash must last.
inline void clockintosecond(TestPlatform& tp, double phase) { tp.setclock(std::floor(tp.clock()) + 1 + phase); }
constexpr double FLASHPHASE = 0.7;
constexpr double FLASHSHORTEST = 2.5, FLASHLONGEST = 3.0;

// What the looks at the screen during a flash found.
struct FlashSeen {
    double on = -1;   // the first look that found the markers
    double off = -1;  // the first look after those that found the screen as before
    int others = 0;   // looks that found any other picture (a marker missing or left behind, a menu...)
    double lasted() const { return on >= 0 && off >= 0 ? off - on : -1; }
};

// Script a look at the whole screen every 10 ms for `span` seconds from the
// step before: it is to show `marked`, then `after`, and nothing else.
inline void watchflash(TestPlatform& tp, const std::string& marked, const std::string& after, FlashSeen& seen,
                       double span = 3.5) {
    for (int i = 0; i < static_cast<int>(span * 100); ++i)
        tp.wait(0.01).then([&tp, &marked, &after, &seen] {
            const std::string now = screenbits();
            if (seen.off < 0 && now == marked) {
                if (seen.on < 0) seen.on = tp.elapsed();
            } else if (seen.on >= 0 && now == after) {
                if (seen.off < 0) seen.off = tp.elapsed();
            } else {
                ++seen.others;
            }
        });
}

// Main-loop passes until the script has been delivered, and a few more; gives
// the longest time one pass took: how long a wait such as the flash held the
// program.
inline double longestpass(TestPlatform& tp) {
    double longest = 0;
    for (int extra = 0; extra < 5;) {
        if (tp.scriptdone()) ++extra;
        const double start = tp.elapsed();
        genmoves();
        inputpoll();
        longest = std::max(longest, tp.elapsed() - start);
    }
    return longest;
}

}  // namespace lw::test
