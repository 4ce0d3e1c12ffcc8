// The folder index's cache file read as a run of the program reads it:
// either it is refused whole (and nothing of it kept), or everything in it
// holds together and writing it again gives the same bytes. The input is
// tried as it is and with its check made right, so that the fields behind
// the check are reached.
//
// Input: the file.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common.h"
#include "files/repertoirecache.h"
#include "tree/tree.h"

using namespace lw;

namespace {

void readback(const uint8_t* data, size_t size) {
    FolderCache c;
    if (!cachefrombytes(data, static_cast<long>(size), c)) {
        LW_REQUIRE(c.sources.empty() && c.studies.empty() && c.places.empty() && c.fromorder.empty());
        return;
    }
    LW_REQUIRE(c.places.size() == c.fromorder.size());
    for (const RepertoirePlace& p : c.places) {
        LW_REQUIRE(p.study >= 0 && size_t(p.study) < c.studies.size());
        LW_REQUIRE(p.line >= 0 && p.line < LINES && p.number >= 1 && p.number <= ENDINDEX);
    }
    for (const CachedStudy& s : c.studies) LW_REQUIRE(s.folder >= 0 && size_t(s.folder) < c.sources.size());
    const std::vector<uint8_t> again = cachebytes(c);
    LW_REQUIRE(again.size() == size && std::memcmp(again.data(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readback(data, size);
    if (size < 4) return 0;
    std::vector<uint8_t> checked(data, data + size);
    const uLong check = crc32(0L, checked.data(), static_cast<uInt>(size - 4));
    for (int i = 0; i < 4; ++i) checked[size - 4 + size_t(i)] = static_cast<uint8_t>(check >> (8 * i));
    readback(checked.data(), size);
    return 0;
}
