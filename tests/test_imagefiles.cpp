// The built image files: memory-image header, sizes that fit where each image
// is drawn, and the colouring of the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ImageLimits {
    const char* name;
    int maxWidth, maxHeight;
    int maxBytes;  // width/height words plus the rows; 0: no limit
};

// A piece is drawn at a fixed offset into its 60x25 square and must stay on
// the screen when it stands on the h-file or the first rank.
constexpr ImageLimits kImages[] = {
    {"board", 481, 200, 0},
    {"xfig", 51, 30, 0},
    {"wking", 61, 25, 1136},   {"bking", 61, 25, 1136},   {"wqueen", 61, 25, 1136}, {"bqueen", 61, 25, 1136},
    {"wknight", 51, 25, 1136}, {"bknight", 51, 25, 1136}, {"wbishop", 41, 24, 656}, {"bbishop", 41, 24, 656},
    {"wrook", 41, 25, 656},    {"brook", 41, 25, 656},    {"wpawn", 42, 25, 656},   {"bpawn", 42, 25, 656},
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int word(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

TEST(ImageFiles, HeaderAndSizeFitWhereTheImageIsDrawn) {
    for (const ImageLimits& img : kImages) {
        SCOPED_TRACE(img.name);
        const std::vector<uint8_t> bytes = readFile(std::string(LINEWISE_TEST_DATA) + "/" + img.name + ".grh");
        ASSERT_GE(bytes.size(), 11u);
        EXPECT_EQ(bytes[0], 0xFD);
        const int length = word(bytes, 5), width = word(bytes, 7), height = word(bytes, 9);
        const int rowBytes = (width + 7) / 8;
        EXPECT_EQ(length, 4 + height * rowBytes);
        ASSERT_EQ(bytes.size(), 7u + static_cast<size_t>(length));
        EXPECT_GE(width, 1);
        EXPECT_GE(height, 1);
        EXPECT_LE(width, img.maxWidth);
        EXPECT_LE(height, img.maxHeight);
        if (img.maxBytes > 0) {
            EXPECT_LE(length, img.maxBytes);
        }

        if (std::string(img.name) != "board") continue;
        ASSERT_GE(width, 480);
        ASSERT_EQ(height, 200);
        auto lit = [&](int x, int y) { return (bytes[11 + y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0; };
        // Rank 8 at the top, the a-file at the left; a square is dark when
        // file + rank is even, so a1 is dark and h1 light.
        for (int f = 1; f <= 8; ++f)
            for (int rank = 1; rank <= 8; ++rank)
                EXPECT_EQ(lit((f - 1) * 60 + 30, (8 - rank) * 25 + 12), (f + rank) % 2 == 1)
                    << "file " << f << " rank " << rank;
    }
}

}  // namespace
