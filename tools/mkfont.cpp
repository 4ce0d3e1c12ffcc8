// Builds the program's 8x8 glyph table for code page 437 from a PSF console
// font (version 1 with a Unicode table): for every code its Unicode character
// is looked up in the font, and the glyph found is written out as C++.
#include <iconv.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The picture characters that code page 437 shows for the control codes.
const uint16_t controlglyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

uint32_t unicodefor(int code) {
    if (code < 32) return controlglyphs[code];
    if (code == 127) return 0x2302;
    if (code < 127) return static_cast<uint32_t>(code);
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in = static_cast<char>(code);
    uint32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    size_t il = 1, ol = 4;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? 0 : out;
}

// Codes that no 8x8 console font of the system draws (the peseta sign, the
// reversed not sign, infinity, intersection, identical to): they show blank,
// and only a code missing besides them is worth a word at build time.
bool knownmissing(int code) { return code == 158 || code == 169 || code == 236 || code == 239 || code == 240; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkfont FONT.psf.gz OUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "mkfont: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    int n;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
    gzclose(in);
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 8) {
        std::fprintf(stderr, "mkfont: %s is not an 8-row PSF1 font\n", argv[1]);
        return 1;
    }
    const int count = (data[2] & 1) ? 512 : 256;
    const bool hastable = (data[2] & 2) != 0;
    const size_t glyphs = 4, table = glyphs + static_cast<size_t>(count) * 8;
    if (!hastable || data.size() < table) {
        std::fprintf(stderr, "mkfont: %s has no Unicode table\n", argv[1]);
        return 1;
    }
    std::map<uint32_t, int> glyphof;
    size_t p = table;
    for (int g = 0; g < count && p + 1 < data.size(); ++g) {
        bool sequence = false;
        while (p + 1 < data.size()) {
            const uint16_t u = static_cast<uint16_t>(data[p] | (data[p + 1] << 8));
            p += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) sequence = true;
            if (!sequence && glyphof.find(u) == glyphof.end()) glyphof[u] = g;
        }
    }
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "mkfont: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Made by mkfont from %s.\n#include <cstdint>\nnamespace lw {\n", argv[1]);
    std::fprintf(out, "extern const uint8_t font437[256][8];\nconst uint8_t font437[256][8] = {\n");
    int missing = 0;
    for (int code = 0; code < 256; ++code) {
        const uint32_t u = unicodefor(code);
        auto it = glyphof.find(u);
        if (it == glyphof.end() && u == 0x25BA) it = glyphof.find(0x25B6);  // other names of the
        if (it == glyphof.end() && u == 0x25C4) it = glyphof.find(0x25C0);  // same triangles
        const uint8_t* g = nullptr;
        if (code != 0 && it != glyphof.end()) g = &data[glyphs + static_cast<size_t>(it->second) * 8];
        if (code != 0 && code != 255 && g == nullptr && !knownmissing(code)) ++missing;  // 255 is a blank anyway
        std::fprintf(out, "    {");
        for (int i = 0; i < 8; ++i) std::fprintf(out, "0x%02X%s", g ? g[i] : 0, i < 7 ? ", " : "");
        std::fprintf(out, "},  // %d U+%04X\n", code, u);
    }
    std::fprintf(out, "};\n");
    std::fprintf(out, "extern const uint16_t cp437unicode[256];\nconst uint16_t cp437unicode[256] = {");
    for (int code = 0; code < 256; ++code)
        std::fprintf(out, "%s0x%04X", code == 0 ? "\n    " : (code % 8 ? ", " : ",\n    "), unicodefor(code));
    std::fprintf(out, "};\n}  // namespace lw\n");
    std::fclose(out);
    if (missing > 0) std::fprintf(stderr, "mkfont: %d codes have no glyph in the font\n", missing);
    return 0;
}
