#include "files/gamesindex.h"

#include <rocksdb/db.h>
#include <rocksdb/options.h>
#include <rocksdb/sst_file_writer.h>
#include <rocksdb/table.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "files/gamesdb.h"
#include "files/gamesstore.h"
#include "files/pgntables.h"
#include "platform/clock.h"
#include "rules/fen.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

namespace {

// Compression of the table files: the games' own rows are read one game at a
// time, a hundred for a list, so their blocks are small, each packed with a
// dictionary of samples of the file's games (what their tags share); the
// count and posting rows are read a position at a time. Harder packing
// gains little on either (level 9 on the games: 1.6% of the database for 5%
// more time).
constexpr int GAMESLEVEL = 3, INDEXLEVEL = 2;
constexpr size_t GAMESBLOCK = 16 * 1024, INDEXBLOCK = 16 * 1024, GAMESDICTIONARY = 16 * 1024;
constexpr int READBATCH = 2048;   // games replayed by one task
constexpr int GROUPFILES = 6;     // table files a group writes: a kind of row each, and the counters
constexpr size_t WRITEGROUP = 32768; // games written in one atomic step, about 50 MB of rows at most

// A game as the lexer gave it.
struct RawGame {
    std::string tags;   // "Name\tValue" lines
    std::string moves;  // SAN of the main line, one blank between
    long start = 0;     // the byte of the file it starts at (after the game before)
    long end = 0;       // the byte of the file after it
    bool broken = false, variant = false, nullmove = false;
};

// A hash of a game's text as read, to know the same file again.
uint64_t texthash(const RawGame& g) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string* s : {&g.tags, &g.moves}) {
        for (unsigned char c : *s) h = (h ^ c) * 0x100000001b3ULL;
        h = (h ^ 0xFF) * 0x100000001b3ULL;
    }
    return h;
}

// What replaying a game gives.
struct Played {
    uint64_t hash = 0;
    std::vector<uint64_t> keys;    // of the position before each move, up to the depth
    std::vector<uint16_t> moves;   // every move's code
    int result = 3, year = 0, ratingsum = 0, rated = 0;
    bool skip = false;
    GamesSkip why = GamesSkip::moves;
};

struct Batch {
    std::vector<RawGame> raw;
    std::vector<Played> played;
    long end = 0;  // the byte of the file after its last game
};

