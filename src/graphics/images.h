// The image files and stores of the board, the pieces and the square marker,
// and the one way they are drawn: by exclusive-or.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/board.h"

namespace lw {

constexpr size_t BOARDSTORE = 4045 * 4;   // 16,180 bytes
constexpr size_t LARGESTORE = 284 * 4;    // 1,136 bytes
constexpr size_t SMALLSTORE = 164 * 4;    // 656 bytes

struct ImageStore {
    const char* file;
    Code piece;       // "MT" for the board and the marker
    int dx, dy;       // offset inside the square
    size_t capacity;
    uint8_t* bytes;
};

// Piece images, in the order their stores are created, then the marker.
enum ImageId : int {
    IMG_BB, IMG_BK, IMG_BN, IMG_BP, IMG_BQ, IMG_BR,
    IMG_WB, IMG_WK, IMG_WN, IMG_WP, IMG_WQ, IMG_WR,
    IMG_MARKER, IMG_COUNT
};

extern uint8_t boardimage[BOARDSTORE];
extern ImageStore imagestore[IMG_COUNT];

void clearimagestores();          // every byte 0, as at start-up
int imagefor(Code piece);         // -1 when the code names no image
bool readimage(const char* file, uint8_t* store, size_t capacity);
bool imagebytes(const uint8_t* file, size_t filelen, uint8_t* store, size_t capacity);  // the file as bytes
void toggleimage(const uint8_t* store, size_t capacity, int x, int y);
void drawpiece(int image, int x, int y);
void drawboard();
void placepieces();
void showmarker(int square);

}  // namespace lw
