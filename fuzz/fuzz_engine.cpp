// An engine's output as the analysis panel meets it: whatever the engine
// writes, in whatever pieces, whenever, and whatever the user asks of the
// panel meanwhile, the panel is drawn within its rows 5 to 21 and columns 62
// to 79, what it shows fits its fields, and once the engine falls silent no
// search waits for it for ever: within a minute it is ready or ended.
//
// The engine is the fuzzer's bytes, in this process: the program's calls to
// its outside program are linked to the engine below, so that a run is the
// same each time it is replayed.
//
// Input: byte 0 picks the lines asked for (bits 0-1), the depth limit (bits
// 2-4: 1 to 8) and, with bit 5, a time limit in place of the depth; then
// steps, each a byte whose value modulo 8 says what happens:
//   0-2  the engine writes the next 1 + (next byte) bytes, as far as there are
//   3    the engine writes the byte after next, (next byte) * 64 times (long lines)
//   4    the clock goes on by (next byte) * 40 ms
//   5    a key, by the next byte: C, W, V, Esc, E, A twice, A, a new study, a
//        step forward or back along the line (into what E added)
//   6    the engine ends (its output closes)
//   7    nothing but a pass of the main loop
// Every step is followed by a pass of the main loop (the panel's poll).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "files/gamefiles.h"
#include "platform/child.h"
#include "platform/hostsettings.h"
#include "shell/analysis.h"
#include "shell/analysisengine.h"
#include "tree/lines.h"
#include "tree/sidepanel.h"
#include "tree/stepping.h"

using namespace lw;

// ---------------------------------------------------------------- the engine

namespace {

struct Engine {
    bool started = false, ended = false;
    uint8_t out[1 << 16];  // written, not yet read by the program
    int head = 0, len = 0;
};
Engine engine;

void enginewrites(const uint8_t* bytes, int n) {
    if (!engine.started || engine.ended) return;
    if (engine.head > 0) {
        std::memmove(engine.out, engine.out + engine.head, static_cast<size_t>(engine.len));
        engine.head = 0;
    }
    if (n > static_cast<int>(sizeof engine.out) - engine.len) n = static_cast<int>(sizeof engine.out) - engine.len;
    std::memcpy(engine.out + engine.len, bytes, static_cast<size_t>(n));
    engine.len += n;
}

}  // namespace

// The program's calls to lw::child* (linked with --wrap, see CMakeLists.txt).
extern "C" {
ChildStart __wrap__ZN2lw10childstartEPKPKc(const char* const*) {
    if (engine.started) return ChildStart::failed;
    engine = Engine{};
    engine.started = true;
    return ChildStart::started;
}
bool __wrap__ZN2lw12childrunningEv() { return engine.started && !engine.ended; }
bool __wrap__ZN2lw10childwriteEPKc(const char*) { return engine.started && !engine.ended; }
int __wrap__ZN2lw9childreadEPci(char* buffer, int capacity) {
    if (!engine.started) return -1;
    if (engine.len == 0) return engine.ended ? -1 : 0;
    const int n = engine.len < capacity ? engine.len : capacity;
    std::memcpy(buffer, engine.out + engine.head, static_cast<size_t>(n));
    engine.head += n;
    engine.len -= n;
    return n;
}
void __wrap__ZN2lw10childwatchEb(bool) {}
void __wrap__ZN2lw8childendEPKcd(const char*, double) { engine.started = false; }
}

// ---------------------------------------------------------------- the panel

