// A drill's review log read as the drill and the converter read it from the
// study's note folder: every record taken stands whole in the file, after
// the header and after the record taken before it, writes back to the same
// bytes and is an answer (its squares on the board, or none); the
// log reads whole only when every record of it is taken. The changes it
// holds put on a schedule keep to the boxes. A damaged log set aside leaves
// its bytes in REVIEW.BAD and a log that reads whole, with the same records.
//
// Input: byte 0 even: the file as it stands; odd: the file with the check of
// each whole record after the header filled in, so that the reading goes past
// the check and meets what the records say.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "files/drillfile.h"
#include "files/reviewlog.h"
#include "rules/board.h"

using namespace lw;

namespace {

constexpr int MOST = 1 << 15;  // records followed (the fuzzer's inputs are far shorter)

struct Taken {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = REVIEWRECORD;  // where the next record taken may stand
    int count = 0;
    int changes = 0;
    uint8_t bytes[MOST][REVIEWRECORD];
};
Taken first, again;
Schedule replayed;

void take(const Review& r, void* context) {
    Taken& t = *static_cast<Taken*>(context);
    LW_REQUIRE(t.count < MOST);
    uint8_t* out = t.bytes[t.count++];
    reviewbytes(r, out);
    while (t.at + REVIEWRECORD <= t.size && std::memcmp(t.data + t.at, out, REVIEWRECORD) != 0) t.at += REVIEWRECORD;
    LW_REQUIRE(t.at + REVIEWRECORD <= t.size);
    t.at += REVIEWRECORD;
    LW_REQUIRE(r.grade == 'R' || r.grade == 'M' || r.grade == 'H');
    LW_REQUIRE(r.boxafter <= DRILLBOXES && (r.boxbefore <= DRILLBOXES || r.boxbefore == NEVERBOXED));
    LW_REQUIRE((r.from == 0 && r.to == 0) || (onboard(r.from) && onboard(r.to)));
    LW_REQUIRE(r.promo == 0 || std::strchr("QRBN", r.promo) != nullptr);
    if (r.changed) ++t.changes;
}

std::string fileof(const char* name) {
    std::string s;
    if (FILE* f = std::fopen(name, "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t insize) {
    fuzz::machine();
    if (insize == 0 || (insize - 1) / REVIEWRECORD >= MOST) return 0;
    static uint8_t data[MOST * REVIEWRECORD];
    const size_t size = insize - 1;
    std::memcpy(data, input + 1, size);
    for (size_t at = REVIEWRECORD; input[0] % 2 == 1 && at + REVIEWRECORD <= size; at += REVIEWRECORD) {
        const uint16_t check = drillcheck(data + at, 30);
        data[at + 30] = static_cast<uint8_t>(check & 0xFF);
        data[at + 31] = static_cast<uint8_t>(check >> 8);
    }
    fuzz::notefolderfile("REVIEW.LOG", data, size);
    first.data = data;
    first.size = size;
    first.at = REVIEWRECORD;
    first.count = first.changes = 0;
    const ReviewRead r = readreviews("S", take, &first);
    LW_REQUIRE(r == ReviewRead::read || r == ReviewRead::damaged);
    uint8_t header[REVIEWRECORD] = "LINEWISE REVIEW 1";
    const bool headed = size >= REVIEWRECORD && std::memcmp(data, header, REVIEWRECORD) == 0;
    LW_REQUIRE((r == ReviewRead::read) ==
               (size == 0 || (headed && size == static_cast<size_t>(first.count + 1) * REVIEWRECORD)));

    clearschedule(replayed);
    LW_REQUIRE(replayreviews("S", replayed) == r);
    LW_REQUIRE(replayed.count <= first.changes);
    for (int i = 0; i < replayed.count; ++i) LW_REQUIRE(replayed.records[i].box <= DRILLBOXES);
    if (r == ReviewRead::read) return 0;

    LW_REQUIRE(setasidereviews("S"));
    const std::string aside = fileof("S/REVIEW.BAD");
    LW_REQUIRE(aside.size() == size && std::memcmp(aside.data(), data, size) == 0);
    const std::string mended = fileof("S/REVIEW.LOG");
    again.data = reinterpret_cast<const uint8_t*>(mended.data());
    again.size = mended.size();
    again.at = REVIEWRECORD;
    again.count = again.changes = 0;
    LW_REQUIRE(readreviews("S", take, &again) == ReviewRead::read);
    LW_REQUIRE(again.count == first.count && std::memcmp(again.bytes, first.bytes, first.count * REVIEWRECORD) == 0);
    return 0;
}
