#include "graphics/images.h"

#include "graphics/arrows.h"
#include "graphics/render.h"

#include <cstring>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace lw {

namespace {
uint8_t largestores[6][LARGESTORE];
uint8_t smallstores[7][SMALLSTORE];
}  // namespace

uint8_t boardimage[BOARDSTORE];
int16_t loadimages = 0;

namespace {
// The images read in this set-up: a set-up reads each file once, not once
// per piece drawn, which gives the same pictures. A file that could not be
// read is tried again, and so reported again, at its next draw.
bool readthissetup[IMG_COUNT];

void loadonce(int image) {
    ImageStore& s = imagestore[image];
    if (!readthissetup[image]) readthissetup[image] = readimage(s.file, s.bytes, s.capacity);
}
}  // namespace

ImageStore imagestore[IMG_COUNT] = {
    {"bbishop.grh", code("BB"), 20, 1, SMALLSTORE, smallstores[0]},
    {"bking.grh", code("BK"), 0, 0, LARGESTORE, largestores[0]},
    {"bknight.grh", code("BN"), 10, 0, LARGESTORE, largestores[1]},
    {"bpawn.grh", code("BP"), 19, 0, SMALLSTORE, smallstores[1]},
    {"bqueen.grh", code("BQ"), 0, 0, LARGESTORE, largestores[2]},
    {"brook.grh", code("BR"), 20, 0, SMALLSTORE, smallstores[2]},
    {"wbishop.grh", code("WB"), 20, 1, SMALLSTORE, smallstores[3]},
    {"wking.grh", code("WK"), 0, 0, LARGESTORE, largestores[3]},
    {"wknight.grh", code("WN"), 10, 0, LARGESTORE, largestores[4]},
    {"wpawn.grh", code("WP"), 19, 0, SMALLSTORE, smallstores[4]},
    {"wqueen.grh", code("WQ"), 0, 0, LARGESTORE, largestores[5]},
    {"wrook.grh", code("WR"), 20, 0, SMALLSTORE, smallstores[5]},
    {"xfig.grh", code("MT"), 10, -5, SMALLSTORE, smallstores[6]},
};

void clearimagestores() {
    std::memset(boardimage, 0, sizeof boardimage);
    std::memset(largestores, 0, sizeof largestores);
    std::memset(smallstores, 0, sizeof smallstores);
}

int imagefor(Code piece) {
    for (int i = 0; i < IMG_MARKER; ++i)
        if (imagestore[i].piece == piece) return i;
    return -1;
}

// Copy an image file's data bytes to the start of the store. A file that
// claims more data than the store holds is refused; a short file gives what it has.
bool imagebytes(const uint8_t* file, size_t filelen, uint8_t* store, size_t capacity) {
    if (filelen < 7) return false;
    const size_t len = file[5] | (file[6] << 8);
    if (len > capacity) return false;
    const size_t have = filelen - 7 < len ? filelen - 7 : len;
    std::memcpy(store, file + 7, have);
    return true;
}

bool readimage(const char* file, uint8_t* store, size_t capacity) {
    static uint8_t bytes[7 + BOARDSTORE];
    const int f = openrecords(file, 1, false);
    if (f == 0) return false;
    // The header gives the length; nothing past what the store could hold is read.
    const long got = readblock(f, 0, bytes, static_cast<long>(7 + (capacity < BOARDSTORE ? capacity : BOARDSTORE)));
    closefile(f);
    return imagebytes(bytes, static_cast<size_t>(got), store, capacity);
}

// Toggle a stored image, provided the image its header describes lies within its store.
void toggleimage(const uint8_t* store, size_t capacity, int x, int y) {
    const size_t w = store[0] | (store[1] << 8), h = store[2] | (store[3] << 8);
    if (4 + h * ((w + 7) / 8) > capacity) {
        raiseerror(5);
        return;
    }
    putxor(x, y, store);
}

void drawpiece(int image, int x, int y) {
    if (image < 0 || image >= IMG_MARKER) return;
    ImageStore& s = imagestore[image];
    if (loadimages) loadonce(image);
    toggleimage(s.bytes, s.capacity, x + s.dx, y + s.dy);
}

void drawboard() {
    forgetmarks();  // drawn on a cleared region
    // Every set-up starts with the board: the piece files are read afresh.
    std::memset(readthissetup, 0, sizeof readthissetup);
    readimage("board.grh", boardimage, BOARDSTORE);
    toggleimage(boardimage, BOARDSTORE, 0, 0);
    boardsetup();
}

void placepieces() {
    static Code start[100];
    initialposition(start);
    for (int cell = 11; cell <= 88; ++cell) {
        if (!onboard(cell) || start[cell] == MT) continue;
        const Pixel c = cornerof(cell);
        drawpiece(imagefor(start[cell]), c.x, c.y);
        board[cell] = start[cell];
    }
}

void showmarker(int square) {
    ImageStore& s = imagestore[IMG_MARKER];
    if (loadimages) {
        loadonce(IMG_MARKER);
        return;
    }
    const Pixel c = cornerof(square);
    toggleimage(s.bytes, s.capacity, c.x + s.dx, c.y + s.dy);
}

}  // namespace lw
