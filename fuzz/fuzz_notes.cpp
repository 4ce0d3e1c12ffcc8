// A note file read as the note editor opens it: every whole 16-byte record,
// gaps of zero bytes shown as rows never typed, then untyped rows up to the
// rows the editor shows.
//
// Input: byte 0 sets the rows asked for at least (0..255), the rest is the file.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "files/notes.h"
#include "platform/files.h"

using namespace lw;

namespace {
NoteRow rows[NOTEMAXROWS];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    if (size < 1) return 0;
    const int minrows = data[0];
    fuzz::inputfile("TXT00001.DAT", data + 1, size - 1);
    const int f = openrecords("TXT00001.DAT", NOTEWIDTH, false);
    LW_REQUIRE(f != 0);
    const long records = static_cast<long>((size - 1) / NOTEWIDTH);
    const int count = readnoterows(f, rows, NOTEMAXROWS, minrows);
    closefile(f);
    LW_REQUIRE(count == (records > minrows ? records : minrows));
    // Every row is what the file holds there, or never typed.
    for (int i = 0; i < count; ++i) {
        const bool fromfile = i < records;
        const uint8_t* in = data + 1 + static_cast<size_t>(i) * NOTEWIDTH;
        LW_REQUIRE(nevertyped(rows[i]) || (fromfile && std::memcmp(rows[i], in, NOTEWIDTH) == 0));
    }
    return 0;
}
