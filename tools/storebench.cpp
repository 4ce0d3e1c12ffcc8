// Measures embedded stores on the games database's workload: the rows an
// index of generated games needs (per-move counts of the shallow positions,
// postings of every position reached, the games themselves), written batch
// by batch as an index is built, then looked up as the Games page does.
//
//   storebench SANFILE FOLDER [GAMES]
//
// SANFILE holds one game a line, its moves in SAN (pgn-extract --notags
// --nomovenumbers -C -N -V -w 100000 of a file scripts/mkgames wrote). Each
// store is built in FOLDER/NAME; the figures go to standard output.
#include <fcntl.h>
#include <lmdb.h>
#include <rocksdb/db.h>
#include <rocksdb/options.h>
#include <rocksdb/sst_file_writer.h>
#include <rocksdb/table.h>
#include <rocksdb/filter_policy.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"

using namespace lw;

namespace {

// Bounds the work that readgames, batchrows and measure pass along. Of each game the positions
// before the first DEPTH moves are kept; plies 0 to 15 become move counts and listing rows, plies
// 16 to 49 only postings. Each run of BATCH games becomes one sorted set of rows and one write to
// the store, after which lookup reads the same key layouts back. Changing a layout in batchrows
// therefore means changing lookup as well.
constexpr int DEPTH = 50, SHALLOW = 16, BATCH = 100000;

using Row = std::pair<std::string, std::string>;

// keys and moves run in parallel: moves[i] is the move played from the position keys[i]. result is
// 0, 1 or 2 because batchrows uses it as an index into its counters.
struct Game {
    std::string text;  // tags and moves as stored
    std::vector<uint64_t> keys;  // positions before each move, up to DEPTH
    std::vector<uint16_t> moves;
    int year = 0, rating = 0, result = 0;
};

// Appends the low bytes of v, highest first, so that comparing keys byte by byte gives numeric
// order. be(s, 0x1234, 2) appends 0x12, 0x34; anything above the given width is dropped.
void be(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Seven bits a byte, lowest group first, with the top bit set on every byte but the last. 300
// becomes 0xAC 0x02; zero still takes one byte.
void varint(std::string& s, uint64_t v) {
    while (v >= 0x80) {
        s += static_cast<char>(v | 0x80);
        v >>= 7;
    }
    s += static_cast<char>(v);
}
// Packs a move into decimal fields: promotion, from, to. From 52 to 60 with promo 'Q' gives 1 *
// 10000 + 5200 + 60 = 15260. promo must be 0 or a character of promos, since the strchr result is
// used unchecked, and squares must stay below 100 to keep the fields apart.
uint16_t movecode(Move m) {
    const char* promos = " QRBN";
    const int p = m.promo == 0 ? 0 : static_cast<int>(std::strchr(promos, m.promo) - promos);
    return static_cast<uint16_t>(p * 10000 + m.from * 100 + m.to);
}

// Seconds on a clock that never steps back; only the difference of two calls means anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Replays each line from the starting position to collect its keys and moves, then makes up the
// tags. Empty lines don't count towards limit.
std::vector<Game> readgames(const char* path, long limit) {
    std::vector<Game> games;
    std::ifstream in(path);
    std::string line;
    // A fixed seed gives the same years, ratings and results on every run, so separate runs build
    // the same rows.
    std::mt19937 rng(7);
    while (static_cast<long>(games.size()) < limit && std::getline(in, line)) {
        if (line.empty()) continue;
        Game g;
        Chess c;
        chessstart(c);
        std::string moves;
        size_t at = 0;
        int ply = 0;
        while (at < line.size()) {
            size_t e = line.find(' ', at);
            if (e == std::string::npos) e = line.size();
            const std::string w = line.substr(at, e - at);
            at = e + 1;
            Move m;
            // The first word that can't be read as a move ends the replay; the moves before it
            // stay indexed, and the stored text keeps the whole line.
            if (w.empty() || readsan(c, w.c_str(), m) != SanRead::ok) break;
            // Moves past DEPTH are still played and checked but leave nothing in the index.
            if (ply < DEPTH) {
                // The key is taken before playmove, so it names the position the move was chosen
                // in.
                g.keys.push_back(positionkey(c));
                g.moves.push_back(movecode(m));
            }
            playmove(c, m);
            ++ply;
        }
        g.year = 1975 + static_cast<int>(rng() % 50);
        g.rating = 1500 + static_cast<int>(rng() % 1200);
        g.result = static_cast<int>(rng() % 3);
        // Tags of the size the generated games have.
        g.text = "Aldhurst Open " + std::to_string(g.year) + "\tAldhurst\t" + std::to_string(g.year) +
                 ".05.17\t3\tFischbach317, S.\tWeller13, B.\t1-0\t" + std::to_string(g.rating) + "\t" +
                 std::to_string(g.rating + 40) + "\n" + line;
        games.push_back(std::move(g));
    }
    return games;
}

// The rows of one batch of games, sorted.
std::vector<Row> batchrows(const std::vector<Game>& games, size_t from, size_t to, uint32_t batch) {
    // Counters for a position, move and batch: games by result in 0 to 2, the sum of ratings in 3,
    // the number of occurrences in 4 and the latest year in 5.
    std::map<std::string, std::array<uint64_t, 6>> counts;
    std::vector<Row> rows;
    for (size_t gi = from; gi < to; ++gi) {
        const Game& g = games[gi];
        // Ids count from 1 over all games, not per batch, so rows of different batches never share
        // a game key.
        const uint32_t id = static_cast<uint32_t>(gi + 1);
        std::string key = "G";
        be(key, id, 4);
        rows.emplace_back(key, g.text);
        for (size_t ply = 0; ply < g.keys.size(); ++ply) {
            if (ply < SHALLOW) {
                std::string k = "M";
                be(k, g.keys[ply], 8);
                be(k, g.moves[ply], 2);
                // The batch number in the key lets a later batch add its own counts without
                // reading or overwriting earlier ones. A reader has to add up the rows of all
                // batches for a move.
                be(k, batch, 4);
                auto& c = counts[k];
                c[g.result] += 1;
                c[3] += static_cast<uint64_t>(g.rating);
                c[4] += 1;
                c[5] = std::max<uint64_t>(c[5], static_cast<uint64_t>(g.year));
                std::string q = "Q";
                be(q, g.keys[ply], 8);
                // The year is stored inverted so that an ascending scan meets the newest games
                // first: 2024 becomes 63511 and sorts before 1975, which becomes 63560.
                be(q, 0xFFFF - static_cast<uint64_t>(g.year), 2);
                be(q, id, 4);
                rows.emplace_back(q, std::string());
            } else {
                std::string p = "P";
                // Only the top 40 bits of the key are kept to shorten the posting, so different
                // positions can share a prefix.
                be(p, g.keys[ply] >> 24, 5);
                be(p, id, 4);
                rows.emplace_back(p, std::string(1, static_cast<char>(ply)));
            }
        }
    }
    for (auto& [k, c] : counts) {
        std::string v;
        for (uint64_t x : c) varint(v, x);
        rows.emplace_back(k, v);
    }
    // Sorting must follow the filling of rows from counts. The pairs compare by key, then value,
    // and the RocksDB writer accepts keys only in strictly ascending order.
    std::sort(rows.begin(), rows.end());
    // A position repeated within one game yields the same key twice. unique keeps the first, which
    // after the sort is the posting with the lowest ply.
    rows.erase(std::unique(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.first == b.first; }),
               rows.end());
    return rows;
}

// du -sb gives the apparent size in bytes, summed over a folder or taken from a single file. A
// failed command or unreadable output counts as 0.
uint64_t foldersize(const std::string& path) {
    std::string cmd = "du -sb '" + path + "' | cut -f1";
    FILE* p = popen(cmd.c_str(), "r");
    unsigned long long n = 0;
    if (p != nullptr && std::fscanf(p, "%llu", &n) != 1) n = 0;
    if (p != nullptr) pclose(p);
    return n;
}

// What a store must do: write a batch atomically, and scan a key prefix.
struct Store {
    // Also the file or folder name that measure builds under, besides the label in the table.
    const char* name;
    // The order of calls is create, write for each batch, finish, close, then open, scan and get,
    // and close again. The connection lives in a global for each kind of store, so only one of a
    // kind can be open at a time.
    std::function<void(const std::string&)> create;
    std::function<void(const std::vector<Row>&)> write;
    std::function<void()> finish;
    std::function<void()> close;
    std::function<void(const std::string&, bool)> open;  // read-only when true
    // Calls back for each row whose key starts with the prefix, in key order, and returns how many
    // there were.
    std::function<int(const std::string&, const std::function<void(const std::string&, const std::string&)>&)> scan;
    std::function<bool(const std::string&, std::string&)> get;
};

// ---------------------------------------------------------------- RocksDB
rocksdb::DB* rdb = nullptr;
std::string rpath;
// Never reset, so each batch gets a file name of its own.
int rfile = 0;
rocksdb::Options roptions() {
    rocksdb::Options o;
    o.create_if_missing = true;
    o.compression = rocksdb::kLZ4Compression;
    o.bottommost_compression = rocksdb::kZSTD;
    o.IncreaseParallelism(6);
    o.max_subcompactions = 6;
    rocksdb::BlockBasedTableOptions t;
    // About ten filter bits a key let get skip tables that can't hold the key; the filter covers
    // whole keys and so does not help a prefix scan.
    t.filter_policy.reset(rocksdb::NewBloomFilterPolicy(10));
    t.block_size = 16 * 1024;
    o.table_factory.reset(rocksdb::NewBlockBasedTableFactory(t));
    return o;
}
Store rocks() {
    Store s;
    s.name = "RocksDB";
    s.create = [](const std::string& p) {
        rpath = p;
        rocksdb::DB::Open(roptions(), p, &rdb);
    };
    // Writes the batch as a finished table file and hands it to the database, bypassing the
    // memtable and the log. This relies on batchrows having sorted the rows and removed duplicate
    // keys.
    s.write = [](const std::vector<Row>& rows) {
        rocksdb::SstFileWriter w(rocksdb::EnvOptions(), roptions());
        const std::string f = rpath + ".sst" + std::to_string(rfile++);
        w.Open(f);
        for (const Row& r : rows) w.Put(r.first, r.second);
        w.Finish();
        rocksdb::IngestExternalFileOptions io;
        // Links the file into the database instead of copying it, which works because it lies
        // beside the database folder on the same file system.
        io.move_files = true;
        rocksdb::Status st = rdb->IngestExternalFile({f}, io);
        if (!st.ok()) std::fprintf(stderr, "ingest: %s\n", st.ToString().c_str());
    };
    // Null bounds mean the whole key range. The ingested files overlap in keys, and merging them
    // here counts as build time and spares lookups from searching each one.
    s.finish = [] { rdb->CompactRange(rocksdb::CompactRangeOptions(), nullptr, nullptr); };
    s.close = [] {
        delete rdb;
        rdb = nullptr;
    };
    s.open = [](const std::string& p, bool ro) {
        rocksdb::Options o = roptions();
        // A missing store must show up as an error rather than be opened as a new, empty one.
        o.create_if_missing = false;
        rocksdb::Status st = ro ? rocksdb::DB::OpenForReadOnly(o, p, &rdb) : rocksdb::DB::Open(o, p, &rdb);
        if (!st.ok()) std::fprintf(stderr, "open: %s\n", st.ToString().c_str());
    };
    s.scan = [](const std::string& prefix, const std::function<void(const std::string&, const std::string&)>& f) {
        // The iterator has to be gone before close deletes the database; here it ends with the
        // scan.
        std::unique_ptr<rocksdb::Iterator> it(rdb->NewIterator(rocksdb::ReadOptions()));
        int n = 0;
        for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next(), ++n)
            f(it->key().ToString(), it->value().ToString());
        return n;
    };
    s.get = [](const std::string& k, std::string& v) { return rdb->Get(rocksdb::ReadOptions(), k, &v).ok(); };
    return s;
}

