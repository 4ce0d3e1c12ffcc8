/*
 * Turns a folder index into one flat block of bytes and back again. Writing goes through a cursor
 * that moves over a buffer sized beforehand; reading moves a like cursor through the same fields
 * in the same order, so the two sides must change together. The reader settles the magic, counts,
 * exact length and checksum first, then checks each record by itself, and last the sort orders,
 * which rely on study numbers already known to be in range. One failure anywhere rejects the whole
 * file and leaves the caller an empty cache.
 */
#include "files/repertoirecache.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "rules/board.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "tree/tree.h"

namespace lw {

namespace {

// Exactly 16 characters, so the 16 bytes written and compared leave out the string's ending zero.
constexpr char MAGIC[] = "LINEWISE INDEX 1";
// These sizes must equal what cachebytes writes for each part, field by field: the header is 52
// bytes, a study 116, a place 24 and its order entry 4.
constexpr long HEADER = 16 + 7 * 4 + 8;
constexpr long SOURCE = 16 + FOLDERPATHMAX;
constexpr long STUDY = 3 * 16 + 4 + 2 * 32;
constexpr long PLACE = 8 + 8 + 2 + 1 + 2 + 3;
constexpr long ORDER = 4;
// Also keeps a source's index, at most 63, within the int8_t that holds a study's folder.
constexpr uint32_t SOURCESMOST = 64;

// Kept in the header as a probe of the key function: if positionkey comes to give the initial
// position another value, the stored keys no longer fit and parse turns the file down.
uint64_t initialkey() {
    Chess c;
    chessstart(c);
    return positionkey(c);
}

// ---------------------------------------------------------------- writing
struct Out {
    // The next byte to fill. No method checks for the end, so the buffer must already have room
    // for every field.
    uint8_t* at;
    void bytes(const void* p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    }
    // Low byte first on any host, keeping only the low `width` bytes: 0x0102 in two bytes is
    // written 02 01.
    void number(uint64_t v, int width) {
        for (int i = 0; i < width; ++i) *at++ = static_cast<uint8_t>(v >> (8 * i));
    }
    void text(const char* s, size_t width) {  // zero-ended, zeros after
        std::memset(at, 0, width);
        // At most width - 1 characters are copied, so a longer text is cut and the last byte stays
        // zero.
        std::memcpy(at, s, strnlen(s, width - 1));
        at += width;
    }
    void stamp(const FileStamp& s) {
        number(uint64_t(s.size), 8);
        number(uint64_t(s.modified), 8);
        number(uint64_t(s.changed), 8);
        number(s.inode, 8);
    }
};

// ---------------------------------------------------------------- reading
struct In {
    // The next byte to read, with no end check here: parse compares the length with the counts
    // before it reads any record.
    const uint8_t* at;
    uint64_t number(int width) {
        uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Filling only the low bytes of a zeroed v leaves the upper ones zero, which gives the
            // same value as the loop below.
            std::memcpy(&v, at, size_t(width));  // the file's order is the host's
        } else {
            for (int i = width - 1; i >= 0; --i) v = (v << 8) | at[i];
        }
        at += width;
        return v;
    }
    // A text of the field: ended by a zero byte, zeros after it.
    bool text(char* out, size_t width) {
        // A length equal to the width means that no zero byte was found, so copying len + 1 bytes
        // would run past the field.
        const size_t len = strnlen(reinterpret_cast<const char*>(at), width);
        if (len == width) return false;
        for (size_t i = len; i < width; ++i)
            if (at[i] != 0) return false;
        std::memcpy(out, at, len + 1);
        at += width;
        return true;
    }
    FileStamp stamp() {
        FileStamp s;
        s.size = int64_t(number(8));
        s.modified = int64_t(number(8));
        s.changed = int64_t(number(8));
        s.inode = number(8);
        return s;
    }
};

// NAME.EXT of a study's file: a stem of 1 to 8 letters without a dot, the
// stem the study's name in any letter case.
bool studyfile(const char* file, const char* name, const char* ext) {
    // For "KINGSIND.GAM" the stem is 8 and the length 12. The length is compared before file +
    // stem is used, so that pointer stays inside the string.
    const size_t len = std::strlen(file), stem = std::strlen(name);
    return stem >= 1 && stem <= 8 && len == stem + 4 && strcasecmp(file + stem, ext) == 0 &&
           strncasecmp(file, name, stem) == 0 && std::memchr(file, '.', stem) == nullptr;
}

bool readstudy(In& in, uint32_t sources, CachedStudy& s) {
    if (!in.text(s.name, 16) || !in.text(s.gamefile, 16) || !in.text(s.linefile, 16)) return false;
    // Declarators are evaluated from left to right, so these reads keep the order of the file;
    // splitting or reordering them must keep it too.
    const uint64_t folder = in.number(1), hasline = in.number(1), zero = in.number(2);
    s.game = in.stamp();
    s.line = in.stamp();
    if (folder >= sources || hasline > 1 || zero != 0) return false;
    s.folder = static_cast<int8_t>(folder);
    s.hasline = hasline == 1;
    if (!studyfile(s.gamefile, s.name, ".GAM") || s.game.size < 0) return false;
    if (s.hasline) return studyfile(s.linefile, s.name, ".HBD") && s.line.size >= 0;
    // Without a line file its name must be empty and its stamp the default one, so no leftover
    // values get through.
    return s.linefile[0] == 0 && s.line == FileStamp{};
}

bool readplace(In& in, uint32_t studies, RepertoirePlace& p) {
    p.key = in.number(8);
    p.fromkey = in.number(8);
    const uint64_t study = in.number(2), line = in.number(1), number = in.number(2);
    const int from = int(in.number(1)), to = int(in.number(1));
    const char promo = static_cast<char>(in.number(1));
    // Study and line are used as indexes later, and the node number must lie in 1 to ENDINDEX;
    // checking before the casts means that nothing is narrowed out of range.
    if (study >= studies || line >= uint64_t(LINES) || number < 1 || number > uint64_t(ENDINDEX)) return false;
    // Zero, for no promotion, is tested first because strchr would also find the string's own
    // ending zero.
    if (!onboard(from) || !onboard(to) || from == to || (promo != 0 && std::strchr("QRBN", promo) == nullptr))
        return false;
    p.study = static_cast<int16_t>(study);
    p.line = static_cast<int16_t>(line);
    p.number = static_cast<int16_t>(number);
    p.move = Move{static_cast<int16_t>(from), static_cast<int16_t>(to), promo};
    // The colour is not stored but follows from the node number: 1 is White's, 2 is Black's.
    p.white = number % 2 == 1;
    return true;
}

// Both orders as the index keeps them, each place once in the second.
bool ordered(const FolderCache& c) {
    // byname lists study numbers in sorted order and rank is its inverse. With "B" stored as 0 and
    // "A" as 1, byname is {1, 0}, so rank[1] is 0 and places of "A" must come first among equal
    // keys.
    std::vector<int> byname(c.studies.size()), rank(c.studies.size());
    for (size_t i = 0; i < byname.size(); ++i) byname[i] = int(i);
    const auto studyless = [&c](int a, int b) {
        const CachedStudy &x = c.studies[size_t(a)], &y = c.studies[size_t(b)];
        return studybefore(x.name, x.folder, y.name, y.folder);
    };
    std::sort(byname.begin(), byname.end(), studyless);
    for (size_t i = 0; i < byname.size(); ++i) {
        // After the sort, neighbours that are not strictly in order must be equal in name and
        // source.
        if (i > 0 && !studyless(byname[i - 1], byname[i])) return false;  // one study twice
        rank[size_t(byname[i])] = int(i);
    }
    const auto where = [&rank](const RepertoirePlace& a, const RepertoirePlace& b) {
        if (rank[size_t(a.study)] != rank[size_t(b.study)]) return rank[size_t(a.study)] < rank[size_t(b.study)];
        return a.line != b.line ? a.line < b.line : a.number < b.number;
    };
    const std::vector<RepertoirePlace>& p = c.places;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].key < p[i - 1].key || (p[i].key == p[i - 1].key && where(p[i], p[i - 1]))) return false;
    // The order has as many entries as there are places, so entries in range with no repeat name
    // each place exactly once.
    std::vector<bool> seen(p.size());
    for (size_t i = 0; i < c.fromorder.size(); ++i) {
        const uint32_t at = c.fromorder[i];
        if (at >= p.size() || seen[at]) return false;
        seen[at] = true;
        if (i == 0) continue;
        const RepertoirePlace &a = p[c.fromorder[i - 1]], &b = p[at];
        if (b.fromkey < a.fromkey || (b.fromkey == a.fromkey && where(b, a))) return false;
    }
    return true;
}

