// Renders the board and piece images (.grh) into a PNG for a look at the art.
//
// The 640x200 one-bit screen is composed the way the program draws it: the
// board exclusive-ored at (0,0) onto a dark screen, every piece exclusive-ored
// at its offset from the square's top-left pixel, the square marker 10 pixels
// right of and 5 above the square. The PNG shows each screen pixel 2 wide and
// 4 high, as the window does.
//
// Layout: the start position on ranks 1, 2, 7 and 8; the six black pieces on
// a6..f6 and a5..f5 and the six white ones on a4..f4 and a3..f3, so every kind
// and colour stands once on a light and once on a dark square; the marker on
// the empty squares g3..h6 and over the pieces on e2 and d8.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kScreenW = 640, kScreenH = 200;
constexpr int kSquareW = 60, kSquareH = 25;
constexpr int kScaleX = 2, kScaleY = 4;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rows;  // each row starts on a byte, leftmost pixel in the top bit
    bool lit(int x, int y) const {
        const int rowbytes = (width + 7) / 8;
        return (rows[static_cast<size_t>(y * rowbytes + x / 8)] & (0x80 >> (x % 8))) != 0;
    }
};

bool load(const std::string& path, Image& img) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 11 || bytes[0] != 0xFD) return false;
    const size_t len = bytes[5] | (bytes[6] << 8);
    if (bytes.size() < 7 + len) return false;
    img.width = bytes[7] | (bytes[8] << 8);
    img.height = bytes[9] | (bytes[10] << 8);
    const size_t need = static_cast<size_t>(img.height) * static_cast<size_t>((img.width + 7) / 8);
    if (len < 4 + need) return false;
    img.rows.assign(bytes.begin() + 11, bytes.begin() + 11 + static_cast<long>(need));
    return true;
}

struct Screen {
    std::vector<uint8_t> px = std::vector<uint8_t>(kScreenW * kScreenH, 0);
    void blitXor(const Image& img, int x0, int y0) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const int sx = x0 + x, sy = y0 + y;
                if (sx < 0 || sy < 0 || sx >= kScreenW || sy >= kScreenH) continue;
                if (img.lit(x, y)) px[static_cast<size_t>(sy * kScreenW + sx)] ^= 1;
            }
    }
};

struct Offset {
    char kind;
    int dx, dy;
};
constexpr Offset kOffsets[] = {{'K', 0, 0}, {'Q', 0, 0}, {'N', 10, 0}, {'B', 20, 1}, {'R', 20, 0}, {'P', 19, 0}};

std::string imageName(char piece) {
    const bool white = piece >= 'A' && piece <= 'Z';
    static const char* const names[] = {"king", "queen", "knight", "bishop", "rook", "pawn"};
    const char kind = static_cast<char>(white ? piece : piece - 'a' + 'A');
    for (int i = 0; i < 6; ++i)
        if (kOffsets[i].kind == kind) return std::string(white ? "w" : "b") + names[i];
    return {};
}

// Square top-left pixel; file 1..8 from the left, rank 1..8 from the bottom.
int squareX(int file) { return (file - 1) * kSquareW; }
int squareY(int rank) { return (8 - rank) * kSquareH; }

bool writePng(const std::string& path, const Screen& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kScreenW * kScaleX, kScreenH * kScaleY, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(kScreenW * kScaleX);
    for (int y = 0; y < kScreenH * kScaleY; ++y) {
        for (int x = 0; x < kScreenW * kScaleX; ++x)
            row[static_cast<size_t>(x)] = s.px[static_cast<size_t>((y / kScaleY) * kScreenW + x / kScaleX)] ? 255 : 0;
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grhpreview DATADIR OUT.png\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    auto need = [&](const std::string& name, Image& img) {
        if (load(dir + name + ".grh", img)) return true;
        std::fprintf(stderr, "grhpreview: cannot read %s%s.grh\n", dir.c_str(), name.c_str());
        return false;
    };

    Screen screen;
    Image board, marker;
    if (!need("board", board) || !need("xfig", marker)) return 1;
    screen.blitXor(board, 0, 0);

    // Ranks from 8 down to 1; '.' is an empty square.
    static const char* const ranks[8] = {"rnbqkbnr", "pppppppp", "kqrbnp..", "kqrbnp..",
                                         "KQRBNP..", "KQRBNP..", "PPPPPPPP", "RNBQKBNR"};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const char piece = ranks[r][f];
            if (piece == '.') continue;
            Image img;
            if (!need(imageName(piece), img)) return 1;
            const char kind = static_cast<char>(piece >= 'a' ? piece - 'a' + 'A' : piece);
            for (const Offset& o : kOffsets)
                if (o.kind == kind) screen.blitXor(img, squareX(f + 1) + o.dx, squareY(8 - r) + o.dy);
        }

    const int marked[][2] = {{7, 3}, {8, 3}, {7, 4}, {8, 4}, {7, 5}, {8, 5}, {7, 6}, {8, 6}, {5, 2}, {4, 8}};
    for (const auto& sq : marked) screen.blitXor(marker, squareX(sq[0]) + 10, squareY(sq[1]) - 5);

    if (!writePng(argv[2], screen)) {
        std::fprintf(stderr, "grhpreview: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
