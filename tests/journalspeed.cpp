// What the journal costs, in wall-clock time on the headless machine (run by
// scripts/bench; the order of write, frame and sync is checked by the unit
// suite): a dropped move's pass from its start to the frame that shows it,
// without the journal and with it, and the whole pass with the journal
// synced; the journal's size; a long session's passes, those that start the
// journal afresh apart; recovering a full study of 1,000 moves.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "files/journal.h"
#include "moves.h"
#include "platform/journalfile.h"
#include "shell/program.h"
#include "support.h"
#include "tree/stepping.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::sq;
using Clock = std::chrono::steady_clock;

namespace {

// The headless machine, noting when a frame is shown at once.
class FrameClock : public TestPlatform {
public:
    Clock::time_point shown{};
    void showframe() override { shown = Clock::now(); }
};

double micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() * 95 / 100];
}

struct Timings {
    std::vector<double> toframe, whole;
};

const char* shuffle[4][2] = {{"b1", "c3"}, {"b8", "c6"}, {"c3", "b1"}, {"c6", "b8"}};

// Knights out and back, dragged and dropped; each drop's pass timed.
Timings dragmoves(FrameClock& tp, int moves) {
    Timings t;
    for (int i = 0; i < moves; ++i) {
        for (int k = 0; k < 3; ++k) test::pass();
        test::scriptdrag(tp, sq(shuffle[i % 4][0]), sq(shuffle[i % 4][1]));
        const int16_t was = nodenum;
        while (nodenum == was) {
            const Clock::time_point start = Clock::now();
            tp.shown = Clock::time_point{};
            test::pass();
            journalpass();
            const Clock::time_point end = Clock::now();
            if (nodenum == was) continue;
            // Without the journal the frame is presented at the next poll, right after the pass.
            t.toframe.push_back(micros(start, tp.shown == Clock::time_point{} ? end : tp.shown));
            t.whole.push_back(micros(start, end));
        }
        test::runloop(tp);
    }
    return t;
}

long filesize(const char* name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    return ec ? -1 : static_cast<long>(size);
}

ino_t inode(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 ? st.st_ino : 0;
}

// A new program in the same folder, no journal left behind.
void freshstart() {
    journalload();
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().extension() == JOURNALSUFFIX) std::filesystem::remove(e.path());
    startup("");
    studysetup();
}

void recordplayed(int from, int to) {
    showmove(from, to);
    recordmove(from, to);
    whiteturn = static_cast<int16_t>(~whiteturn);
}

}  // namespace

int main() {
    test::TempDir dir;
    FrameClock tp;
    tp.data = LINEWISE_TEST_DATA;
    tp.grace = 100;
    const int moves = 200;

    startup("");
    studysetup();
    const Timings before = dragmoves(tp, moves);

    journalenabled = true;
    freshstart();
    const long begun = filesize("linewise.journal");
    const Timings after = dragmoves(tp, moves);
    const long journalbytes = filesize("linewise.journal");

    // One figure a line, "what: figure unit", for scripts/bench.
    std::printf("drop to frame without the journal, median: %.1f us\n", median(before.toframe));
    std::printf("drop to frame without the journal, 95th percentile: %.1f us\n", percentile95(before.toframe));
    std::printf("drop to frame with the journal written, median: %.1f us\n", median(after.toframe));
    std::printf("drop to frame with the journal written, 95th percentile: %.1f us\n", percentile95(after.toframe));
    std::printf("whole pass with the journal synced, median: %.1f us\n", median(after.whole));
    std::printf("whole pass with the journal synced, 95th percentile: %.1f us\n", percentile95(after.whole));
    std::printf("journal of a new study: %ld bytes\n", begun);
    std::printf("journal growth a move: %.0f bytes\n", static_cast<double>(journalbytes - begun) / moves);

    // A long session of moves and take-backs: the passes that start the
    // journal afresh (a new file under its name) and the others.
    freshstart();
    std::vector<double> plain, fresh;
    long longest = 0;
    recordplayed(sq("e2"), sq("e4"));
    journalpass();
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            recordplayed(sq("e7"), sq("e5"));
        else
            stepmove("T");
        const ino_t was = inode("linewise.journal");
        const Clock::time_point start = Clock::now();
        journalpass();
        const double us = micros(start, Clock::now());
        (inode("linewise.journal") == was ? plain : fresh).push_back(us);
        longest = std::max(longest, filesize("linewise.journal"));
    }
    std::printf("long session (2000 moves and take-backs), pass, median: %.1f us\n", median(plain));
    std::printf("long session, pass starting the journal afresh (%zu of them), median: %.1f us\n", fresh.size(),
                median(fresh));
    std::printf("long session, longest journal: %ld bytes\n", longest);

    // A full study of 1,000 moves, read back and installed: best of three.
    freshstart();
    for (int i = 0; i < 1000; ++i) {
        recordplayed(sq(shuffle[i % 4][0]), sq(shuffle[i % 4][1]));
        journalpass();
    }
    journalload();
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const int f = openleftover("linewise.journal");
        if (f == 0) return 1;
        const Clock::time_point t0 = Clock::now();
        JournalContents c;
        if (!readjournalfile(f, c)) return 1;
        installrecovered();
        best = std::min(best, micros(t0, Clock::now()) / 1000);
        closejournal(f, false);
    }
    std::printf("recovery after 1000 moves (read, checked, installed, drawn), best of 3: %.2f ms\n", best);
    journalenabled = false;
    return 0;
}
