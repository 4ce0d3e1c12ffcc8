// A text file read item by item, as the help text is: separators, quotes and
// line ends in any order, up to the end of the file.
#include <cstdint>

#include "common.h"
#include "platform/files.h"

using namespace lw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    fuzz::inputfile("items.txt", data, size);
    const int f = opentext("items.txt");
    LW_REQUIRE(f != 0);
    char item[81];
    // Each item takes at least one byte, so the items end within the file.
    size_t items = 0;
    while (!endoffile(f)) {
        LW_REQUIRE(readitem(f, item, sizeof item));
        LW_REQUIRE(++items <= size + 1);
    }
    closefile(f);
    return 0;
}
