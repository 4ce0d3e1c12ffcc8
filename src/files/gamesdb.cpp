#include "files/gamesdb.h"

#include <rocksdb/db.h>
#include <rocksdb/iterator.h>
#include <rocksdb/options.h>
#include <rocksdb/table.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

#include "files/gamesstore.h"
#include "rules/fen.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

// ---------------------------------------------------------------- encoding

void putbe(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t getbe(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

void putvarint(std::string& s, uint64_t v) {
    while (v >= 0x80) {
        s += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    s += static_cast<char>(v);
}

bool getvarint(const char*& p, const char* end, uint64_t& v) {
    v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

uint16_t gamesmovecode(Move m) {
    static const char promos[] = "QRBN";
    const char* p = m.promo == 0 ? nullptr : std::strchr(promos, m.promo);
    const int promo = p == nullptr ? 0 : static_cast<int>(p - promos) + 1;
    return static_cast<uint16_t>(promo * 10000 + m.from * 100 + m.to);
}

Move gamesmoveof(uint16_t code) {
    static const char promos[] = " QRBN";
    const int promo = code / 10000 <= 4 ? code / 10000 : 0;
    return Move{static_cast<int16_t>(code / 100 % 100), static_cast<int16_t>(code % 100),
                promo == 0 ? static_cast<char>(0) : promos[promo]};
}

std::string gamestag(const std::string& tags, const char* name) {
    const size_t n = std::strlen(name);
    for (size_t at = 0; at < tags.size();) {
        size_t end = tags.find('\n', at);
        if (end == std::string::npos) end = tags.size();
        if (end - at > n && tags.compare(at, n, name) == 0 && tags[at + n] == '\t')
            return tags.substr(at + n + 1, end - at - n - 1);
        at = end + 1;
    }
    return std::string();
}

bool splitrecord(const std::string& value, GamesRecord& r) {
    const size_t blank = value.find("\n\n");
    if (blank == std::string::npos) return false;
    r.tags = value.substr(0, blank + 1);
    r.moves = value.substr(blank + 2);
    return true;
}

bool gamesstart(const GamesRecord& r, Chess& c) {
    chessstart(c);
    const std::string fen = gamestag(r.tags, "FEN");
    return fen.empty() || readfen(fen.c_str(), c);
}

int gamesreplay(const GamesRecord& r, bool (*step)(const Chess&, Move, int, void*), void* context) {
    Chess c;
    if (!gamesstart(r, c)) return 0;
    int ply = 0;
    char san[SANSIZE * 2];
    for (size_t at = 0; at < r.moves.size();) {
        size_t end = r.moves.find(' ', at);
        if (end == std::string::npos) end = r.moves.size();
        const size_t len = std::min(end - at, sizeof san - 1);
        std::memcpy(san, r.moves.data() + at, len);
        san[len] = 0;
        at = end + 1;
        Move m;
        if (len == 0 || readsan(c, san, m) != SanRead::ok) break;
        if (!step(c, m, ply, context)) break;
        playmove(c, m);
        ++ply;
    }
    return ply;
}

int gamesyear(const std::string& tags) {
    const std::string date = gamestag(tags, "Date");
    if (date.size() < 4) return 0;
    int y = 0;
    for (int i = 0; i < 4; ++i) {
        if (date[i] < '0' || date[i] > '9') return 0;
        y = y * 10 + (date[i] - '0');
    }
    return y;
}

int gamesrating(const std::string& tags, int& count) {
    int sum = 0;
    count = 0;
    for (const char* name : {"WhiteElo", "BlackElo"}) {
        const std::string v = gamestag(tags, name);
        int r = 0;
        bool digits = !v.empty() && v.size() <= 4;
        for (char ch : v) digits = digits && ch >= '0' && ch <= '9';
        if (!digits) continue;
        for (char ch : v) r = r * 10 + (ch - '0');
        if (r <= 0) continue;
        sum += r;
        ++count;
    }
    return sum;
}

int gamesresult(const std::string& tags) {
    const std::string r = gamestag(tags, "Result");
    if (r == "1-0") return 0;
    if (r == "1/2-1/2") return 1;
    if (r == "0-1") return 2;
    return 3;
}

rocksdb::Options gamesoptions() {
    rocksdb::Options o;
    o.compression = rocksdb::kZSTD;  // each group is written once, in its final form
    o.compression_opts.level = 1;
    o.max_open_files = -1;  // every table opened at once: a writer's compaction cannot take one away
    rocksdb::BlockBasedTableOptions t;
    t.block_size = 16 * 1024;
    t.block_cache = rocksdb::NewLRUCache(4 << 20);
    t.cache_index_and_filter_blocks = true;
    t.format_version = 5;
    o.table_factory.reset(rocksdb::NewBlockBasedTableFactory(t));
    o.keep_log_file_num = 2;
    return o;
}

bool gamesformat(rocksdb::DB* db, std::string& error, int* depth) {
    std::string v;
    if (!db->Get(rocksdb::ReadOptions(), "V", &v).ok() || v.rfind(GAMESFORMAT, 0) != 0 ||
        v.size() != std::strlen(GAMESFORMAT) + 1) {
        error = "not a games database of this program";
        return false;
    }
    if (depth != nullptr) *depth = static_cast<unsigned char>(v.back());
    return true;
}

// ---------------------------------------------------------------- reading

namespace {

std::unique_ptr<rocksdb::DB> db;

void scan(const std::string& prefix, const std::function<void(const rocksdb::Slice&, const rocksdb::Slice&)>& row) {
    std::unique_ptr<rocksdb::Iterator> it(db->NewIterator(rocksdb::ReadOptions()));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) row(it->key(), it->value());
}

// A deep posting: the game, and the ply its position stands at.
struct Posting {
    uint32_t id;
    int ply;
    bool counted;
};

std::vector<Posting> deeppostings(uint64_t key) {
    std::vector<Posting> out;
    std::string prefix = "P";
    putbe(prefix, key >> 32, 4);
    scan(prefix, [&](const rocksdb::Slice& k, const rocksdb::Slice& v) {
        if (k.size() != 9 || v.size() != 1) return;
        const unsigned char b = static_cast<unsigned char>(v[0]);
        out.push_back(Posting{static_cast<uint32_t>(getbe(k.data() + 5, 4)), b & 0x7F, (b & 0x80) != 0});
    });
    return out;
}

// The move a stored game plays at a ply, when its position there is the one asked for.
struct Seek {
    int ply;
    uint64_t key;
    bool found = false;
    Move move;
};

bool seekstep(const Chess& before, Move m, int ply, void* context) {
    Seek& s = *static_cast<Seek*>(context);
    if (ply < s.ply) return true;
    s.found = positionkey(before) == s.key;
    s.move = m;
    return false;
}

bool postedmove(uint32_t id, int ply, uint64_t key, GamesRecord& r, Move& m) {
    if (!gamesrecord(id, r)) return false;
    Seek s;
    s.ply = ply;
    s.key = key;
    gamesreplay(r, seekstep, &s);
    m = s.move;
    return s.found;
}

GamesMove* entry(GamesMove* out, int& n, int capacity, Move m) {
    for (int i = 0; i < n; ++i)
        if (out[i].move == m) return &out[i];
    if (n == capacity) return nullptr;
    out[n] = GamesMove{};
    out[n].move = m;
    return &out[n++];
}

void count(GamesMove& e, int result, uint64_t ratingsum, uint32_t rated, int year, uint32_t games) {
    e.games += games;
    if (result == 0) ++e.white;
    if (result == 1) ++e.draws;
    if (result == 2) ++e.black;
    e.ratingsum += ratingsum;
    e.rated += rated;
    e.year = std::max(e.year, year);
}

}  // namespace

GamesState gamesopen(const char* path, std::string& error) {
    db.reset();
    rocksdb::DB* opened = nullptr;
    rocksdb::Options o = gamesoptions();
    o.create_if_missing = false;
    o.info_log_level = rocksdb::InfoLogLevel::HEADER_LEVEL;
    const rocksdb::Status st = rocksdb::DB::OpenForReadOnly(o, path, &opened);
    if (!st.ok()) {
        error = st.ToString();
        return st.IsPathNotFound() || st.IsNotFound() ? GamesState::missing : GamesState::refused;
    }
    db.reset(opened);
    if (!gamesformat(db.get(), error, nullptr)) {
        db.reset();
        return GamesState::refused;
    }
    return GamesState::open;
}

void gamesclose() { db.reset(); }

bool gamesrecord(uint32_t id, GamesRecord& out) {
    if (!db) return false;
    std::string key = "G", value;
    putbe(key, id, 4);
    return db->Get(rocksdb::ReadOptions(), key, &value).ok() && splitrecord(value, out);
}

int gamesmoves(const Chess&, uint64_t key, GamesMove* out, int capacity) {
    if (!db) return 0;
    int n = 0;
    std::string prefix = "M";
    putbe(prefix, key, 8);
    scan(prefix, [&](const rocksdb::Slice& k, const rocksdb::Slice& v) {
        if (k.size() != 15) return;
        GamesMove* e = entry(out, n, capacity, gamesmoveof(static_cast<uint16_t>(getbe(k.data() + 9, 2))));
        uint64_t f[7];
        const char* p = v.data();
        for (uint64_t& x : f)
            if (!getvarint(p, v.data() + v.size(), x)) return;
        if (e == nullptr) return;
        e->white += static_cast<uint32_t>(f[0]);
        e->draws += static_cast<uint32_t>(f[1]);
        e->black += static_cast<uint32_t>(f[2]);
        e->games += static_cast<uint32_t>(f[3]);
        e->ratingsum += f[4];
        e->rated += static_cast<uint32_t>(f[5]);
        e->year = std::max(e->year, static_cast<int>(f[6]));
    });
    GamesRecord r;
    for (const Posting& p : deeppostings(key)) {
        Move m;
        if (p.counted || !postedmove(p.id, p.ply, key, r, m)) continue;
        GamesMove* e = entry(out, n, capacity, m);
        int rated = 0;
        const int sum = gamesrating(r.tags, rated);
        if (e != nullptr) count(*e, gamesresult(r.tags), static_cast<uint64_t>(sum), static_cast<uint32_t>(rated), gamesyear(r.tags), 1);
    }
    std::sort(out, out + n, [](const GamesMove& a, const GamesMove& b) {
        return a.games != b.games ? a.games > b.games : gamesmovecode(a.move) < gamesmovecode(b.move);
    });
    return n;
}

namespace {

void fillgame(GamesGame& g, uint32_t id, const GamesRecord& r) {
    g = GamesGame{};
    g.id = id;
    g.year = gamesyear(r.tags);
    int rated = 0;
    const int sum = gamesrating(r.tags, rated);
    g.rating = rated > 0 ? (sum + rated / 2) / rated : 0;
    std::snprintf(g.white, sizeof g.white, "%s", gamestag(r.tags, "White").c_str());
    std::snprintf(g.black, sizeof g.black, "%s", gamestag(r.tags, "Black").c_str());
    std::snprintf(g.result, sizeof g.result, "%s", gamestag(r.tags, "Result").c_str());
}

}  // namespace

int gamesgames(const Chess&, uint64_t key, GamesGame* out, int capacity) {
    if (!db || capacity <= 0) return 0;
    std::vector<GamesGame> found;
    GamesRecord r;
    std::string prefix = "Q";
    putbe(prefix, key, 8);
    // Shallow postings come most recent first: the first `capacity` are enough.
    std::unique_ptr<rocksdb::Iterator> it(db->NewIterator(rocksdb::ReadOptions()));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix) && static_cast<int>(found.size()) < capacity;
         it->Next()) {
        if (it->key().size() != 15) continue;
        const uint32_t id = static_cast<uint32_t>(getbe(it->key().data() + 11, 4));
        if (!gamesrecord(id, r)) continue;
        found.emplace_back();
        fillgame(found.back(), id, r);
    }
    for (const Posting& p : deeppostings(key)) {
        Move m;
        if (!postedmove(p.id, p.ply, key, r, m)) continue;
        found.emplace_back();
        fillgame(found.back(), p.id, r);
    }
    std::stable_sort(found.begin(), found.end(), [](const GamesGame& a, const GamesGame& b) {
        return a.year != b.year ? a.year > b.year : a.rating > b.rating;
    });
    const int n = std::min(capacity, static_cast<int>(found.size()));
    std::copy(found.begin(), found.begin() + n, out);
    return n;
}

GamesTotals gamestotals() {
    GamesTotals t;
    if (!db) return t;
    std::string v;
    if (db->Get(rocksdb::ReadOptions(), "C", &v).ok()) {
        const char* p = v.data();
        uint64_t next = 0, batch = 0, games = 0;
        if (getvarint(p, v.data() + v.size(), next) && getvarint(p, v.data() + v.size(), batch) &&
            getvarint(p, v.data() + v.size(), games))
            t.games = games;
    }
    scan("F", [&](const rocksdb::Slice&, const rocksdb::Slice&) { ++t.files; });
    std::string e;
    gamesformat(db.get(), e, &t.depth);
    return t;
}

}  // namespace lw