namespace {

constexpr int TOP = 4 * 8, BOTTOM = 21 * 8, LEFT = 61, RIGHT = LEFT + PANELWIDTH;  // bytes of a pixel row
constexpr int ROWBYTES = 640 / 8;
uint8_t before[200 * ROWBYTES];

void checkscreen() {
    const uint8_t* screen = graphicsmemory();
    const auto same = [&](int from, int to) {
        if (std::memcmp(screen + from, before + from, static_cast<size_t>(to - from)) == 0) return;
        while (screen[from] == before[from]) ++from;
        std::fprintf(stderr, "pixel row %d, byte %d changed outside the panel\n", from / ROWBYTES, from % ROWBYTES);
        std::abort();
    };
    same(0, TOP * ROWBYTES);
    for (int y = TOP; y < BOTTOM; ++y) {
        same(y * ROWBYTES, y * ROWBYTES + LEFT);
        same(y * ROWBYTES + RIGHT, (y + 1) * ROWBYTES);
    }
    same(BOTTOM * ROWBYTES, 200 * ROWBYTES);
}

template <size_t N>
bool whole(const char (&text)[N]) {
    return std::memchr(text, 0, N) != nullptr;
}

void checkview() {
    const AnalysisView& v = analysisview();
    LW_REQUIRE(whole(v.score) && whole(v.line) && whole(v.threat) && whole(v.threatscore) && whole(v.status));
    LW_REQUIRE(v.depth >= 0);
    for (const EngineLine& l : v.multi) {
        LW_REQUIRE(l.depth >= 0 && whole(l.score) && whole(l.text));
        LW_REQUIRE(l.count >= 0 && l.count <= LINEMOVES);
        LW_REQUIRE(std::strlen(l.score) <= 7);  // "-#99999", "+999.99"
    }
    LW_REQUIRE(std::strlen(v.score) <= 7 && std::strlen(v.threatscore) <= 7);
    LW_REQUIRE(std::strlen(enginename()) < 20 && std::strlen(enginenotice()) < 64);
}

void pass() {
    analysispoll();
    checkscreen();
    checkview();
}

void wait(double seconds) {
    TestPlatform& tp = fuzz::machine();
    tp.setclock(tp.clock() + seconds);
}

// E only where it asks nothing: with at most one line shown.
bool onelineshown() {
    int n = 0;
    for (const EngineLine& l : analysisview().multi) n += l.depth > 0 ? 1 : 0;
    return n <= 1;
}

// What the screen shows outside the panel, taken afresh where the user's key
// changes the board or the line's numbers.
void keepscreen() { std::memcpy(before, graphicsmemory(), sizeof before); }

void step(const char* command) {
    stepmove(command);
    keepscreen();
}

void key(uint8_t k) {
    switch (k % 11) {
    case 0: analysiscycle(); break;
    case 1: analysisthreat(); break;
    case 2: analysisevaluate(); break;
    case 3: analysisescape(); break;
    case 4:  // a new line of the study, from the line shown: its numbers may change
        if (onelineshown()) analysisaddline();
        keepscreen();
        break;
    case 5:
        analysistoggle();
        analysistoggle();
        break;
    case 6: analysistoggle(); break;
    case 7:
        analysisnewstudy();
        analysistoggle();
        break;
    case 8: step("F"); break;
    case 9: step("B"); break;
    default: break;
    }
}

Study empty;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestPlatform& tp = fuzz::machine();
    static const bool ready = [&tp] {
        tp.quantum = 0.01;  // the panel's notices wait a moment on the clock

        fuzz::inputfile("x", nullptr, 0);  // the fuzzer's own current folder
        char here[512];
        if (getcwd(here, sizeof here) == nullptr) return false;
        ::setenv("XDG_CONFIG_HOME", here, 1);  // C keeps the lines asked for in the settings there
        ::mkdir("linewise", 0700);
        ::setenv("LINEWISE_ENGINE", "engine", 1);
        ::setenv("LINEWISE_ECO", "no-such-table.pgn", 1);
        for (const char* s : {"LINEWISE_ENGINE_DEPTH", "LINEWISE_ENGINE_TIME", "LINEWISE_ENGINE_LINES",
                              "LINEWISE_ENGINE_OPTIONS", "LINEWISE_MYGAMES"})
            ::unsetenv(s);
        hostsettingsload();
        takestudy(empty);
        return true;
    }();
    LW_REQUIRE(ready);
    if (size < 1) return 0;

    // A fresh start: no engine, the empty study, the side panel drawn.
    analysisend();
    putstudy(empty);
    gotoline(0);
    wait(1000);
    static const char* const asked[] = {"1", "2", "3", "5"};
    hostsettingkeep("LINEWISE_ENGINE_LINES", asked[data[0] & 3]);
    enginesettings = EngineSettings{};
    enginesettings.depth = 1 + ((data[0] >> 2) & 7);
    enginesettings.time = (data[0] & 0x20) != 0 ? 200 : 0;
    analysisload();
    drawsidepanel();
    keepscreen();
    analysistoggle();
    checkscreen();

    for (size_t i = 1; i < size;) {
        const uint8_t op = data[i++] % 8;
        const uint8_t arg = i < size ? data[i++] : 0;
        switch (op) {
        case 0:
        case 1:
        case 2: {
            const size_t n = arg + 1u < size - i ? arg + 1u : size - i;
            enginewrites(data + i, static_cast<int>(n));
            i += n;
            break;
        }
        case 3: {
            static uint8_t run[255 * 64];
            const uint8_t b = i < size ? data[i++] : 0;
            std::memset(run, b, sizeof run);
            enginewrites(run, arg * 64);
            break;
        }
        case 4: wait(arg * 0.04); break;
        case 5: key(arg); break;
        case 6: engine.ended = true; break;
        default: break;
        }
        pass();
    }

    // The engine falls silent: a minute later it is ready or gone.
    for (int k = 0; k < 60; ++k) {
        wait(1);
        pass();
    }
    const EngineState s = enginestate();
    LW_REQUIRE(s == EngineState::none || s == EngineState::idle);
    LW_REQUIRE(!analysisview().searching && !analysisview().threatsearching);
    return 0;
}
