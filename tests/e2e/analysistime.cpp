// How long the analysis panel takes with Debian's engine, on the headless
// machine with the program's own code: from A to the first evaluation, and
// from a step (F, B) to the new position's first evaluation; the clock is
// the host's. The figures of docs/measurements.md.
//
//   linewise_analysistime [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "moves.h"
#include "shell/analysis.h"
#include "shell/dispatch.h"
#include "support.h"
#include "tree/stepping.h"

namespace {

double ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Main-loop passes until the condition holds; milliseconds taken, -1 after 10 s.
double until(const std::function<bool()>& ok) {
    const auto t0 = std::chrono::steady_clock::now();
    while (ms(t0) < 10000) {
        lw::test::pass();
        lw::analysispoll();
        if (ok()) return ms(t0);
    }
    return -1;
}

bool evaluated(const char* start) {
    const lw::AnalysisView& v = lw::analysisview();
    return v.depth > 0 && std::strncmp(v.line, start, std::strlen(start)) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    unsetenv("LINEWISE_ENGINE");
    unsetenv("LINEWISE_ECO");
    lw::test::Session s;
    s.tp.grace = 1e9;
    lw::test::play(s.tp, lw::test::sq("e2"), lw::test::sq("e4"));
    lw::test::play(s.tp, lw::test::sq("e7"), lw::test::sq("e5"));
    lw::stepmove("B");  // 1. e4: Black to move
    auto key = [](char k) { lw::runcommand(lw::charkey(static_cast<uint8_t>(k))); };

    auto t0 = std::chrono::steady_clock::now();
    key('A');
    const double startup = until([] { return evaluated("1..."); });
    const double depth10 = until([] { return lw::analysisview().depth >= 10; });
    std::printf("first A (engine started): first evaluation %.0f ms, depth 10 %.0f ms after A\n", startup,
                depth10 < 0 ? -1 : ms(t0));
    std::vector<double> again, forward, back;
    for (int i = 0; i < rounds; ++i) {
        key('A');
        t0 = std::chrono::steady_clock::now();
        key('A');
        const double a = until([] { return evaluated("1..."); });
        again.push_back(a < 0 ? a : ms(t0));
        t0 = std::chrono::steady_clock::now();
        key('F');
        const double f = until([] { return evaluated("2."); });
        forward.push_back(f < 0 ? f : ms(t0));
        t0 = std::chrono::steady_clock::now();
        key('B');
        const double b = until([] { return evaluated("1..."); });
        back.push_back(b < 0 ? b : ms(t0));
    }
    std::printf("A again (engine running): first evaluation %.1f ms (median of %d)\n", median(again), rounds);
    std::printf("F: new position's first evaluation %.1f ms; B: %.1f ms (medians of %d)\n", median(forward),
                median(back), rounds);
    lw::analysisend();
    return startup < 0 ? 1 : 0;
}
