// Builds the program's icon from a piece's text art (the format mkgrh reads):
// the piece in black on a white square with a black frame, the two colours of
// the board. The art's pixels are shown twice as high as wide, as the window
// shows the screen.
//
//   mkicon ART.txt SIZE OUT.png   a square PNG of SIZE pixels, edges smoothed
//   mkicon ART.txt OUT.svg        the same picture as scalable vector graphics
//   mkicon ART.txt SIZE OUT.cpp   the PNG's pixels as a table for the program
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Art {
    int width = 0, height = 0;
    std::vector<std::string> rows;
    int left = 0, top = 0, right = -1, bottom = -1;  // the lit pixels' bounds
};

bool readart(const char* path, Art& art) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        if (art.width == 0) {
            if (std::sscanf(line.c_str(), "%d %d", &art.width, &art.height) != 2 || art.width < 1 || art.height < 1)
                return false;
            continue;
        }
        if (static_cast<int>(line.size()) != art.width) return false;
        art.rows.push_back(line);
    }
    if (static_cast<int>(art.rows.size()) != art.height) return false;
    art.left = art.width, art.top = art.height;
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x)
            if (art.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
                if (x < art.left) art.left = x;
                if (x > art.right) art.right = x;
                if (y < art.top) art.top = y;
                if (y > art.bottom) art.bottom = y;
            }
    return art.right >= art.left;
}

// The picture on the unit square: a margin, the frame, the white square and
// the piece, its height 80% of the square's, centred.
constexpr double MARGIN = 1.0 / 16, FRAME = 1.0 / 16;

struct Layout {
    double unit;        // size of an art pixel across (twice that down)
    double x0, y0;      // where the art's bounds begin
};

Layout layout(const Art& art) {
    const double w = art.right - art.left + 1, h = 2.0 * (art.bottom - art.top + 1);
    const double inner = 1 - 2 * (MARGIN + FRAME);
    Layout l;
    l.unit = inner * 0.8 / (h > w ? h : w);
    l.x0 = 0.5 - w * l.unit / 2;
    l.y0 = 0.5 - h * l.unit / 2;
    return l;
}

// 0 transparent, 1 black, 2 white at a point of the unit square.
int colourat(const Art& art, const Layout& l, double x, double y) {
    if (x < MARGIN || y < MARGIN || x >= 1 - MARGIN || y >= 1 - MARGIN) return 0;
    if (x < MARGIN + FRAME || y < MARGIN + FRAME || x >= 1 - MARGIN - FRAME || y >= 1 - MARGIN - FRAME) return 1;
    const int ax = art.left + static_cast<int>((x - l.x0) / l.unit);
    const int ay = art.top + static_cast<int>((y - l.y0) / (2 * l.unit));
    if (x >= l.x0 && y >= l.y0 && ax <= art.right && ay <= art.bottom &&
        art.rows[static_cast<size_t>(ay)][static_cast<size_t>(ax)] == '#')
        return 1;
    return 2;
}

std::vector<png_byte> render(const Art& art, int size) {
    const Layout l = layout(art);
    constexpr int SAMPLES = 8;  // per pixel and direction
    std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            int covered = 0, white = 0;
            for (int sy = 0; sy < SAMPLES; ++sy)
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    const int c = colourat(art, l, (px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size);
                    if (c != 0) ++covered;
                    if (c == 2) ++white;
                }
            png_byte* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            const int grey = covered == 0 ? 0 : (255 * white + covered / 2) / covered;
            p[0] = p[1] = p[2] = static_cast<png_byte>(grey);
            p[3] = static_cast<png_byte>((255 * covered + SAMPLES * SAMPLES / 2) / (SAMPLES * SAMPLES));
        }
    return rgba;
}

bool writepng(const Art& art, int size, const char* path) {
    const std::vector<png_byte> rgba = render(art, size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) != 0;
}

// The picture as a table for the program's window icon.
bool writetable(const Art& art, int size, const char* path) {
    const std::vector<png_byte> rgba = render(art, size);
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "// Made by mkicon from the piece art: the window icon, %dx%d, RGBA.\n"
                 "#include <cstdint>\n\n"
                 "namespace lw {\n"
                 "extern const int windowiconsize = %d;\n"
                 "extern const uint8_t windowicon[%zu] = {",
                 size, size, size, rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) std::fprintf(out, "%s%u,", i % 16 == 0 ? "\n    " : " ", rgba[i]);
    std::fputs("\n};\n}  // namespace lw\n", out);
    return std::fclose(out) == 0;
}

// The piece as one rectangle per run of lit pixels in a row.
bool writesvg(const Art& art, const char* path) {
    const Layout l = layout(art);
    constexpr double S = 256;
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                 "shape-rendering=\"crispEdges\">\n"
                 "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#000000\"/>\n"
                 "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#ffffff\"/>\n"
                 "  <g fill=\"#000000\">\n",
                 S, S, S, S, MARGIN * S, MARGIN * S, (1 - 2 * MARGIN) * S, (1 - 2 * MARGIN) * S,
                 (MARGIN + FRAME) * S, (MARGIN + FRAME) * S, (1 - 2 * (MARGIN + FRAME)) * S,
                 (1 - 2 * (MARGIN + FRAME)) * S);
    for (int y = art.top; y <= art.bottom; ++y) {
        const std::string& row = art.rows[static_cast<size_t>(y)];
        for (int x = art.left; x <= art.right;) {
            if (row[static_cast<size_t>(x)] != '#') {
                ++x;
                continue;
            }
            int end = x;
            while (end <= art.right && row[static_cast<size_t>(end)] == '#') ++end;
            std::fprintf(out, "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n",
                         (l.x0 + (x - art.left) * l.unit) * S, (l.y0 + (y - art.top) * 2 * l.unit) * S,
                         (end - x) * l.unit * S, 2 * l.unit * S);
            x = end;
        }
    }
    std::fputs("  </g>\n</svg>\n", out);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mkicon ART.txt SIZE OUT.png|OUT.cpp | mkicon ART.txt OUT.svg\n");
        return 2;
    }
    Art art;
    if (!readart(argv[1], art)) {
        std::fprintf(stderr, "mkicon: %s is not text art with lit pixels\n", argv[1]);
        return 1;
    }
    const char* out = argv[argc - 1];
    bool ok;
    if (argc == 4) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "mkicon: size %s is not 16 to 1024\n", argv[2]);
            return 2;
        }
        const std::string name = out;
        ok = name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0 ? writetable(art, size, out)
                                                                             : writepng(art, size, out);
    } else {
        ok = writesvg(art, out);
    }
    if (!ok) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
