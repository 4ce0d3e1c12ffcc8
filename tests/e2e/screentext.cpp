// The text of the emulated screen from a 640x200 picture of it: each 8x8
// cell matched against the glyphs of the font, printed as 25 rows of 80
// characters ("?" where no glyph matches, as under the pointer or on the board).
//
//   convert screen.png -threshold 50% pgm:- | linewise_screentext
#include <cstdint>
#include <cstdio>

#include "platform/machine.h"

int main() {
    int w = 0, h = 0, max = 0;
    if (std::scanf("P5 %d %d %d", &w, &h, &max) != 3 || w != 640 || h != 200) {
        std::fprintf(stderr, "screentext: a 640x200 binary PGM is wanted\n");
        return 2;
    }
    std::fgetc(stdin);
    static uint8_t pixels[200][640];
    if (std::fread(pixels, 1, sizeof pixels, stdin) != sizeof pixels) {
        std::fprintf(stderr, "screentext: the picture is short\n");
        return 2;
    }
    for (int row = 0; row < 25; ++row) {
        char text[81];
        for (int col = 0; col < 80; ++col) {
            uint8_t cell[8];
            for (int y = 0; y < 8; ++y) {
                uint8_t bits = 0;
                for (int x = 0; x < 8; ++x)
                    if (pixels[row * 8 + y][col * 8 + x] > max / 2) bits = static_cast<uint8_t>(bits | (0x80 >> x));
                cell[y] = bits;
            }
            char found = '?';
            for (int ch = 32; ch < 127 && found == '?'; ++ch) {
                bool same = true;
                for (int y = 0; y < 8 && same; ++y) same = lw::font437[ch][y] == cell[y];
                if (same) found = static_cast<char>(ch);
            }
            text[col] = found;
        }
        text[80] = 0;
        std::printf("%s\n", text);
    }
    return 0;
}