// What makes a game the same game: its tags, in whatever order the file
// gives them, and its moves as played (not as written: "Nf3" and "Ngf3",
// with or without "+", are one move).
uint64_t gamehash(const std::string& tags, const std::vector<uint16_t>& moves) {
    thread_local std::vector<std::string_view> lines;
    lines.clear();
    for (size_t at = 0; at < tags.size();) {
        size_t end = tags.find('\n', at);
        if (end == std::string::npos) end = tags.size();
        lines.emplace_back(tags.data() + at, end - at);
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto add = [&h](unsigned char c) { h = (h ^ c) * 0x100000001b3ULL; };
    for (std::string_view line : lines) {
        for (unsigned char c : line) add(c);
        add('\n');
    }
    add(0);
    for (uint16_t m : moves) {
        add(static_cast<unsigned char>(m >> 8));
        add(static_cast<unsigned char>(m));
    }
    return h;
}

// The next move of a game's SAN (one blank between moves) into `san`; false
// after the last. A move too long for `san` is cut, and does not read.
bool nextsan(const std::string& moves, size_t& at, char* san, size_t size) {
    if (at >= moves.size() || size == 0) return false;
    size_t end = moves.find(' ', at);
    if (end == std::string::npos) end = moves.size();
    const size_t len = std::min(end - at, size - 1);
    std::memcpy(san, moves.data() + at, len);
    san[len] = 0;
    at = end + 1;
    return true;
}

// The moves read from SAN in positions met before, by position and text:
// games of one opening share their first moves, and reading a move asks
// chess about each piece the text can name. One a replaying thread.
struct SanMemo {
    static constexpr size_t SLOTS = 1 << 14, TEXT = 8;
    struct Slot {
        uint64_t key = 0;
        char san[TEXT] = {};  // empty: no move kept
        Move move;
    };
    Slot slot[SLOTS];
    static size_t at(uint64_t key, const char* san) {
        uint64_t h = key;
        for (const char* c = san; *c != 0; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 0x100000001b3ULL;
        return static_cast<size_t>(h ^ (h >> 29)) & (SLOTS - 1);
    }
};
thread_local std::unique_ptr<SanMemo> memo;  // made by the first move a thread reads

// readsan, or what it gave before in the same position for the same text.
bool readmove(const Chess& c, uint64_t key, const char* san, Move& m) {
    const size_t len = std::strlen(san);
    if (len >= SanMemo::TEXT) return readsan(c, san, m) == SanRead::ok;
    if (!memo) memo = std::make_unique<SanMemo>();
    SanMemo::Slot& s = memo->slot[SanMemo::at(key, san)];
    if (s.key == key && std::strcmp(s.san, san) == 0) {
        m = s.move;
        return true;
    }
    if (readsan(c, san, m) != SanRead::ok) return false;
    s.key = key;
    std::memcpy(s.san, san, len + 1);
    s.move = m;
    return true;
}

void replay(const RawGame& g, int depth, Played& p) {
    p.keys.clear();
    p.moves.clear();
    p.hash = 0;
    p.skip = false;
    if (g.broken || g.variant || g.nullmove) {
        p.skip = true;
        p.why = g.broken ? GamesSkip::text : (g.variant ? GamesSkip::variant : GamesSkip::moves);
        return;
    }
    Chess c;
    chessstart(c);
    const std::string fen = gamestag(g.tags, "FEN");
    if (!fen.empty() && !readfen(fen.c_str(), c)) {
        p.skip = true;
        p.why = GamesSkip::setup;
        return;
    }
    uint64_t key = positionkey(c);
    char san[SANSIZE * 2];
    int ply = 0;
    for (size_t at = 0; nextsan(g.moves, at, san, sizeof san); ++ply) {
        Move m;
        if (ply < depth ? !readmove(c, key, san, m) : readsan(c, san, m) != SanRead::ok) {
            p.skip = true;
            p.why = GamesSkip::moves;
            return;
        }
        p.moves.push_back(gamesmovecode(m));
        if (ply < depth) {
            p.keys.push_back(key);
            key = keyaftermove(key, c, m);  // past the depth no key is kept
        }
        playmove(c, m);
    }
    p.hash = gamehash(g.tags, p.moves);
    p.result = gamesresult(g.tags);
    p.year = gamesyear(g.tags);
    p.ratingsum = gamesrating(g.tags, p.rated);
}

// The store's log of what it does, kept nowhere: its LOG files are of no use
// to anyone adding games, and a write of one that fails for a full disk ends
// the store's library with an assertion instead of an error.
struct NoStoreLog : rocksdb::Logger {
    using rocksdb::Logger::Logv;
    void Logv(const char*, va_list) override {}
};

// The store's options, the same for every table file the add writes.
rocksdb::Options gamesoptions(int level = INDEXLEVEL, size_t block = INDEXBLOCK, size_t dictionary = 0) {
    rocksdb::Options o;
    o.info_log = std::make_shared<NoStoreLog>();
    o.compression = rocksdb::kZSTD;  // each group is written once, in its final form
    o.compression_opts.level = level;
    o.max_open_files = -1;  // every table opened at once: a writer's compaction cannot take one away
    rocksdb::BlockBasedTableOptions t;
    t.block_size = block;
    t.block_cache = rocksdb::NewLRUCache(4 << 20);
    t.cache_index_and_filter_blocks = true;
    t.format_version = 5;
    o.compression_opts.max_dict_bytes = static_cast<uint32_t>(dictionary);
    o.table_factory.reset(rocksdb::NewBlockBasedTableFactory(t));
    return o;
}

// The database's own row is there; false with a message otherwise.
bool gamesformat(rocksdb::DB* db, std::string& error, int& depth) {
    std::string v;
    if (!db->Get(rocksdb::ReadOptions(), "V", &v).ok() || !readformat(v.data(), v.size(), depth)) {
        error = formatrefusal(v.data(), v.size());
        return false;
    }
    return true;
}


// ---------------------------------------------------------------- reading the file

struct Reader {
    long supplied = 0;  // bytes the source gave the lexer
    PgnSource source;
    Lexer lex;
    bool carried = false;  // a tag that began the next game, read with the last one
    Token carry;
    long carriedat = 0;    // the byte before it
    explicit Reader(const PgnSource& s)
        : source([this, s](char* b, long n) {
              const long got = s(b, n);
              if (got > 0) supplied += got;
              return got;
          }),
          lex(source) {}
    long offset() const { return supplied - static_cast<long>(lex.s.size() - lex.at); }
};

void addtag(RawGame& g, const Token& t) {
    std::string v = t.value;
    for (char& ch : v)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    g.tags += t.text;
    g.tags += '\t';
    g.tags += v;
    g.tags += '\n';
    if (t.text == "Variant" && !standardvariant(v)) g.variant = true;
}

// The next game of the file; false at its end (a game cut off by the end counts).
bool readgame(Reader& r, RawGame& g, Token& t) {
    g = RawGame{};
    g.start = r.carried ? r.carriedat : r.offset();
    int depth = 0;
    bool any = false, moved = false;
    if (r.carried) {
        addtag(g, r.carry);
        r.carried = false;
        any = true;
    }
    for (;;) {
        const long before = r.offset();
        if (!r.lex.next(t)) {
            g.broken = true;
            any = true;
            r.lex.skipbad();
            if (r.offset() == before && r.lex.ended) break;
            continue;
        }
        if (t.kind == Tok::end) break;
        any = true;
        if (t.kind == Tok::tag) {
            if (moved) {  // a game without its result: this tag starts the next one
                r.carry = t;
                r.carried = true;
                r.carriedat = before;
                g.end = before;  // an add that goes on from here reads the tag again
                return true;
            }
            addtag(g, t);
        } else if (t.kind == Tok::open) {
            ++depth;
        } else if (t.kind == Tok::close) {
            if (depth > 0) --depth;
        } else if (t.kind == Tok::symbol && depth == 0) {
            if (t.text == "--" || t.text == "Z0") g.nullmove = true;
            if (!g.moves.empty()) g.moves += ' ';
            g.moves += t.text;
            moved = true;
        } else if (t.kind == Tok::result && depth == 0) {
            break;
        }
    }
    g.end = r.offset();
    return any;
}

// ---------------------------------------------------------------- writing a group

struct Deep {
    uint64_t key;
    uint32_t id;
    uint8_t ply;
    uint16_t move;
    int8_t result;
    int16_t year;
    int32_t ratingsum;
    int8_t rated;
};

// One game's move from a position, summed with the others' when the group is written.
struct Count {
    uint64_t key;
    uint32_t ratingsum;
    uint16_t move, year;
    uint8_t result, rated;
};

// A game through a position, as a P or Q row posts it: `high` is what the
// row's key holds before the game's number (the key's first four bytes, and
// for a Q row the year reversed below them).
struct Post {
    uint64_t high;
    uint32_t id;
    uint8_t ply;
    bool operator<(const Post& o) const {
        return high != o.high ? high < o.high : (id != o.id ? id < o.id : ply < o.ply);
    }
};

Post qpost(uint64_t key, int year, uint32_t id, int ply) {
    return Post{(key >> 32) << 16 | static_cast<uint16_t>(0xFFFF - year), id, static_cast<uint8_t>(ply)};
}

struct Group {
    std::vector<std::pair<uint32_t, std::string>> games;  // id, stored record
    std::vector<std::pair<uint64_t, uint32_t>> hashes;
    std::vector<Count> counts;
    std::vector<Deep> deep;
    std::vector<Post> counted;  // Q rows
};

void addcount(std::vector<Count>& counts, uint64_t key, uint16_t move, int result, int year, uint64_t sum, uint32_t rated) {
    counts.push_back(Count{key, static_cast<uint32_t>(sum), move, static_cast<uint16_t>(year), static_cast<uint8_t>(result),
                           static_cast<uint8_t>(rated)});
}

// A position the game passes twice counts the game once (for each move played from it).
bool again(const Played& p, size_t ply, bool samemove) {
    for (size_t k = 0; k < ply; ++k)
        if (p.keys[k] == p.keys[ply] && (!samemove || p.moves[k] == p.moves[ply])) return true;
    return false;
}

void addgame(Group& g, uint32_t id, const RawGame& raw, const Played& p, int shallow) {
    std::string record;
    record.reserve(raw.tags.size() + 1 + 2 * p.moves.size());
    record += raw.tags;
    record += '\n';
    putmoves(record, p.moves.data(), p.moves.size());
    g.games.emplace_back(id, std::move(record));
    g.hashes.emplace_back(p.hash, id);
    for (size_t ply = 0; ply < p.keys.size(); ++ply) {
        if (again(p, ply, static_cast<int>(ply) < shallow)) continue;
        if (static_cast<int>(ply) < shallow) {
            addcount(g.counts, p.keys[ply], p.moves[ply], p.result, p.year, static_cast<uint64_t>(p.ratingsum),
                     static_cast<uint32_t>(p.rated));
            if (!again(p, ply, false)) g.counted.push_back(qpost(p.keys[ply], p.year, id, static_cast<int>(ply)));
        } else {
            g.deep.push_back(Deep{p.keys[ply], id, static_cast<uint8_t>(ply), p.moves[ply], static_cast<int8_t>(p.result),
                                  static_cast<int16_t>(p.year), p.ratingsum, static_cast<int8_t>(p.rated)});
        }
    }
}

std::string countkey(uint64_t key, uint16_t move, uint32_t batch) {
    std::string k = "M";
    putbe(k, key, 8);
    putbe(k, move, 2);
    putbe(k, batch, 4);
    return k;
}

// A table file of rows given in key order, made at the first row.
struct Table {
    std::string path;
    int level = INDEXLEVEL;
    size_t block = INDEXBLOCK, dictionary = 0;
    std::unique_ptr<rocksdb::SstFileWriter> w;
    rocksdb::Status st;
    void put(const rocksdb::Slice& k, const rocksdb::Slice& v) {
        if (!st.ok()) return;
        if (!w) {
            w = std::make_unique<rocksdb::SstFileWriter>(rocksdb::EnvOptions(), gamesoptions(level, block, dictionary));
            st = w->Open(path);
            if (!st.ok()) return;
        }
        st = w->Put(k, v);
    }
    rocksdb::Status finish() {
        if (w && st.ok()) st = w->Finish();
        return st;
    }
};

void writegames(Group& g, Table& t) {
    for (const auto& [id, text] : g.games) {
        std::string k = "G";
        putbe(k, id, 4);
        t.put(k, text);
    }
}

void writehashes(Group& g, Table& t) {
    std::sort(g.hashes.begin(), g.hashes.end());
    for (const auto& [hash, id] : g.hashes) {
        std::string k = "H", v;
        putbe(k, hash, 8);
        putbe(v, id, 4);
        t.put(k, v);
    }
}

void writecounts(Group& g, uint32_t batch, Table& t) {
    std::sort(g.counts.begin(), g.counts.end(),
              [](const Count& a, const Count& b) { return a.key != b.key ? a.key < b.key : a.move < b.move; });
    for (size_t i = 0; i < g.counts.size();) {
        GamesTally sum;
        const Count& first = g.counts[i];
        size_t j = i;
        for (; j < g.counts.size() && g.counts[j].key == first.key && g.counts[j].move == first.move; ++j) {
            const Count& c = g.counts[j];
            sum.white += c.result == 0;
            sum.draws += c.result == 1;
            sum.black += c.result == 2;
            ++sum.games;
            sum.ratingsum += c.ratingsum;
            sum.rated += c.rated;
            sum.year = std::max(sum.year, static_cast<uint64_t>(c.year));
        }
        t.put(countkey(first.key, first.move, batch), tallyvalue(sum));
        i = j;
    }
}

// P or Q rows; a game whose positions share the first four bytes of their
// keys has one row for them, with each of their plies.
void writeposts(std::vector<Post>& posts, char kind, Table& t) {
    std::sort(posts.begin(), posts.end());
    char key[POSTINGKEY], plies[POSTINGPLIES];
    for (size_t i = 0; i < posts.size();) {
        const Post& first = posts[i];
        int n = 0;
        for (; i < posts.size() && posts[i].high == first.high && posts[i].id == first.id; ++i)
            if (n < POSTINGPLIES) plies[n++] = static_cast<char>(posts[i].ply);
        t.put(rocksdb::Slice(key, postingkey(key, kind, first.high, first.id)), rocksdb::Slice(plies, static_cast<size_t>(n)));
    }
}

// The group's rows into table files, one a kind of row, made side by side;
// their names in `files` (a kind without rows makes none).
rocksdb::Status writegroup(Group& g, uint32_t batch, const std::string& counters, const std::string& filekey,
                           const std::string& fileval, const std::string& base, std::vector<std::string>& files) {
    Table t[GROUPFILES];
    for (int i = 0; i < GROUPFILES; ++i) t[i].path = base + "." + std::to_string(i) + ".sst.tmp";
    // The counters and the file's row in a file of their own: one that held
    // other rows too would span the keys of the games' rows (G lies between
    // C and F and the rest), and every game would be looked for in it.
    t[5].put("C", counters);
    t[5].put(filekey, fileval);
    t[0].level = GAMESLEVEL;
    t[0].block = GAMESBLOCK;
    t[0].dictionary = GAMESDICTIONARY;
    std::vector<std::future<void>> parts;
    parts.push_back(std::async(std::launch::async, [&] { writegames(g, t[0]); }));
    parts.push_back(std::async(std::launch::async, [&] { writehashes(g, t[1]); }));
    // Deep positions seen twice or more in the group are counted in its rows
    // and posted with the shallow ones, most recent first; the others are
    // posted alone, to be looked up in their games.
    std::sort(g.deep.begin(), g.deep.end(), [](const Deep& a, const Deep& b) { return a.key < b.key; });
    std::vector<Post> alone;
    alone.reserve(g.deep.size());
    for (size_t i = 0; i < g.deep.size();) {
        size_t j = i;
        while (j < g.deep.size() && g.deep[j].key == g.deep[i].key) ++j;
        for (size_t k = i; k < j; ++k) {
            const Deep& d = g.deep[k];
            if (j - i == 1) {
                alone.push_back(Post{d.key >> 32, d.id, d.ply});
                continue;
            }
            addcount(g.counts, d.key, d.move, d.result, d.year, static_cast<uint64_t>(d.ratingsum),
                     static_cast<uint32_t>(d.rated));
            g.counted.push_back(qpost(d.key, d.year, d.id, d.ply));
        }
        i = j;
    }
    std::vector<Deep>().swap(g.deep);  // its room, for the next group's
    parts.push_back(std::async(std::launch::async, [&] { writeposts(alone, 'P', t[3]); }));
    parts.push_back(std::async(std::launch::async, [&] { writeposts(g.counted, 'Q', t[4]); }));
    writecounts(g, batch, t[2]);
    for (std::future<void>& f : parts) f.get();
    rocksdb::Status st;
    for (Table& table : t) {
        const rocksdb::Status done = table.finish();
        if (st.ok() && !done.ok()) st = done;
        if (table.w) files.push_back(table.path);
    }
    return st;
}

// ---------------------------------------------------------------- the database

GamesCounters readcounters(rocksdb::DB* db) {
    GamesCounters c;
    std::string v;
    if (db->Get(rocksdb::ReadOptions(), "C", &v).ok() && !readcounters(v.data(), v.size(), c)) c = GamesCounters{};
    return c;
}

long long nowseconds() { return static_cast<long long>(today()) * 86400 + static_cast<long long>(timer()); }

// The folder at path as a database to write: an existing one is checked
// first, read-only, so a foreign or damaged one is refused untouched.
std::unique_ptr<rocksdb::DB> openforadd(const char* path, int& depth, std::string& error) {
    rocksdb::Options o = gamesoptions();
    rocksdb::DB* db = nullptr;
    o.create_if_missing = false;
    rocksdb::Status st = rocksdb::DB::OpenForReadOnly(o, path, &db);
    const bool fresh = !st.ok() && (st.IsPathNotFound() || st.IsNotFound() || st.IsInvalidArgument());
    if (st.ok()) {
        std::unique_ptr<rocksdb::DB> check(db);
        int had = 0;
        if (!gamesformat(check.get(), error, had)) return nullptr;
        st = check->VerifyChecksum();
        if (!st.ok()) {
            error = "damaged: " + st.ToString();
            return nullptr;
        }
        if (depth != 0 && depth != had) {
            error = "it indexes " + std::to_string(had) + " half-moves, not " + std::to_string(depth);
            return nullptr;
        }
        depth = had;
    } else if (!fresh) {
        error = storeproblem(st.ToString());
        return nullptr;
    }
    if (fresh) {
        // Only a folder that is not there becomes a database: anything else is someone else's.
        if (rocksdb::Env::Default()->FileExists(path).ok()) {
            error = "not a games database of this program";
            return nullptr;
        }
        if (depth == 0) depth = GAMESDEPTH;
    }
    rocksdb::Env* env = rocksdb::Env::Default();
    if (fresh) {
        // Made under another name and renamed once it holds its format row, so
        // that a kill while it is made leaves no half-made database behind.
        const std::string made = std::string(path) + ".new";
        rocksdb::DestroyDB(made, gamesoptions());
        o = gamesoptions();
        o.create_if_missing = true;
        st = rocksdb::DB::Open(o, made, &db);
        if (st.ok()) {
            rocksdb::WriteOptions w;
            w.sync = true;
            st = db->Put(w, "V", formatvalue(depth));
            delete db;
            db = nullptr;
        }
        if (st.ok()) st = env->RenameFile(made, path);
        if (!st.ok()) {
            delete db;
            rocksdb::DestroyDB(made, gamesoptions());
            error = storeproblem(st.ToString());
            return nullptr;
        }
    }
    o = gamesoptions();
    o.IncreaseParallelism(4);
    o.disable_auto_compactions = true;  // the add ingests whole groups and leaves them as they are
    o.level0_slowdown_writes_trigger = 1 << 20;
    o.level0_stop_writes_trigger = 1 << 20;
    st = rocksdb::DB::Open(o, path, &db);
    if (!st.ok()) {
        error = storeproblem(st.ToString());
        return nullptr;
    }
    std::unique_ptr<rocksdb::DB> out(db);
    return out;
}

// Tasks replaying batches on a few threads, handed back in order.
struct Pool {
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> work;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    explicit Pool(int n) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this] {
                for (;;) {
                    std::function<void()> job;
                    {
                        std::unique_lock<std::mutex> lock(m);
                        cv.wait(lock, [this] { return done || !work.empty(); });
                        if (work.empty()) return;
                        job = std::move(work.front());
                        work.pop_front();
                    }
                    job();
                }
            });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        for (std::thread& t : threads) t.join();
    }
    std::future<void> run(std::function<void()> job) {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(job));
        std::future<void> f = task->get_future();
        {
            std::lock_guard<std::mutex> lock(m);
            work.emplace_back([task] { (*task)(); });
        }
        cv.notify_one();
        return f;
    }
};

