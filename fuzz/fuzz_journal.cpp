// A journal as the next start meets it: read, checked and, when sound,
// installed as the study in memory, then stepped through and saved.
//
// Input: whole 256-byte records. The fuzzer's bytes give everything of a
// record but what makes it whole (its "LWJ1", its number in the journal and
// its CRC-32, which are filled in here), so that the reading goes past the
// checks a damaged file stops at and meets what the records say.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common.h"
#include "files/gamefiles.h"
#include "files/journal.h"
#include "platform/journalfile.h"
#include "tree/stepping.h"
#include "tree/tree.h"

using namespace lw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    const size_t records = size / JOURNALRECORD;
    if (records == 0 || records > 512) return 0;
    static std::vector<uint8_t> journal;
    journal.assign(data, data + records * JOURNALRECORD);
    for (size_t k = 0; k < records; ++k) {
        uint8_t* r = journal.data() + k * JOURNALRECORD;
        std::memcpy(r, "LWJ1", 4);
        const uint32_t seq = static_cast<uint32_t>(k);
        std::memcpy(r + 4, &seq, 4);
        const uint32_t crc = static_cast<uint32_t>(::crc32(0L, r, JOURNALRECORD - 4));
        std::memcpy(r + JOURNALRECORD - 4, &crc, 4);
    }
    fuzz::inputfile("fuzz.journal", journal.data(), journal.size());
    const int j = openleftover("fuzz.journal");
    LW_REQUIRE(j != 0);
    JournalContents c;
    const bool sound = readjournalfile(j, c);
    closejournal(j, false);
    if (!sound) return 0;
    LW_REQUIRE(c.changes >= 0 && c.records >= 1);
    installrecovered();
    // The recovered study works as any other: stepped through and saved.
    for (int i = 0; i < 40; ++i) stepmove("B");
    steptoend();
    const char* failed = nullptr;
    LW_REQUIRE(writestudypair("fuzz.GAM", "fuzz.HBD", failed) == PairWrite::written);
    return 0;
}