// ---------------------------------------------------------------- SQLite
sqlite3* sdb = nullptr;
void sexec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(sdb, sql, nullptr, nullptr, &err) != SQLITE_OK) std::fprintf(stderr, "sqlite: %s\n", err);
    sqlite3_free(err);
}
Store sqlite() {
    Store s;
    s.name = "SQLite";
    s.create = [](const std::string& p) {
        sqlite3_open(p.c_str(), &sdb);
        // WITHOUT ROWID keeps the values in the primary key's own tree, so a range scan needs no
        // second lookup. WAL mode stays with the file, but the cache size and the synchronous
        // setting last only for this connection, so lookups after open run with the defaults.
        sexec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-200000;"
              "CREATE TABLE kv(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID;");
    };
    s.write = [](const std::vector<Row>& rows) {
        // One transaction around the batch makes it atomic and avoids a commit for each row.
        sexec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(sdb, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &st, nullptr);
        for (const Row& r : rows) {
            // SQLITE_STATIC makes SQLite use the bytes in place, so rows must outlive the step.
            sqlite3_bind_blob(st, 1, r.first.data(), static_cast<int>(r.first.size()), SQLITE_STATIC);
            sqlite3_bind_blob(st, 2, r.second.data(), static_cast<int>(r.second.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sexec("COMMIT");
    };
    // Moves the log's contents into the main file and empties the log, so the size taken from that
    // one path covers the data.
    s.finish = [] { sexec("PRAGMA wal_checkpoint(TRUNCATE)"); };
    s.close = [] {
        sqlite3_close(sdb);
        sdb = nullptr;
    };
    s.open = [](const std::string& p, bool ro) {
        sqlite3_open_v2(p.c_str(), &sdb, ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    };
    s.scan = [](const std::string& prefix, const std::function<void(const std::string&, const std::string&)>& f) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(sdb, "SELECT k, v FROM kv WHERE k >= ? AND k < ? ORDER BY k", -1, &st, nullptr);
        std::string end = prefix;
        end.back() = static_cast<char>(end.back() + 1);  // the bench's prefixes never end in 0xFF
        sqlite3_bind_blob(st, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_STATIC);
        sqlite3_bind_blob(st, 2, end.data(), static_cast<int>(end.size()), SQLITE_STATIC);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            f(std::string(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0)),
              std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)));
            ++n;
        }
        sqlite3_finalize(st);
        return n;
    };
    s.get = [](const std::string& k, std::string& v) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(sdb, "SELECT v FROM kv WHERE k = ?", -1, &st, nullptr);
        sqlite3_bind_blob(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        // The blob belongs to the statement, so it is copied before finalize.
        if (found) v.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        return found;
    };
    return s;
}