struct Adder {
    Adder(rocksdb::DB* d, GamesAdd& a, const std::string& n, const std::string& t) : db(d), add(a), name(n), tmp(t) {}
    rocksdb::DB* db;
    GamesAdd& add;
    std::string name, tmp;
    GamesCounters counters;
    GamesFile file;
    bool dbhadgames = false;
    // The hashes of the games added in this run: those of the groups written,
    // in order (eight bytes a game), and the group's own.
    std::vector<uint64_t> seen;
    std::unordered_set<uint64_t> recent;
    Group group;
    // What the group being filled, and the one being written, hold: counted
    // in the answer once their group is in the database.
    struct Counts {
        long added = 0, duplicates = 0;
        long skipped[static_cast<int>(GamesSkip::count)] = {};
    };
    Counts filling, inflight;

    bool known(uint64_t hash) {
        if (recent.count(hash) != 0 || std::binary_search(seen.begin(), seen.end(), hash)) return true;
        if (!dbhadgames) return false;
        std::string k = "H", v;
        putbe(k, hash, 8);
        return db->Get(rocksdb::ReadOptions(), k, &v).ok();
    }

    void take(Batch& b) {
        for (size_t i = 0; i < b.raw.size(); ++i) {
            const Played& p = b.played[i];
            if (p.skip) {
                ++filling.skipped[static_cast<int>(p.why)];
                ++file.skipped;
                continue;
            }
            if (known(p.hash)) {
                ++filling.duplicates;
                ++file.duplicates;
                continue;
            }
            recent.insert(p.hash);
            addgame(group, static_cast<uint32_t>(counters.next++), b.raw[i], p, GAMESSHALLOW);
            ++counters.games;
            ++file.games;
            ++filling.added;
        }
        file.bytes = b.end;
        if (!b.raw.empty()) {
            file.last = b.raw.back().start;
            file.lasthash = texthash(b.raw.back());
        }
    }

