// What the drill costs on the headless machine, in wall-clock time (run by
// scripts/bench): on the largest study (1,000 half-moves in 100 lines), a
// drill's start to its first question, the statistics page; over a folder
// of 100 such studies, each with moves of its own, a drill's start: the
// first of a run of the program (a process of its own) with no folder cache
// yet and with the cache the run before wrote, a later one, and the same
// once every study has been drilled; and an answer's write (the review
// log's append brought to the disk). The goal for each is 5 ms.
//
// drillspeed --start FOLDER CACHE WHAT: one first start over FOLDER, the
// cache under CACHE (what the benchmark runs as a process of its own).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drive.h"
#include "files/drillfile.h"
#include "files/drillkeep.h"
#include "files/drillreport.h"
#include "files/gamefiles.h"
#include "files/repertoire.h"
#include "files/reviewlog.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "rules/chess.h"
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

// One first start in a process of its own, as a run of the program has it:
// after the read ahead the program does while it waits (`ahead`), or at once.
void startapart(const std::string& folder, const std::string& cache, bool ahead, const char* what) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "drillspeed", ahead ? "--after" : "--start", folder.c_str(), cache.c_str(), what,
              nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// What the main loop reads ahead while it waits, to its end, the waits for
// files to settle passed over; the folder looked at first, as the start
// before this one did once its files had settled.
void readahead() {
    repertoirerefresh();
    while (repertoireahead()) {
    }
    drillaheadagain();
    for (double t = clockreading() + 10; drillahead(t) >= 0; t += 3) {
    }
}

int firststart(bool ahead, const char* folder, const char* cache, const char* what) {
    test::Session s;
    if (chdir(folder) != 0) return 1;
    setenv("XDG_CACHE_HOME", cache, 1);
    if (ahead) {
        // The pieces the main loop does one at a time while it waits.
        double total = 0, longest = 0;
        int pieces = 0;
        for (bool more = true; more; ++pieces) {
            const auto t0 = Clock::now();
            more = repertoireahead();
            const double t = ms(t0, Clock::now());
            total += t;
            longest = t > longest ? t : longest;
        }
        for (bool more = true; more; ++pieces) {
            const auto t0 = Clock::now();
            more = drillahead(0) == 0;
            const double t = ms(t0, Clock::now());
            total += t;
            longest = t > longest ? t : longest;
        }
        std::printf("read ahead, %s: %.2f ms in %d pieces, the longest %.2f ms\n", what, total, pieces, longest);
    }
    timeddrill(s.tp, "R", what);
    while (repertoireahead()) {  // then the program waits: the cache is written
    }
    return 0;
}

// Every study of the folder drilled: a schedule of each one's positions for
// White (one in four due today) and a review log of 200 answers.
void drilleverystudy() {
    static Schedule own;
    const RepertoirePlace* const* all = nullptr;
    const int n = repertoireallfrom(all);
    for (int study = 0; study < repertoirestudies(); ++study) {
        clearschedule(own);
        for (int i = 0; i < n; ++i)
            if (all[i]->study == study && all[i]->white)
                setposition(own, all[i]->fromkey, 2, static_cast<int32_t>(today() + (all[i]->fromkey % 4 == 0 ? 0 : 3)));
        const char* name = repertoirestudy(study).name;
        writeschedule(name, own);
        Review r;
        r.day = static_cast<int32_t>(today());
        appendreview(name, r);
        closereviewlog();
        char log[SCHEDULENAMESIZE];
        reviewlogname(name, log, sizeof log);
        for (char* p = log; *p != 0; ++p)
            if (*p == '\\') *p = '/';
        std::ofstream out(log, std::ios::binary | std::ios::app);
        for (int k = 1; k < 200; ++k) {
            uint8_t bytes[REVIEWRECORD];
            r.key = own.records[k % own.count].key;
            reviewbytes(r, bytes);
            out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && (std::strcmp(argv[1], "--start") == 0 || std::strcmp(argv[1], "--after") == 0))
        return firststart(argv[1][2] == 'a', argv[2], argv[3], argv[4]);
    test::Session s;
    const std::string folder = s.dir.path(), cache = s.dir.path() + "/cache";
    test::largeststudy();
    test::nline(s.tp, "0");
    test::save(s.tp, "LARGEST");
    timeddrill(s.tp, "H", "largest study, from here");
    DrillStats st;
    placesover(nullptr);
    auto t0 = Clock::now();
    drillstats(schedule, "LARGEST", today(), st);
    std::printf("drill, largest study: the statistics: %.2f ms\n", ms(t0, Clock::now()));

    // A folder of 100 studies as large: the largest and 99 of moves of their own.
    for (int i = 1; i < 100; ++i) {
        rootreset();
        test::largeststudy(i);
        test::nline(s.tp, "0");
        test::save(s.tp, ("REP" + std::to_string(i)).c_str());
    }
    test::filessettled();
    startapart(folder, cache, false, "a folder of 100 such studies, asked at once, no cache yet");
    startapart(folder, cache, false, "a folder of 100 such studies, asked at once");
    std::filesystem::remove_all(cache);
    startapart(folder, cache, true, "a folder of 100 such studies, the first start in a run, no cache yet");
    startapart(folder, cache, true, "a folder of 100 such studies, the first start in a run");
    readahead();
    timeddrill(s.tp, "R", "a folder of 100 such studies, a later start, the study shown walked first");
    readahead();
    timeddrill(s.tp, "R", "a folder of 100 such studies, a later start");
    drilleverystudy();
    test::filessettled();
    startapart(folder, cache, true, "a folder of 100 drilled studies, the first start in a run");
    readahead();
    timeddrill(s.tp, "R", "a folder of 100 drilled studies, a later start");
    timedanswers("LARGEST");
    return 0;
}