// ---------------------------------------------------------------- LMDB
MDB_env* lenv = nullptr;
MDB_dbi ldbi;
Store lmdb() {
    Store s;
    s.name = "LMDB";
    // Must be assigned before create, whose lambda captures a copy of s as it stands at that
    // point.
    s.open = [](const std::string& p, bool ro) {
        mdb_env_create(&lenv);
        // The map size is the upper limit of the database, 16 GiB, and not space taken at once;
        // writes beyond it fail.
        mdb_env_set_mapsize(lenv, 16ULL << 30);
        // With MDB_NOSUBDIR the path names the data file itself. Read-ahead is turned off because
        // lookups jump about the file.
        mdb_env_open(lenv, p.c_str(), MDB_NOSUBDIR | (ro ? MDB_RDONLY : 0) | MDB_NORDAHEAD, 0644);
        MDB_txn* t;
        mdb_txn_begin(lenv, nullptr, MDB_RDONLY, &t);
        mdb_dbi_open(t, nullptr, 0, &ldbi);
        // Committing, even for a read-only transaction, keeps the handle valid for later ones; an
        // abort would close it.
        mdb_txn_commit(t);
    };
    s.create = [s](const std::string& p) { s.open(p, false); };
    s.write = [](const std::vector<Row>& rows) {
        MDB_txn* t;
        mdb_txn_begin(lenv, nullptr, 0, &t);
        for (const Row& r : rows) {
            // MDB_val takes a non-const pointer, hence the casts; mdb_put copies the bytes and
            // leaves the strings alone.
            MDB_val k{r.first.size(), const_cast<char*>(r.first.data())}, v{r.second.size(), const_cast<char*>(r.second.data())};
            mdb_put(t, ldbi, &k, &v, 0);
        }
        mdb_txn_commit(t);
    };
    s.finish = [] {};
    s.close = [] {
        mdb_env_close(lenv);
        lenv = nullptr;
    };
    s.scan = [](const std::string& prefix, const std::function<void(const std::string&, const std::string&)>& f) {
        MDB_txn* t;
        mdb_txn_begin(lenv, nullptr, MDB_RDONLY, &t);
        MDB_cursor* c;
        mdb_cursor_open(t, ldbi, &c);
        MDB_val k{prefix.size(), const_cast<char*>(prefix.data())}, v;
        int n = 0;
        // MDB_SET_RANGE lands on the first key not below the prefix, which may lie outside it, so
        // the first hit is tested like the others. k and v then point into the map and hold only
        // until the transaction ends.
        for (int rc = mdb_cursor_get(c, &k, &v, MDB_SET_RANGE); rc == 0; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
            const std::string key(static_cast<char*>(k.mv_data), k.mv_size);
            if (key.compare(0, prefix.size(), prefix) != 0) break;
            f(key, std::string(static_cast<char*>(v.mv_data), v.mv_size));
            ++n;
        }
        mdb_cursor_close(c);
        mdb_txn_abort(t);
        return n;
    };
    s.get = [](const std::string& key, std::string& value) {
        MDB_txn* t;
        mdb_txn_begin(lenv, nullptr, MDB_RDONLY, &t);
        MDB_val k{key.size(), const_cast<char*>(key.data())}, v;
        const bool found = mdb_get(t, ldbi, &k, &v) == 0;
        if (found) value.assign(static_cast<char*>(v.mv_data), v.mv_size);
        mdb_txn_abort(t);
        return found;
    };
    return s;
}