    // The group is written while the next is read; one at a time, so that
    // groups reach the database in the order of the file.
    std::future<std::string> writing;

    bool written() {
        if (!writing.valid()) return true;
        const std::string error = writing.get();
        if (!error.empty()) {
            add.error = storeproblem(error);
            return false;
        }
        add.added += inflight.added;
        add.duplicates += inflight.duplicates;
        for (int k = 0; k < static_cast<int>(GamesSkip::count); ++k) add.skipped[k] += inflight.skipped[k];
        inflight = Counts{};
        return true;
    }

    bool flush() {
        if (!written()) return false;
        file.when = nowseconds();
        const uint32_t batch = static_cast<uint32_t>(counters.batch++);  // stored as the next one
        const size_t was = seen.size();
        seen.insert(seen.end(), recent.begin(), recent.end());
        std::sort(seen.begin() + static_cast<long>(was), seen.end());
        std::inplace_merge(seen.begin(), seen.begin() + static_cast<long>(was), seen.end());
        recent.clear();
        inflight = filling;
        filling = Counts{};
        auto g = std::make_shared<Group>(std::move(group));
        // The next group takes about as much room: made once, not by doubling.
        group = Group{};
        group.games.reserve(g->games.size());
        group.hashes.reserve(g->hashes.size());
        group.counts.reserve(g->counts.size());
        group.deep.reserve(g->deep.size());
        group.counted.reserve(g->counted.size());
        writing = std::async(std::launch::async, [this, g, batch, counters = countersvalue(counters),
                                                  filekey = "F" + name, fileval = filevalue(file)]() mutable {
            std::vector<std::string> files;
            rocksdb::Status st = writegroup(*g, batch, counters, filekey, fileval, tmp, files);
            g.reset();
            if (st.ok()) {
                rocksdb::IngestExternalFileOptions io;
                io.move_files = true;
                st = db->IngestExternalFile(files, io);  // all of them, or none
            }
            for (const std::string& f : files) std::remove(f.c_str());
            return st.ok() ? std::string() : st.ToString();
        });
        return true;
    }
};

}  // namespace

