// What the drill costs on the headless machine, in wall-clock time (run by
// scripts/bench): on the largest study (1,000 half-moves in 100 lines), a
// drill's start to its first question, the statistics page; over a folder
// of 100 such studies, a drill's start (the first, which reads the folder
// into its index, and the next); and an answer's write (the review
// log's append brought to the disk). The goal for each is 5 ms.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "drive.h"
#include "files/drillfile.h"
#include "files/drillreport.h"
#include "files/gamefiles.h"
#include "files/reviewlog.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "shell/drill.h"
#include "shell/program.h"
#include "support.h"
#include "tree/places.h"
#include "tree/tree.h"

using namespace lw;

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// P, White, the lines named, every move deep: the time to the first move
// asked for; then the user's first move (e2-e4 at the start) and its answer.
void timeddrill(TestPlatform& tp, const char* lines, const char* what) {
    Clock::time_point begun, asked;
    tp.move(560, 190).wait(0.01).then([&] { begun = Clock::now(); });
    tp.key('P').key('W').type(lines).key(13).key(13).wait(0.01).then([&] { asked = Clock::now(); });
    tp.wait(0.1).key('Q').wait(0.05).key(27).move(560, 190).wait(0.05);
    test::runloop(tp);
    std::printf("drill, %s: start to the first question: %.2f ms\n", what, ms(begun, asked));
}

// An answer's write: one record appended to the review log and synced (the
// mean of 50).
void timedanswers(const char* study) {
    Review r;
    r.key = 12345;
    const auto t0 = Clock::now();
    for (int i = 0; i < 50; ++i) appendreview(study, r);
    std::printf("drill: an answer's append to the review log, synced: %.2f ms\n", ms(t0, Clock::now()) / 50);
    closereviewlog();
}

}  // namespace

int main() {
    test::Session s;
    test::largeststudy();
    test::nline(s.tp, "0");
    test::save(s.tp, "LARGEST");
    timeddrill(s.tp, "H", "largest study, from here");
    DrillStats st;
    placesover(nullptr);
    auto t0 = Clock::now();
    drillstats(schedule, "LARGEST", today(), st);
    std::printf("drill, largest study: the statistics: %.2f ms\n", ms(t0, Clock::now()));

    // A folder of 100 studies: the largest, each under a name of its own.
    for (int i = 1; i < 100; ++i) {
        const std::string name = "REP" + std::to_string(i);
        std::filesystem::copy_file("LARGEST.GAM", name + ".GAM");
        std::filesystem::copy_file("LARGEST.HBD", name + ".HBD");
    }
    timeddrill(s.tp, "R", "a folder of 100 such studies, the folder read first");
    // Files changed in the last two seconds are read again at each look (their
    // stamps cannot be trusted yet): the folder as it is a moment after.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    timeddrill(s.tp, "R", "a folder of 100 such studies, read again once settled");
    timeddrill(s.tp, "R", "a folder of 100 such studies");
    timedanswers("LARGEST");
    return 0;
}