// One lookup as the Games page makes it: the shallow counts, or the
// postings of a deep position with their games replayed to the move played.
int lookup(Store& s, uint64_t key) {
    // Nothing here says at which ply the position was reached, and it may be shallow in one game
    // and deep in another, so both kinds of rows are scanned.
    std::string m = "M";
    be(m, key, 8);
    int rows = s.scan(m, [](const std::string&, const std::string&) {});
    std::string p = "P";
    be(p, key >> 24, 5);
    std::vector<std::string> ids;
    // The id follows the 'P' and the five key bytes, at offset 6, in the same byte form that the
    // "G" keys use.
    rows += s.scan(p, [&](const std::string& k, const std::string&) { ids.push_back(k.substr(6, 4)); });
    for (const std::string& id : ids) {
        std::string text;
        if (!s.get("G" + id, text)) continue;
        Chess c;
        chessstart(c);
        // The moves begin after the newline that ends the tags.
        size_t at = text.find('\n') + 1;
        for (int n = 0; n < DEPTH && at < text.size(); ++n) {  // replayed to where the key is found
            size_t e = text.find(' ', at);
            if (e == std::string::npos) e = text.size();
            Move mv;
            if (positionkey(c) == key) break;
            if (readsan(c, text.substr(at, e - at).c_str(), mv) != SanRead::ok) break;
            playmove(c, mv);
            at = e + 1;
        }
    }
    // The first games in the listing order.
    std::string q = "Q";
    be(q, key, 8);
    int listed = 0;
    s.scan(q, [&](const std::string&, const std::string&) { ++listed; });
    return rows + listed;
}

