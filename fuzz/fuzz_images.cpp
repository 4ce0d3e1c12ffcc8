// An image file as the board, piece and marker images are read: its header
// and data copied into a store of each size, then drawn by exclusive-or at a
// place on the screen.
//
// Input: byte 0 picks the store, bytes 1-2 the x and y of the drawing, the
// rest is the file.
#include <cstdint>

#include "common.h"
#include "graphics/images.h"

using namespace lw;

namespace {
uint8_t store[BOARDSTORE];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    if (size < 3) return 0;
    static const size_t capacities[] = {BOARDSTORE, LARGESTORE, SMALLSTORE};
    const size_t capacity = capacities[data[0] % 3];
    const int x = data[1] * 2, y = data[2];
    if (!imagebytes(data + 3, size - 3, store, capacity)) return 0;
    toggleimage(store, capacity, x, y);
    toggleimage(store, capacity, x, y);  // and taken off again
    return 0;
}