bool parse(const uint8_t* bytes, long len, FolderCache& into) {
    // The shortest length, 56 bytes, covers the header and the checksum, so the header can be read
    // before the counts are known.
    if (len < HEADER + 4 || std::memcmp(bytes, MAGIC, 16) != 0) return false;
    In in{bytes + 16};
    const uint64_t sources = in.number(4), studies = in.number(4), places = in.number(4);
    const uint64_t slots = in.number(4), lines = in.number(4), zero = in.number(4) | in.number(4);
    if (slots != uint64_t(NODESLOTS) || lines != uint64_t(LINES) || zero != 0 || in.number(8) != initialkey())
        return false;
    // The counts are bounded before they size anything, so a damaged number cannot ask for a huge
    // allocation.
    if (sources == 0 || sources > SOURCESMOST || studies > uint64_t(REPERTOIREMOST) ||
        places > studies * uint64_t(NODESLOTS))
        return false;
    // The length must match to the byte: with one source, 2 studies and 10 places it is 52 +
    // SOURCE + 232 + 280 + 4.
    if (len != HEADER + long(sources) * SOURCE + long(studies) * STUDY + long(places) * (PLACE + ORDER) + 4)
        return false;
    // The sum covers everything but its own last four bytes, as cachebytes computes it.
    const uLong check = crc32(0L, bytes, static_cast<uInt>(len - 4));
    if (In{bytes + len - 4}.number(4) != check) return false;
    into.sources.resize(sources);
    for (CachedSource& s : into.sources) {
        s.device = in.number(8);
        s.inode = in.number(8);
        if (!in.text(s.folder, FOLDERPATHMAX) || s.folder[0] == 0) return false;
    }
    into.studies.resize(studies);
    for (CachedStudy& s : into.studies)
        if (!readstudy(in, uint32_t(sources), s)) return false;
    into.places.resize(places);
    for (RepertoirePlace& p : into.places)
        if (!readplace(in, uint32_t(studies), p)) return false;
    into.fromorder.resize(places);
    for (uint32_t& o : into.fromorder) o = uint32_t(in.number(4));
    return ordered(into);
}

}  // namespace