// sync comes first because the kernel drops only clean pages. Writing 3 clears the page cache as
// well as cached directory entries and inodes. Without the rights it merely warns, and the figure
// for the first lookup then comes from a warm cache.
void dropcaches() {
    sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0 || ::write(fd, "3\n", 2) != 2) std::fprintf(stderr, "storebench: cannot drop the page cache (not root?)\n");
    if (fd >= 0) ::close(fd);
}

// Builds the store batch by batch, reopens it read-only, times 3000 lookups and prints one table
// row.
void measure(Store s, const std::vector<Game>& games, const std::string& folder) {
    const std::string path = folder + "/" + s.name;
    // The star stands outside the quotes so that the shell expands it, which also removes
    // leftovers named after the store, such as .sst, -wal or -lock files.
    std::system(("rm -rf '" + path + "'*").c_str());
    double rowstime = 0, t0 = now();
    s.create(path);
    // 250000 games make three batches, the last from 200000 to 250000.
    for (size_t from = 0, b = 0; from < games.size(); from += BATCH, ++b) {
        const double r0 = now();
        std::vector<Row> rows = batchrows(games, from, std::min(games.size(), from + BATCH), static_cast<uint32_t>(b));
        // The time spent making rows is the same work for every store, so it is taken out of the
        // build time.
        rowstime += now() - r0;
        s.write(rows);
    }
    s.finish();
    s.close();
    const double build = now() - t0 - rowstime;
    const uint64_t size = foldersize(path) + (std::string(s.name) == "LMDB" ? 0 : 0);
    // Positions as the page meets them: a game's position at a ply from 0 to 40.
    std::mt19937 rng(11);
    // The fixed seed gives each store the same probes. The ply drawn is 0 to 39 and is cut to the
    // game's last key: with 10 keys, a draw of 25 takes index 9.
    std::vector<uint64_t> probes;
    for (int i = 0; i < 3000; ++i) {
        const Game& g = games[rng() % games.size()];
        probes.push_back(g.keys[std::min<size_t>(g.keys.size() - 1, rng() % 40)]);
    }
    dropcaches();
    s.open(path, true);
    double c0 = now();
    // Timed after open, so whatever open itself reads is already cached. The loop below looks the
    // same key up again, by then warm.
    lookup(s, probes[0]);
    const double cold = now() - c0;
    std::vector<double> t;
    for (uint64_t k : probes) {
        const double a = now();
        lookup(s, k);
        t.push_back(now() - a);
    }
    s.close();
    std::sort(t.begin(), t.end());
    // With 3000 sorted times the median is t[1500] and the 99th percentile t[2970]. Times turn
    // from seconds into milliseconds, and the size into megabytes of a million bytes.
    std::printf("| %s | %zu | %.1f s | %.0f MB | %.2f ms | %.2f ms | %.1f ms |\n", s.name, games.size(), build,
                static_cast<double>(size) / 1e6, t[t.size() / 2] * 1e3, t[t.size() * 99 / 100] * 1e3, cold * 1e3);
    // Shows each finished row at once, even when the output goes to a file, as the next store may
    // take long.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: storebench SANFILE FOLDER [GAMES] [STORE...]\n");
        return 2;
    }
    // The count has to be given before stores can be named, since names are read from the fourth
    // argument on.
    const long limit = argc > 3 ? std::atol(argv[3]) : 1000000;
    const double r0 = now();
    const std::vector<Game> games = readgames(argv[1], limit);
    // Goes to standard error so that standard output holds nothing but the table.
    std::fprintf(stderr, "read %zu games in %.1f s\n", games.size(), now() - r0);
    std::printf("| store | games | build | size | lookup median | p99 | first after a dropped cache |\n|---|--:|--:|--:|--:|--:|--:|\n");
    // Stores run in the order named, all on the same games. An unknown name is passed over
    // silently, and with no names only the table's heading is printed.
    for (int i = 4; i < argc; ++i) {
        const std::string n = argv[i];
        if (n == "rocksdb") measure(rocks(), games, argv[2]);
        if (n == "sqlite") measure(sqlite(), games, argv[2]);
        if (n == "lmdb") measure(lmdb(), games, argv[2]);
    }
}
