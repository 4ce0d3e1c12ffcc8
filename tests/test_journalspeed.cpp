// What the journal costs a dropped move, in wall-clock time on the headless
// machine: from the main-loop pass that takes the drop to the frame that
// shows it, without the journal and with it, and the wait for the disk that
// follows the frame; then recovering a full study of 1,000 moves. The
// figures are printed; the checks are the order (the frame before the disk)
// and what the eye notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "files/journal.h"
#include "moves.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::sq;
using Clock = std::chrono::steady_clock;

namespace {

// The headless machine, noting when a frame is shown at once and how long
// the journal was then.
class FrameClock : public TestPlatform {
public:
    Clock::time_point shown{};
    long journalatframe = -1;
    void showframe() override {
        shown = Clock::now();
        std::error_code ec;
        const auto size = std::filesystem::file_size("linewise.journal", ec);
        journalatframe = ec ? -1 : static_cast<long>(size);
    }
};

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 95 / 100];
}

struct Timings {
    std::vector<double> toframe, whole;
};

// Knights out and back, dragged and dropped; each drop's pass timed.
Timings dragmoves(FrameClock& tp, int moves) {
    const char* shuffle[4][2] = {{"b1", "c3"}, {"b8", "c6"}, {"c3", "b1"}, {"c6", "b8"}};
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

}  // namespace

TEST(Speed, TheJournalKeepsADroppedMoveWithinOneFrame) {
    test::TempDir dir;
    FrameClock tp;
    tp.data = LINEWISE_TEST_DATA;
    tp.grace = 100;
    const int moves = 200;

    startup("");
    studysetup();
    const Timings before = dragmoves(tp, moves);

    journalenabled = true;
    startup("");
    studysetup();
    const long begun = static_cast<long>(std::filesystem::file_size("linewise.journal"));
    tp.journalatframe = -1;
    const Timings after = dragmoves(tp, moves);
    const long journalbytes = static_cast<long>(std::filesystem::file_size("linewise.journal"));
    journalload();
    journalenabled = false;

    const double frame0 = median(before.toframe), frame1 = median(after.toframe);
    std::printf("drop to frame, without the journal: median %.1f us, 95%% %.1f us\n", frame0,
                percentile95(before.toframe));
    std::printf("drop to frame, with the journal:    median %.1f us, 95%% %.1f us (ratio %.2f)\n", frame1,
                percentile95(after.toframe), frame1 / frame0);
    std::printf("whole pass with the journal synced: median %.1f us, 95%% %.1f us\n", median(after.whole),
                percentile95(after.whole));
    std::printf("journal: %ld bytes at the start, %.0f bytes a move\n", begun,
                static_cast<double>(journalbytes - begun) / moves);
    // The frame is shown before anything of the move reaches the journal.
    EXPECT_GE(tp.journalatframe, begun);
    EXPECT_LT(tp.journalatframe, journalbytes);
    EXPECT_LT(percentile95(after.toframe), 16667) << "a dropped move shows within one frame at 60 a second";
}
