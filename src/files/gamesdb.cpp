/*
 * Turns the rows of a RocksDB games database into bytes and back, and answers from them, read
 * only, which moves and games go with a position. The first letter of a key tells the kind of row,
 * and numbers in keys stand high byte first, so a scan over a prefix meets its rows in numeric
 * order. gamesopen fills the one global store, checks the format row and must succeed before the
 * queries find anything; with no database open they come back empty or false. A query scans the
 * rows under a position's key, decodes them and, where a row names a game rather than a tally,
 * replays that game's record to confirm the position.
 */
#include "files/gamesdb.h"

#include <rocksdb/c.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

#include "files/gamesstore.h"
#include "platform/hostsettings.h"
#include "rules/fen.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

// ---------------------------------------------------------------- encoding

void putbe(std::string& s, uint64_t v, int bytes) {
    // High byte first, so that comparing keys as bytes gives the same order as comparing the
    // numbers: 258 in 4 bytes becomes 00 00 01 02. Bits above the given width are dropped.
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller makes sure that many bytes are there; nothing here checks the length.
uint64_t getbe(const char* p, int bytes) {
    uint64_t v = 0;
    // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and spoil the
    // higher bits of v.
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
// Small numbers stay short, and 0 still takes one byte.
void putvarint(std::string& s, uint64_t v) {
    while (v >= 0x80) {
        s += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    s += static_cast<char>(v);
}

// Moves p past what it read, so that calls can be chained over one value. False when the bytes end
// in the middle of a number or when ten bytes in a row all say that more follow; v then holds only
// a part.
bool getvarint(const char*& p, const char* end, uint64_t& v) {
    v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// The move as decimal digits, promotion then from then to: 75 to 85 with a queen is 17585, without
// promotion 7585. The largest code for squares up to 88 is 48888, which fits 16 bits.
uint16_t gamesmovecode(Move m) {
    static const char promos[] = "QRBN";
    // The test for 0 is needed because strchr would find the string's closing zero and make it a
    // fifth promotion.
    const char* p = m.promo == 0 ? nullptr : std::strchr(promos, m.promo);
    const int promo = p == nullptr ? 0 : static_cast<int>(p - promos) + 1;
    return static_cast<uint16_t>(promo * 10000 + m.from * 100 + m.to);
}

Move gamesmoveof(uint16_t code) {
    static const char promos[] = " QRBN";
    // A 16-bit code can reach 65535, whose first digit is 6; digits above 4 count as no promotion,
    // which keeps the index inside promos.
    const int promo = code / 10000 <= 4 ? code / 10000 : 0;
    return Move{static_cast<int16_t>(code / 100 % 100), static_cast<int16_t>(code % 100),
                promo == 0 ? static_cast<char>(0) : promos[promo]};
}

// Tags are lines of name, tab, value. The first line of that name wins, and an absent tag gives
// the same empty string as an empty value.
std::string gamestag(const std::string& tags, const char* name) {
    const size_t n = std::strlen(name);
    for (size_t at = 0; at < tags.size();) {
        size_t end = tags.find('\n', at);
        if (end == std::string::npos) end = tags.size();
        // The length test keeps tags[at + n] inside the line, and the tab test keeps "White" from
        // matching the line of "WhiteElo".
        if (end - at > n && tags.compare(at, n, name) == 0 && tags[at + n] == '\t')
            return tags.substr(at + n + 1, end - at - n - 1);
        at = end + 1;
    }
    return std::string();
}

// The format's name followed by the depth as a single byte, so a depth above 255 would not come
// back whole.
std::string formatvalue(int depth) {
    std::string v = GAMESFORMAT;
    v += static_cast<char>(depth);
    return v;
}

// Tells why a value is refused, not whether it is: readformat has to say no first. An empty value,
// as from a database without a format row, gets the second message.
const char* formatrefusal(const char* p, size_t n) {
    const size_t family = std::strlen(GAMESFAMILY);
    return n > family && std::memcmp(p, GAMESFAMILY, family) == 0
               ? "made by another version of this program: add its files to a new database"
               : "not a games database of this program";
}

// Goes by the wording of the store's own messages. The tests run in order and the first match
// wins; text that matches none of them is handed back unchanged.
std::string storeproblem(const std::string& t) {
    const auto has = [&t](const char* part) { return t.find(part) != std::string::npos; };
    if (has("Not a directory")) return "not a games database of this program (a file, not a folder)";
    if (has("While lock file")) return "another games add is writing to it; try again once it is done";
    if (has("No space left on device")) return "the disk is full";
    if (has("Permission denied")) return "access denied";
    if (has("While mkdir") && has("No such file or directory")) return "the folder it would be made in is not there";
    if (t.compare(0, 11, "Corruption:") == 0) return "damaged: " + t;
    // A folder without the store's file that names its tables.
    if (has("No such file or directory") && has("/CURRENT")) return "not a games database of this program";
    return t;
}

// The length must match exactly, so a longer format name with the same beginning is refused. depth
// is set only on success.
bool readformat(const char* p, size_t n, int& depth) {
    const size_t name = std::strlen(GAMESFORMAT);
    if (n != name + 1 || std::memcmp(p, GAMESFORMAT, name) != 0) return false;
    depth = static_cast<unsigned char>(p[name]);
    return true;
}

// No field names are stored: the order next, batch, games is the format, and readcounters must
// read in that same order.
std::string countersvalue(const GamesCounters& c) {
    std::string v;
    for (uint64_t x : {c.next, c.batch, c.games}) putvarint(v, x);
    return v;
}

// && runs from left to right, which is what keeps the fields in step with the bytes. On false, the
// fields read so far have already been overwritten.
bool readcounters(const char* p, size_t n, GamesCounters& c) {
    const char* end = p + n;
    return getvarint(p, end, c.next) && getvarint(p, end, c.batch) && getvarint(p, end, c.games);
}

// Seven numbers in a fixed order shared with readtally; a change to one function without the other
// would misread the rows already stored.
std::string tallyvalue(const GamesTally& t) {
    std::string v;
    for (uint64_t x : {t.white, t.draws, t.black, t.games, t.ratingsum, t.rated, t.year}) putvarint(v, x);
    return v;
}

bool readtally(const char* p, size_t n, GamesTally& t) {
    const char* end = p + n;
    return getvarint(p, end, t.white) && getvarint(p, end, t.draws) && getvarint(p, end, t.black) &&
           getvarint(p, end, t.games) && getvarint(p, end, t.ratingsum) && getvarint(p, end, t.rated) &&
           getvarint(p, end, t.year);
}

// 'M', 8 bytes of position key and 2 of move code make 11 of the 15 bytes. The last 4 are not read
// here, so one position and move may have several rows, and a reader has to add them up.
bool readcountkey(const char* p, size_t n, uint64_t& key, uint16_t& move) {
    if (n != 15 || p[0] != 'M') return false;
    key = getbe(p + 1, 8);
    move = static_cast<uint16_t>(getbe(p + 9, 2));
    return true;
}

// Writes the kind, the low 6 bytes of high for 'Q' or the low 4 for other kinds, then the id: 11
// or 9 bytes, which out must have room for. No closing zero is added; the length is the return
// value.
size_t postingkey(char* out, char kind, uint64_t high, uint32_t id) {
    const int highbytes = kind == 'Q' ? 6 : 4;
    out[0] = kind;
    for (int i = 0; i < highbytes; ++i) out[1 + i] = static_cast<char>(high >> (8 * (highbytes - 1 - i)));
    for (int i = 0; i < 4; ++i) out[1 + highbytes + i] = static_cast<char>(id >> (8 * (3 - i)));
    return static_cast<size_t>(5 + highbytes);
}

// Each byte of the value is one ply, so the value's length is their number; it is checked against
// POSTINGPLIES before the copy. The id is taken from the end of the key because the part before it
// differs in length between the two kinds.
bool readposting(const char* key, size_t keylen, const char* value, size_t valuelen, GamesPosting& p) {
    const bool q = keylen == 11 && key[0] == 'Q';
    if (!(q || (keylen == 9 && key[0] == 'P')) || valuelen == 0 || valuelen > POSTINGPLIES) return false;
    p.id = static_cast<uint32_t>(getbe(key + keylen - 4, 4));
    p.plies = static_cast<int>(valuelen);
    std::memcpy(p.ply, value, valuelen);
    return true;
}

// last is stored one higher because varints hold no sign: -1 becomes 0 and takes one byte instead
// of ten. readfilevalue takes the one off again.
std::string filevalue(const GamesFile& f) {
    std::string v;
    for (long long x : {static_cast<long long>(f.size), static_cast<long long>(f.bytes),
                        static_cast<long long>(f.games), static_cast<long long>(f.duplicates),
                        static_cast<long long>(f.skipped), f.when, static_cast<long long>(f.last + 1)})
        putvarint(v, static_cast<uint64_t>(x));
    putvarint(v, f.lasthash);
    return v;
}

// All eight numbers are read before the first field is set, so a value cut short leaves f as it
// was.
bool readfilevalue(const char* p, size_t n, GamesFile& f) {
    uint64_t x[8];
    const char* end = p + n;
    for (uint64_t& y : x)
        if (!getvarint(p, end, y)) return false;
    f.size = static_cast<long>(x[0]);
    f.bytes = static_cast<long>(x[1]);
    f.games = static_cast<long>(x[2]);
    f.duplicates = static_cast<long>(x[3]);
    f.skipped = static_cast<long>(x[4]);
    f.when = static_cast<long long>(x[5]);
    f.last = static_cast<long>(x[6]) - 1;
    f.lasthash = x[7];
    return true;
}

// A record is tag lines, an empty line, then two bytes a move. In "White", tab, "A" and two
// newlines, the first newline is byte 7, so the tags are 8 bytes, their newline included, and the
// moves start at byte 9.
bool splitrecord(const char* p, size_t n, GamesRecord& r) {
    // Every tag line has a name, so the first empty line ends the tags; the
    // moves after it are bytes of any value.
    size_t blank = 0;
    if (n == 0) return false;
    // A record without tags begins with the empty line itself; blank stays 0 and the moves start
    // at byte 1.
    if (p[0] != '\n') {
        const char* at = nullptr;
        for (const char* q = p; q + 1 < p + n && at == nullptr; ++q)
            if (q[0] == '\n' && q[1] == '\n') at = q;
        if (at == nullptr) return false;
        blank = static_cast<size_t>(at - p) + 1;
    }
    // An odd number of bytes cannot be whole moves, so the record is refused before r is touched.
    if ((n - blank - 1) % 2 != 0) return false;
    r.tags.assign(p, blank);
    r.moves.assign(p + blank + 1, n - blank - 1);
    return true;
}

// High byte first, the order in which recordmove reads them back.
void putmoves(std::string& s, const uint16_t* codes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>(codes[i] >> 8);
        s += static_cast<char>(codes[i] & 0xFF);
    }
}

namespace {

// Does not check ply: callers keep it below half the length of r.moves.
Move recordmove(const GamesRecord& r, size_t ply) { return gamesmoveof(static_cast<uint16_t>(getbe(r.moves.data() + 2 * ply, 2))); }

}  // namespace

// Gives the position's key before half-move ply, counted from 0, and the move played there, by
// walking the game from its start. On false, key and m may hold values from part of the way.
bool recordat(const GamesRecord& r, int ply, uint64_t& key, Move& m) {
    Chess c;
    if (ply < 0 || static_cast<size_t>(ply) >= r.moves.size() / 2 || !gamesstart(r, c)) return false;
    key = positionkey(c);
    for (int i = 0;; ++i) {
        m = recordmove(r, static_cast<size_t>(i));
        // Enough for the board to take the move: a piece of the side to move
        // goes to a square without one of its own.
        const char mine = c.white ? 'W' : 'B';
        // onboard comes first because it guards the indexing of c.pos: a decoded square can be
        // anything from 0 to 99.
        if (!onboard(m.from) || !onboard(m.to) || c.pos[m.from].first() != mine || c.pos[m.to].first() == mine)
            return false;
        // Returning before the move is played is what makes key and m belong together. For ply 0
        // that is the start position and the first move.
        if (i == ply) return true;
        // keyaftermove is given the position before the move, so it has to run ahead of playmove.
        key = keyaftermove(key, c, m);
        playmove(c, m);
    }
}

// The usual start position stands when there is no FEN tag; a FEN that cannot be read makes the
// game unusable rather than starting it from the wrong place.
bool gamesstart(const GamesRecord& r, Chess& c) {
    chessstart(c);
    const std::string fen = gamestag(r.tags, "FEN");
    return fen.empty() || readfen(fen.c_str(), c);
}

// step sees the position before each move and may stop the replay by returning false. The move it
// refuses is neither played nor counted: a stop at ply 5 returns 5. An unreadable start gives 0,
// as does a game without moves.
int gamesreplay(const GamesRecord& r, bool (*step)(const Chess&, Move, int, void*), void* context) {
    Chess c;
    if (!gamesstart(r, c)) return 0;
    int ply = 0;
    for (size_t i = 0; i < r.moves.size() / 2; ++i) {
        const Move m = recordmove(r, i);
        if (!islegal(c, m) || !step(c, m, ply, context)) break;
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

// Returns the sum of the ratings and, in count, how many went into it, so that averages can be
// taken later over many games. "2700" against "?" gives 2700 with a count of 1.
int gamesrating(const std::string& tags, int& count) {
    int sum = 0;
    count = 0;
    for (const char* name : {"WhiteElo", "BlackElo"}) {
        const std::string v = gamestag(tags, name);
        int r = 0;
        // At most four digits and nothing else; the limit also keeps r far from overflow.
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

// 3 covers an unfinished game, a missing tag and other text; such a game counts for neither side
// and not as a draw.
int gamesresult(const std::string& tags) {
    const std::string r = gamestag(tags, "Result");
    if (r == "1-0") return 0;
    if (r == "1/2-1/2") return 1;
    if (r == "0-1") return 2;
    return 3;
}

// ---------------------------------------------------------------- reading

namespace {

// The store's C interface, loaded when a database is first opened: a
// program that never opens one does not load the store at its start.
struct Api {
    // The types come from the library's header, so calls through these pointers are checked by the
    // compiler like direct ones.
    decltype(&rocksdb_options_create) options_create;
    decltype(&rocksdb_options_destroy) options_destroy;
    decltype(&rocksdb_options_set_max_open_files) set_max_open_files;
    decltype(&rocksdb_options_set_info_log_level) set_info_log_level;
    decltype(&rocksdb_options_set_stats_dump_period_sec) set_stats_dump_period_sec;
    decltype(&rocksdb_options_set_block_based_table_factory) set_table_factory;
    decltype(&rocksdb_block_based_options_create) table_create;
    decltype(&rocksdb_block_based_options_destroy) table_destroy;
    decltype(&rocksdb_block_based_options_set_block_cache) table_set_cache;
    decltype(&rocksdb_block_based_options_set_cache_index_and_filter_blocks) table_set_cache_index;
    decltype(&rocksdb_cache_create_lru) cache_create;
    decltype(&rocksdb_cache_destroy) cache_destroy;
    decltype(&rocksdb_open_for_read_only) open_for_read_only;
    decltype(&rocksdb_close) close;
    decltype(&rocksdb_readoptions_create) readoptions_create;
    decltype(&rocksdb_readoptions_destroy) readoptions_destroy;
    decltype(&rocksdb_get) get;
    decltype(&rocksdb_create_iterator) create_iterator;
    decltype(&rocksdb_iter_seek) iter_seek;
    decltype(&rocksdb_iter_valid) iter_valid;
    decltype(&rocksdb_iter_next) iter_next;
    decltype(&rocksdb_iter_key) iter_key;
    decltype(&rocksdb_iter_value) iter_value;
    decltype(&rocksdb_iter_destroy) iter_destroy;
    decltype(&rocksdb_free) free;
    decltype(&rocksdb_create_default_env) default_env;
    decltype(&rocksdb_env_set_background_threads) set_low_threads;
    decltype(&rocksdb_env_set_high_priority_background_threads) set_high_threads;
    decltype(&rocksdb_env_destroy) env_destroy;
};

// All or nothing: the chain stops at the first symbol not found and leaves the pointers after it
// null, so the table may be used only when this returns true.
bool loadapi(Api& a) {
    void* lib = hostlibrary(LINEWISE_ROCKSDB_LIBRARY);
    return lib != nullptr && hostsymbol(lib, "rocksdb_options_create", a.options_create) &&
           hostsymbol(lib, "rocksdb_options_destroy", a.options_destroy) &&
           hostsymbol(lib, "rocksdb_options_set_max_open_files", a.set_max_open_files) &&
           hostsymbol(lib, "rocksdb_options_set_info_log_level", a.set_info_log_level) &&
           hostsymbol(lib, "rocksdb_options_set_stats_dump_period_sec", a.set_stats_dump_period_sec) &&
           hostsymbol(lib, "rocksdb_options_set_block_based_table_factory", a.set_table_factory) &&
           hostsymbol(lib, "rocksdb_block_based_options_create", a.table_create) &&
           hostsymbol(lib, "rocksdb_block_based_options_destroy", a.table_destroy) &&
           hostsymbol(lib, "rocksdb_block_based_options_set_block_cache", a.table_set_cache) &&
           hostsymbol(lib, "rocksdb_block_based_options_set_cache_index_and_filter_blocks", a.table_set_cache_index) &&
           hostsymbol(lib, "rocksdb_cache_create_lru", a.cache_create) &&
           hostsymbol(lib, "rocksdb_cache_destroy", a.cache_destroy) &&
           hostsymbol(lib, "rocksdb_open_for_read_only", a.open_for_read_only) &&
           hostsymbol(lib, "rocksdb_close", a.close) &&
           hostsymbol(lib, "rocksdb_readoptions_create", a.readoptions_create) &&
           hostsymbol(lib, "rocksdb_readoptions_destroy", a.readoptions_destroy) &&
           hostsymbol(lib, "rocksdb_get", a.get) && hostsymbol(lib, "rocksdb_create_iterator", a.create_iterator) &&
           hostsymbol(lib, "rocksdb_iter_seek", a.iter_seek) && hostsymbol(lib, "rocksdb_iter_valid", a.iter_valid) &&
           hostsymbol(lib, "rocksdb_iter_next", a.iter_next) && hostsymbol(lib, "rocksdb_iter_key", a.iter_key) &&
           hostsymbol(lib, "rocksdb_iter_value", a.iter_value) && hostsymbol(lib, "rocksdb_iter_destroy", a.iter_destroy) &&
           hostsymbol(lib, "rocksdb_free", a.free) && hostsymbol(lib, "rocksdb_create_default_env", a.default_env) &&
           hostsymbol(lib, "rocksdb_env_set_background_threads", a.set_low_threads) &&
           hostsymbol(lib, "rocksdb_env_set_high_priority_background_threads", a.set_high_threads) &&
           hostsymbol(lib, "rocksdb_env_destroy", a.env_destroy);
}

// failed is kept apart from no so that a library that did not load is not tried again at each
// opening.
enum class Loaded : uint8_t { no, yes, failed };

// The one open database and what it was opened with. A non-null db is the sign that the queries
// may run; loaded and api outlive a close, so the next opening reuses them.
struct Store {
    Loaded loaded = Loaded::no;
    Api api{};
    rocksdb_t* db = nullptr;
    rocksdb_options_t* options = nullptr;
    rocksdb_block_based_table_options_t* table = nullptr;
    rocksdb_cache_t* cache = nullptr;
    rocksdb_readoptions_t* read = nullptr;
    std::string path;
    long long stamp = -1;
};
Store store;

// A missing row and a read error both give false, with value unchanged. The store allocates the
// bytes it returns, so they are copied and then released with its own free.
bool get(const std::string& key, std::string& value) {
    size_t n = 0;
    char* error = nullptr;
    char* v = store.api.get(store.db, store.read, key.data(), key.size(), &n, &error);
    if (error != nullptr) store.api.free(error);
    if (v == nullptr) return false;
    value.assign(v, n);
    store.api.free(v);
    return true;
}

// Rows whose key begins with `prefix`, in key order, until `row` says stop.
void scan(const std::string& prefix, const std::function<bool(const char*, size_t, const char*, size_t)>& row) {
    // The seek lands on the first key not below the prefix, and matching keys lie side by side, so
    // the first key without the prefix ends the scan. The key and value pointers hold only until
    // the iterator moves: row must copy what it wants to keep.
    rocksdb_iterator_t* it = store.api.create_iterator(store.db, store.read);
    for (store.api.iter_seek(it, prefix.data(), prefix.size()); store.api.iter_valid(it) != 0; store.api.iter_next(it)) {
        size_t kn = 0, vn = 0;
        const char* k = store.api.iter_key(it, &kn);
        if (kn < prefix.size() || std::memcmp(k, prefix.data(), prefix.size()) != 0) break;
        const char* v = store.api.iter_value(it, &vn);
        if (!row(k, kn, v, vn)) break;
    }
    store.api.iter_destroy(it);
}

// The games posted in rows of `kind` under the first four bytes of `key`, in
// the rows' order, until `each` says stop.
void postings(char kind, uint64_t key, const std::function<bool(const GamesPosting&)>& each) {
    // Only the top 32 bits of the position key are in the prefix, so rows of other positions can
    // turn up here too; postedmove compares the full key. A row that does not decode is passed
    // over and the scan goes on.
    char prefix[5] = {kind};
    for (int i = 0; i < 4; ++i) prefix[1 + i] = static_cast<char>(key >> (8 * (7 - i)));
    scan(std::string(prefix, sizeof prefix), [&](const char* k, size_t kn, const char* v, size_t vn) {
        GamesPosting p;
        return !readposting(k, kn, v, vn, p) || each(p);
    });
}

// The move a posted game plays from the position with `key`, its record read
// into `r`; false when none of its plies posted stands there.
bool postedmove(const GamesPosting& p, uint64_t key, GamesRecord& r, Move& m) {
    // Returns at the first ply that matches, so a game that comes back to the position is counted
    // once, with the move it played at that ply.
    if (!gamesrecord(p.id, r)) return false;
    for (int i = 0; i < p.plies; ++i) {
        uint64_t at = 0;
        if (recordat(r, p.ply[i], at, m) && at == key) return true;
    }
    return false;
}

// Finds the move's entry or appends an empty one. Null means the table is full: a new move is then
// left out, while moves already in it still collect their counts.
GamesMove* entry(GamesMove* out, int& n, int capacity, Move m) {
    for (int i = 0; i < n; ++i)
        if (out[i].move == m) return &out[i];
    if (n == capacity) return nullptr;
    out[n] = GamesMove{};
    out[n].move = m;
    return &out[n++];
}

// Everything adds up except the year, which keeps the latest, so the order in which tallies arrive
// does not matter.
void add(GamesMove& e, const GamesTally& t) {
    e.white += static_cast<uint32_t>(t.white);
    e.draws += static_cast<uint32_t>(t.draws);
    e.black += static_cast<uint32_t>(t.black);
    e.games += static_cast<uint32_t>(t.games);
    e.ratingsum += t.ratingsum;
    e.rated += static_cast<uint32_t>(t.rated);
    e.year = std::max(e.year, static_cast<int>(t.year));
}

// A game's own tally, for a game counted through a deep posting.
GamesTally tallyof(const GamesRecord& r) {
    // Result 3 sets none of the three scores but still counts as a game, so games can exceed their
    // sum. Ratings of 2600 and 2500 give a ratingsum of 5100 and rated 2.
    GamesTally t;
    const int result = gamesresult(r.tags);
    t.white = result == 0;
    t.draws = result == 1;
    t.black = result == 2;
    t.games = 1;
    int rated = 0;
    t.ratingsum = static_cast<uint64_t>(gamesrating(r.tags, rated));
    t.rated = static_cast<uint64_t>(rated);
    t.year = static_cast<uint64_t>(gamesyear(r.tags));
    return t;
}

// The database goes first, before the options and cache it was opened with. The null tests and
// resets make a second call harmless, also before the library was ever loaded; path and stamp
// stay.
void closestore() {
    if (store.db != nullptr) store.api.close(store.db);
    if (store.read != nullptr) store.api.readoptions_destroy(store.read);
    if (store.options != nullptr) store.api.options_destroy(store.options);
    if (store.table != nullptr) store.api.table_destroy(store.table);
    if (store.cache != nullptr) store.api.cache_destroy(store.cache);
    store.db = nullptr;
    store.read = nullptr;
    store.options = nullptr;
    store.table = nullptr;
    store.cache = nullptr;
}

}  // namespace

// Closes the database open before, whatever becomes of the new one, so after a refusal none is
// open.
GamesState gamesopen(const char* path, std::string& error) {
    closestore();
    store.path = path;
    // Taken before the opening, so that a change made while the database is being opened still
    // shows in gameschanged.
    store.stamp = hoststamp(path);
    if (store.stamp < 0) {
        error = "no such file or folder";
        return GamesState::missing;
    }
    if (store.loaded == Loaded::no) store.loaded = loadapi(store.api) ? Loaded::yes : Loaded::failed;
    if (store.loaded != Loaded::yes) {
        error = std::string("the store's library ") + LINEWISE_ROCKSDB_LIBRARY + " cannot be loaded";
        return GamesState::refused;
    }
    const Api& a = store.api;
    store.options = a.options_create();
    store.table = a.table_create();
    // 4 << 20 is 4194304 bytes, 4 MB for the blocks read.
    store.cache = a.cache_create(4 << 20);
    a.table_set_cache(store.table, store.cache);
    // The tables' indexes stay with the tables (a few MB for a million
    // games), not in the cache where the blocks read would push them out.
    a.table_set_cache_index(store.table, 0);
    // The factory takes a copy of the table options, so the cache and index settings have to be
    // made before this call.
    a.set_table_factory(store.options, store.table);
    a.set_max_open_files(store.options, -1);  // every table opened at once: a writer's compaction cannot take one away
    a.set_info_log_level(store.options, 5);   // the header only
    a.set_stats_dump_period_sec(store.options, 0);
    store.read = a.readoptions_create();
    char* failure = nullptr;
    // The 0 lets the database open even when a write-ahead log is present.
    store.db = a.open_for_read_only(store.options, path, 0, &failure);
    if (store.db == nullptr) {
        error = failure != nullptr ? storeproblem(failure) : "it cannot be opened";
        if (failure != nullptr) a.free(failure);
        closestore();
        return GamesState::refused;
    }
    // Opening starts a thread in each of the store's pools of background
    // work; a read-only database gives them none, and they end when told to.
    rocksdb_env_t* env = a.default_env();
    a.set_low_threads(env, 0);
    a.set_high_threads(env, 0);
    a.env_destroy(env);
    std::string v;
    int depth = 0;
    // Opening proves only that this is a RocksDB folder; the V row proves that its rows are laid
    // out as the functions above read them.
    if (!get("V", v) || !readformat(v.data(), v.size(), depth)) {
        error = formatrefusal(v.data(), v.size());
        closestore();
        return GamesState::refused;
    }
    return GamesState::open;
}

void gamesclose() { closestore(); }

// A stamp that differs in either direction counts as a change, and so does a path that has gone.
// False when no database is open.
bool gameschanged() { return store.db != nullptr && hoststamp(store.path.c_str()) != store.stamp; }

// The key is 'G' and the id in 4 bytes: game 258 is under 47 00 00 01 02.
bool gamesrecord(uint32_t id, GamesRecord& out) {
    if (store.db == nullptr) return false;
    std::string key = "G", value;
    putbe(key, id, 4);
    return get(key, value) && splitrecord(value.data(), value.size(), out);
}

// Adds two sources together: the ready tallies of the M rows, then single games from the P rows,
// each read and replayed. Only the key is used to find the position; the board itself is not
// needed.
int gamesmoves(const Chess&, uint64_t key, GamesMove* out, int capacity) {
    if (store.db == nullptr) return 0;
    int n = 0;
    std::string prefix = "M";
    putbe(prefix, key, 8);
    scan(prefix, [&](const char* k, size_t kn, const char* v, size_t vn) {
        uint64_t at = 0;
        uint16_t code = 0;
        GamesTally t;
        if (!readcountkey(k, kn, at, code) || !readtally(v, vn, t)) return true;
        if (GamesMove* e = entry(out, n, capacity, gamesmoveof(code))) add(*e, t);
        return true;
    });
    // The games the M rows do not count: one a batch at most.
    GamesRecord r;
    postings('P', key, [&](const GamesPosting& p) {
        Move m;
        // postedmove leaves the game's record in r, which is what tallyof then reads.
        if (postedmove(p, key, r, m))
            if (GamesMove* e = entry(out, n, capacity, m)) add(*e, tallyof(r));
        return true;
    });
    // Most played first; equal counts are ordered by move code, so that the list comes out the
    // same each time.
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
    // Half the divisor is added to round to the nearest: 5101 over two players gives 2551. A game
    // without ratings gets 0 and so sorts last within its year.
    g.rating = rated > 0 ? (sum + rated / 2) / rated : 0;
    // snprintf cuts a long name to the field and still ends it with a zero.
    std::snprintf(g.white, sizeof g.white, "%s", gamestag(r.tags, "White").c_str());
    std::snprintf(g.black, sizeof g.black, "%s", gamestag(r.tags, "Black").c_str());
    std::snprintf(g.result, sizeof g.result, "%s", gamestag(r.tags, "Result").c_str());
}

}  // namespace

int gamesgames(const Chess&, uint64_t key, GamesGame* out, int capacity) {
    if (store.db == nullptr || capacity <= 0) return 0;
    std::vector<GamesGame> found;
    GamesRecord r;
    // Q rows come most recent first: the first `capacity` games found are
    // enough; a batch posts at most one other game in a P row.
    auto take = [&](const GamesPosting& p) {
        Move m;
        if (postedmove(p, key, r, m)) {
            found.emplace_back();
            fillgame(found.back(), p.id, r);
        }
        return static_cast<int>(found.size()) < capacity;
    };
    postings('Q', key, take);
    // take's answer is ignored here on purpose: even when the Q rows have filled the list, the P
    // games must get in so that the sort can rank them. With a capacity of 10, ten Q games and two
    // P games make twelve, of which the best ten are kept.
    postings('P', key, [&](const GamesPosting& p) {
        take(p);
        return true;
    });
    // Newest year first, then the higher rating; a stable sort leaves full ties in the order they
    // were found.
    std::stable_sort(found.begin(), found.end(), [](const GamesGame& a, const GamesGame& b) {
        return a.year != b.year ? a.year > b.year : a.rating > b.rating;
    });
    const int n = std::min(capacity, static_cast<int>(found.size()));
    std::copy(found.begin(), found.begin() + n, out);
    return n;
}

// A counter or format row that is missing or unreadable leaves its field at the default, and the
// rest is still filled in. Files are counted by their rows, whether or not the values decode.
GamesTotals gamestotals() {
    GamesTotals t;
    if (store.db == nullptr) return t;
    std::string v;
    GamesCounters c;
    if (get("C", v) && readcounters(v.data(), v.size(), c)) t.games = c.games;
    scan("F", [&](const char*, size_t, const char*, size_t) {
        ++t.files;
        return true;
    });
    if (get("V", v)) readformat(v.data(), v.size(), t.depth);
    return t;
}

// The file's name is the key after the 'F', so files come in the byte order of their names. A row
// whose value does not decode is left out without a word; false means only that no database is
// open.
bool gamesfiles(const std::function<void(const GamesFile&)>& each) {
    if (store.db == nullptr) return false;
    scan("F", [&](const char* k, size_t kn, const char* v, size_t vn) {
        GamesFile f;
        f.name.assign(k + 1, kn - 1);
        if (readfilevalue(v, vn, f)) each(f);
        return true;
    });
    return true;
}

}  // namespace lw
