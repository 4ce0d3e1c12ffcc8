// Driving the program as a user would: drags on the board and commands,
// run through the main loop's own steps on the headless machine.
#pragma once

#include "graphics/render.h"
#include "platform/testplatform.h"
#include "rules/movegen.h"
#include "shell/dispatch.h"
#include "shell/input.h"

namespace lw::test {

// The middle of a square on the screen.
inline Pixel middleof(int square) {
    const Pixel c = cornerof(square);
    return Pixel{static_cast<int16_t>(c.x + 30), static_cast<int16_t>(c.y + 12)};
}

// Main-loop passes until the script has been delivered, and a few more.
inline void runloop(TestPlatform& tp, int extra = 5) {
    while (!tp.scriptdone()) {
        genmoves();
        inputpoll();
    }
    for (int i = 0; i < extra; ++i) {
        genmoves();
        inputpoll();
    }
}

// Press on one square, drag to another and let go, then run the loop.
inline void play(TestPlatform& tp, int from, int to) {
    const Pixel a = middleof(from), b = middleof(to);
    tp.move(a.x, a.y).wait(0.01).press().wait(0.01).move(b.x, b.y).wait(0.01).release().wait(0.01);
    runloop(tp);
}

// A command key typed with the pointer over the side panel, then the loop.
inline void command(TestPlatform& tp, char key) {
    tp.move(560, 190).wait(0.01).key(key).wait(0.01);
    runloop(tp);
}

// A command key whose prompt is answered with a typed line and Enter.
inline void answered(TestPlatform& tp, char key, const char* answer) {
    tp.move(560, 190).wait(0.01).key(key).type(answer).key(13).wait(0.01);
    runloop(tp);
}
inline void save(TestPlatform& tp, const char* name) { answered(tp, 'S', name); }
inline void load(TestPlatform& tp, const char* name) { answered(tp, 'G', name); }
inline void nline(TestPlatform& tp, const char* answer) { answered(tp, 'N', answer); }

inline void arrow(TestPlatform& tp, int scan) {
    tp.move(560, 190).wait(0.01).extkey(scan).wait(0.01);
    runloop(tp);
}

}  // namespace lw::test
