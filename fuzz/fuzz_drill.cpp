// A drill schedule file read as the drill reads it from the study's note
// folder: either every record is taken and writing them again gives the same
// bytes, or the file is refused whole and the schedule is empty. A file of
// the earlier kind is read through the study's positions (here the initial
// position's only): at most one record stays.
//
// Input: the file.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "files/drillfile.h"

using namespace lw;

namespace {
Schedule readback;
uint8_t again[DRILLFILEMAX];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    fuzz::notefolderfile("DRILL.DAT", data, size);
    const ScheduleRead r = readschedule("S", readback);
    LW_REQUIRE(r == ScheduleRead::read || r == ScheduleRead::damaged);
    if (r == ScheduleRead::damaged) {
        LW_REQUIRE(readback.count == 0);
        return 0;
    }
    LW_REQUIRE(readback.count >= 0 && readback.count <= DRILLMAX);
    if (std::memcmp(data, "LINEWISE DRILL 1", 16) == 0) {
        LW_REQUIRE(readback.count <= 1);
        return 0;
    }
    LW_REQUIRE(schedulebytes(readback, again) == static_cast<long>(size));
    LW_REQUIRE(std::memcmp(again, data, size) == 0);
    for (int i = 0; i < readback.count; ++i) LW_REQUIRE(readback.records[i].box <= DRILLBOXES);
    return 0;
}
