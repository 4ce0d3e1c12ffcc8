// Builds an image file (.grh) from text art.
//
// Source: lines starting with ';' are comments; the first other line gives the
// width and the height; then one line per row, '#' for a lit pixel and '.' for
// a dark one. Output: the memory-image file the program reads: tag 0xFD,
// segment and offset words, the data length L, then the image (width, height
// and the rows, most significant bit leftmost, each row starting on a byte).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkgrh ART.txt OUT.grh\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mkgrh: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string line;
    int width = -1, height = -1, lineno = 0;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        if (width < 0) {
            if (std::sscanf(line.c_str(), "%d %d", &width, &height) != 2 || width < 1 || height < 1 ||
                width > 640 || height > 200) {
                std::fprintf(stderr, "%s:%d: expected \"width height\"\n", argv[1], lineno);
                return 1;
            }
            continue;
        }
        if (static_cast<int>(line.size()) != width || line.find_first_not_of("#.") != std::string::npos) {
            std::fprintf(stderr, "%s:%d: a row must be %d characters of '#' and '.'\n", argv[1], lineno, width);
            return 1;
        }
        rows.push_back(line);
    }
    if (static_cast<int>(rows.size()) != height) {
        std::fprintf(stderr, "%s: %d rows for a height of %d\n", argv[1], static_cast<int>(rows.size()), height);
        return 1;
    }
    const int rowbytes = (width + 7) / 8;
    std::vector<uint8_t> image(4 + static_cast<size_t>(height) * static_cast<size_t>(rowbytes), 0);
    image[0] = static_cast<uint8_t>(width), image[1] = static_cast<uint8_t>(width >> 8);
    image[2] = static_cast<uint8_t>(height), image[3] = static_cast<uint8_t>(height >> 8);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (rows[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#')
                image[4 + static_cast<size_t>(r * rowbytes + c / 8)] |= static_cast<uint8_t>(0x80 >> (c % 8));
    const size_t len = image.size();
    const uint8_t header[7] = {0xFD, 0x00, 0xB8, 0x00, 0x00, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(header, 1, 7, out) != 7 || std::fwrite(image.data(), 1, len, out) != len ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "mkgrh: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