// Whether the file of that name and size still holds, where the last add
// left it, the game it read last; the source stands at `f.bytes` after true,
// at its start after false.
bool samefile(const GamesFile& f, const PgnSource& source, GamesAdd& add) {
    if (f.last >= 0 && add.seek(f.last)) {
        Reader again(source);
        RawGame g;
        Token t;
        if (readgame(again, g, t) && f.last + g.end <= f.bytes && texthash(g) == f.lasthash && add.seek(f.bytes)) return true;
    }
    add.seek(0);
    return false;
}

const char* gamesskiptext(GamesSkip why) {
    switch (why) {
    case GamesSkip::variant: return "a variant other than standard chess";
    case GamesSkip::setup: return "a set-up position (FEN) that is not one";
    case GamesSkip::moves: return "a move that does not replay";
    case GamesSkip::text: return "text that is not PGN";
    default: return "";
    }
}

bool gamesadd(const char* path, const char* name, const PgnSource& source, GamesAdd& add) {
    int depth = add.depth;
    std::unique_ptr<rocksdb::DB> db = openforadd(path, depth, add.error);
    if (!db) return false;
    add.opened = true;
    Adder a(db.get(), add, name, std::string(path) + "/add");
    for (int i = 0; i < GROUPFILES; ++i) std::remove((a.tmp + "." + std::to_string(i) + ".sst.tmp").c_str());  // left by an add that was killed
    a.counters = readcounters(db.get());
    a.dbhadgames = a.counters.games > 0;
    std::string v;
    const bool listed = db->Get(rocksdb::ReadOptions(), "F" + a.name, &v).ok() && readfilevalue(v.data(), v.size(), a.file);
    if (listed && a.file.size == add.size && a.file.bytes > 0 && a.file.bytes <= add.size && add.seek && samefile(a.file, source, add)) {
        add.resumed = a.file.bytes;
    } else {
        // Read again from its start (it changed, or cannot be sought in): the
        // games added from it before are still in, and still counted.
        const long had = listed ? a.file.games : 0;
        a.file = GamesFile{};
        a.file.games = had;
    }
    a.file.size = add.size;
    const long base = add.resumed;
    Reader reader(source);
    positionkey(Chess{});  // its tables made before the threads share them
    Pool pool(std::max(1, add.threads));
    std::deque<std::pair<std::unique_ptr<Batch>, std::future<void>>> pending;
    Token t;
    bool more = true, ok = true;
    long read = 0;
    auto finishone = [&] {
        auto& [batch, done] = pending.front();
        done.get();
        a.take(*batch);
        pending.pop_front();
        const size_t group = add.group > 0 ? static_cast<size_t>(add.group) : WRITEGROUP;
        if (ok && (a.group.games.size() >= group || (pending.empty() && !more))) ok = a.flush();
        if (add.progress) add.progress(read, base + reader.offset());
    };
    while (more && ok) {
        auto batch = std::make_unique<Batch>();
        batch->raw.resize(READBATCH);
        int n = 0;
        while (n < READBATCH) {
            if (!readgame(reader, batch->raw[n], t)) {
                more = false;
                break;
            }
            batch->raw[n].start += base;
            batch->raw[n].end += base;
            ++n;
        }
        if (reader.lex.readfailed) {
            add.error = "the file cannot be read on";
            ok = false;
        }
        batch->raw.resize(static_cast<size_t>(n));
        batch->end = n > 0 ? batch->raw.back().end : base + reader.offset();
        read += n;
        Batch* b = batch.get();
        std::future<void> f = pool.run([b, depth] {
            b->played.resize(b->raw.size());
            for (size_t i = 0; i < b->raw.size(); ++i) replay(b->raw[i], depth, b->played[i]);
        });
        pending.emplace_back(std::move(batch), std::move(f));
        while (!pending.empty() && (static_cast<int>(pending.size()) > add.threads + 1 || !more)) finishone();
    }
    while (!pending.empty()) finishone();
    return a.written() && ok;
}

}  // namespace lw
