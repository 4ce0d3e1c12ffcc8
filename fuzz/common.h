// What every fuzz target shares: a headless machine that never runs out of
// script, the graphics screen set up as at start-up, and a handler that lets
// every failing step go on (the handler's own screens are tested elsewhere).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/testplatform.h"
#include "rules/board.h"
#include "shell/program.h"

namespace lw::fuzz {

inline TestPlatform& machine() {
    static TestPlatform* tp = [] {
        auto* p = new TestPlatform();
        p->grace = 1e300;
        p->quantum = 0;
        programload();
        boardsetup();
        seterrorhandler([](int) { return Resume::next; });
        screenmode(GRAPHICSMODE);
        setview(0, 0, 480, 199);
        return p;
    }();
    return *tp;
}

// The input as a file of the given name, in a folder of this process that
// lives in memory, not on a disk (made once, then the current folder).
inline void inputfile(const char* name, const uint8_t* data, size_t size) {
    static const bool ready = [] {
        char dir[] = "/dev/shm/linewise-fuzz-XXXXXX";
        return ::mkdtemp(dir) != nullptr && ::chdir(dir) == 0;
    }();
    if (!ready) std::abort();
    FILE* out = std::fopen(name, "wb");
    if (out == nullptr) std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
}

// The input as a file of the note folder of the study "S" (the folder made once).
inline void notefolderfile(const char* leaf, const uint8_t* data, size_t size) {
    static const bool folder = [] {
        inputfile("x", nullptr, 0);  // the fuzzer's own current folder
        ::mkdir("S", 0700);
        return ::access("S", W_OK) == 0;
    }();
    if (!folder) std::abort();
    char name[64];
    std::snprintf(name, sizeof name, "S/%s", leaf);
    inputfile(name, data, size);
}

// A property that must hold: a crash the fuzzer reports.
#define LW_REQUIRE(holds)                                                     \
    do {                                                                      \
        if (!(holds)) {                                                       \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #holds); \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

}  // namespace lw::fuzz