bool studybefore(const char* aname, int afolder, const char* bname, int bfolder) {
    // Two studies of one name in different folders are ordered by folder number, so neither comes
    // before the other only when both agree, which is how ordered finds a duplicate.
    const int c = strcasecmp(aname, bname);
    return c != 0 ? c < 0 : afolder < bfolder;
}

std::vector<uint8_t> cachebytes(const FolderCache& c) {
    // This must be the same sum that parse checks, since Out fills the buffer exactly and the
    // checksum takes the last four bytes.
    std::vector<uint8_t> bytes(size_t(HEADER + long(c.sources.size()) * SOURCE + long(c.studies.size()) * STUDY +
                                      long(c.places.size()) * (PLACE + ORDER) + 4));
    Out out{bytes.data()};
    out.bytes(MAGIC, 16);
    for (const size_t n : {c.sources.size(), c.studies.size(), c.places.size(), size_t(NODESLOTS), size_t(LINES),
                           size_t(0), size_t(0)})
        out.number(n, 4);
    out.number(initialkey(), 8);
    for (const CachedSource& s : c.sources) {
        out.number(s.device, 8);
        out.number(s.inode, 8);
        out.text(s.folder, FOLDERPATHMAX);
    }
    for (const CachedStudy& s : c.studies) {
        out.text(s.name, 16);
        out.text(s.gamefile, 16);
        out.text(s.linefile, 16);
        out.number(uint64_t(s.folder), 1);
        out.number(s.hasline ? 1 : 0, 1);
        out.number(0, 2);
        out.stamp(s.game);
        out.stamp(s.line);
    }
    for (const RepertoirePlace& p : c.places) {
        out.number(p.key, 8);
        out.number(p.fromkey, 8);
        out.number(uint64_t(p.study), 2);
        out.number(uint64_t(p.line), 1);
        out.number(uint64_t(p.number), 2);
        out.number(uint64_t(p.move.from), 1);
        out.number(uint64_t(p.move.to), 1);
        out.number(uint8_t(p.move.promo), 1);
    }
    for (const uint32_t o : c.fromorder) out.number(o, 4);
    // Written last, when every byte it covers is in place.
    out.number(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size() - 4)), 4);
    return bytes;
}

bool cachefrombytes(const uint8_t* bytes, long len, FolderCache& into) {
    if (parse(bytes, len, into)) return true;
    // parse fills `into` as it goes, so a late failure would otherwise leave some of the records
    // behind.
    into = FolderCache{};
    return false;
}

}  // namespace lw
