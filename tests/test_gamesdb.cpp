// The games database as a user builds and asks it: linewise-pgn games add,
// list, stats and moves on small files whose counts are worked out by hand,
// a kill in the middle of an add, and databases that are not ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rocksdb/db.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "files/book.h"
#include "files/gamesdb.h"
#include "pgnsupport.h"
#include "platform/hostsettings.h"
#include "rules/fen.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "support.h"

using namespace lw;
using namespace lw::test;

namespace {

std::string game(const std::string& tags, const std::string& moves) { return tags + "\n" + moves + "\n\n"; }

std::string tags(const char* white, const char* black, const char* result, const char* date,
                 const char* welo = nullptr, const char* belo = nullptr, const std::string& more = "") {
    std::string t = std::string("[Event \"Test\"]\n[Site \"Here\"]\n[Date \"") + date + "\"]\n[Round \"1\"]\n[White \"" +
                    white + "\"]\n[Black \"" + black + "\"]\n[Result \"" + result + "\"]\n";
    if (welo != nullptr) t += std::string("[WhiteElo \"") + welo + "\"]\n[BlackElo \"" + belo + "\"]\n";
    return t + more;
}

const char* const RUY = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8";

// A dozen games: transpositions (1.e4 e5 2.Nf3 Nc6 and 1.Nf3 Nc6 2.e4 e5;
// 1.d4 Nf6 2.c4 e6 and 1.c4 e6 2.d4 Nf6), a duplicate, a variant, a set-up
// position, an illegal move, text that is not PGN, a game without a result
// and one of more plies than the shallow positions.
std::string fixture() {
    std::string f;
    f += game(tags("A", "B", "1-0", "2001.01.01", "2000", "1800"), "1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0");
    f += game(tags("C", "D", "0-1", "2005.01.01", "2100", "1900"), "1. Nf3 Nc6 2. e4 e5 3. Bc4 {a comment} 0-1");
    f += game(tags("E", "F", "1/2-1/2", "1999.??.??"), "1. e4 e5 2. Nf3 Nf6 $1 1/2-1/2");
    f += game(tags("G", "H", "1/2-1/2", "2010.05.05", "2200", "2200"), "1. d4 d5 (1... Nf6 2. c4) 1/2-1/2");
    f += game(tags("A", "B", "1-0", "2001.01.01", "2000", "1800"), "1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0");  // again
    f += game(tags("I", "J", "1-0", "2002.01.01", nullptr, nullptr, "[Variant \"Chess960\"]\n"), "1. e4 e5 1-0");
    f += game(tags("K", "L", "1-0", "2003.01.01", nullptr, nullptr,
                   "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n"),
              "1. e4 Kd7 2. Kd2 1-0");
    f += game(tags("M", "N", "0-1", "2004.01.01"), "1. e4 e5 2. Nf3 Nf3 0-1");  // an illegal move
    f += game(tags("O", "P", "*", "2006.01.01"), "1. e4 c5 *");
    f += game(tags("Q", "R", "1-0", "2007.01.01", "2400", "2300"), "1. d4 Nf6 2. c4 e6 3. Nc3 1-0");
    f += game(tags("S", "T", "0-1", "2008.01.01"), "1. c4 e6 2. d4 Nf6 3. Nc3 0-1");
    f += game(tags("U", "V", "1-0", "2009.01.01", "2500", "2500"), std::string(RUY) + " 10. d4 1-0");
    f += "[Event \"Broken\"]\n\n1. e4 ^ e5 *\n\n";  // not PGN: skipped, and the file read on
    f += game(tags("W", "X", "0-1", "2011.01.01", "1500", "1500"), std::string(RUY) + " 10. d3 0-1");
    return f;
}

std::string moves(const std::string& db, const std::string& line = "") {
    const Ran r = run(pgntool() + " games moves " + db + " " + line);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

}  // namespace

class Games : public ::testing::Test {
protected:
    Session session{false};
};

TEST_F(Games, CountsByHandWithTranspositionsDuplicatesAndSkippedGames) {
    spill("a.pgn", fixture());
    Ran r = run(pgntool() + " games add db a.pgn");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("a.pgn: 10 games added, 1 already in, 3 skipped (1 a variant other than standard chess, "
                         "1 a move that does not replay, 1 text that is not PGN)"),
              std::string::npos)
        << r.err;
    // move, games, White wins, draws, Black wins, average rating
    EXPECT_EQ(moves("db"), "e4\t5\t2\t1\t1\t1967\n"
                           "d4\t2\t1\t1\t0\t2275\n"
                           "Nf3\t1\t0\t0\t1\t2000\n"
                           "c4\t1\t0\t0\t1\t\n");
    EXPECT_EQ(moves("db", "e4 e5 Nf3 Nc6"), "Bb5\t3\t2\t0\t1\t1967\nBc4\t1\t0\t0\t1\t2000\n");
    EXPECT_EQ(moves("db", "Nf3 Nc6 e4 e5"), moves("db", "e4 e5 Nf3 Nc6"));
    EXPECT_EQ(moves("db", "d4 Nf6 c4 e6"), "Nc3\t2\t1\t0\t1\t2350\n");
    EXPECT_EQ(moves("db", "e4"), "e5\t4\t2\t1\t1\t1967\nc5\t1\t0\t0\t0\t\n");
    // Past the shallow plies, in one file: 18 half-moves of the same line.
    EXPECT_EQ(moves("db", "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8"),
              "d3\t1\t0\t0\t1\t1500\nd4\t1\t1\t0\t0\t2500\n");
    r = run(pgntool() + " games stats db");
    EXPECT_EQ(r.out, "games\t10\nfiles\t1\ndepth\t50\n");
}

TEST_F(Games, AFileAddedAgainOrOverlappingChangesNothingAndDeepPositionsAddUp) {
    spill("a.pgn", fixture());
    ASSERT_EQ(run(pgntool() + " games add db a.pgn").status, 0);
    Ran r = run(pgntool() + " games add db a.pgn");
    EXPECT_NE(r.err.find("0 games added"), std::string::npos) << r.err;
    // Another file: two games of the first again, and one more down the long line.
    spill("b.pgn", game(tags("C", "D", "0-1", "2005.01.01", "2100", "1900"), "1. Nf3 Nc6 2. e4 e5 3. Bc4 {a comment} 0-1") +
                       game(tags("Y", "Z", "1/2-1/2", "2012.01.01", "1700", "1900"), std::string(RUY) + " 10. d4 1/2-1/2"));
    r = run(pgntool() + " games add db b.pgn");
    EXPECT_NE(r.err.find("b.pgn: 1 games added, 1 already in, 0 skipped"), std::string::npos) << r.err;
    EXPECT_EQ(moves("db"), "e4\t6\t2\t2\t1\t1925\nd4\t2\t1\t1\t0\t2275\nNf3\t1\t0\t0\t1\t2000\nc4\t1\t0\t0\t1\t\n");
    EXPECT_EQ(moves("db", "e4 e5 Nf3 Nc6"), "Bb5\t4\t2\t1\t1\t1925\nBc4\t1\t0\t0\t1\t2000\n");
    // The long line's position, now counted from two files' groups.
    EXPECT_EQ(moves("db", "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8"),
              "d4\t2\t1\t1\t0\t2150\nd3\t1\t0\t0\t1\t1500\n");
    r = run(pgntool() + " games list db");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("a.pgn\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nb.pgn\t" + std::to_string(slurp("b.pgn").size()) + "\t1\t"), std::string::npos) << r.out;
    // A file of the same name and size whose last game is another: read
    // again from its start, not gone on with from where the last add ended.
    std::string other = fixture();
    other.replace(other.rfind("[White \"W\"]"), 11, "[White \"Q\"]");
    spill("a.pgn", other);
    r = run(pgntool() + " games add db a.pgn");
    EXPECT_NE(r.err.find("a.pgn: 1 games added, 10 already in, 3 skipped"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("went on"), std::string::npos) << r.err;
    // The first file with a game more, and read from a pipe: read again from
    // its start, and listed with all the games it gave.
    spill("a.pgn", fixture() + game(tags("Y", "Z", "1-0", "2013.01.01"), "1. b3 e5 1-0"));
    r = run(pgntool() + " games add db a.pgn");
    EXPECT_NE(r.err.find("a.pgn: 1 games added, 11 already in, 3 skipped"), std::string::npos) << r.err;
    // The first game again as another program writes it: its tags in another
    // order, a move with more of its square than it needs, a check mark
    // where there is no check, a comment and a variation.
    spill("again.pgn", "[Result \"1-0\"]\n[Black \"B\"]\n[White \"A\"]\n[Event \"Test\"]\n[Site \"Here\"]\n"
                       "[Date \"2001.01.01\"]\n[Round \"1\"]\n[BlackElo \"1800\"]\n[WhiteElo \"2000\"]\n\n"
                       "1. e4 {first} e5 2. Ngf3 (2. Bc4) Nc6 3. Bb5+ 1-0\n");
    r = run(pgntool() + " games add db again.pgn");
    EXPECT_NE(r.err.find("again.pgn: 0 games added, 1 already in, 0 skipped"), std::string::npos) << r.err;
    spill("c.pgn", game(tags("Y", "Z", "0-1", "2014.01.01"), "1. b3 d5 0-1"));
    ASSERT_EQ(run("cat c.pgn | " + pgntool() + " games add db -").status, 0);
    ASSERT_EQ(run("cat c.pgn | " + pgntool() + " games add db -").status, 0);
    r = run(pgntool() + " games list db");
    EXPECT_EQ(r.out.rfind("-\t0\t1\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\na.pgn\t" + std::to_string(slurp("a.pgn").size()) + "\t12\t"), std::string::npos) << r.out;
}

TEST_F(Games, TheDepthLimitAndASetUpGame) {
    spill("a.pgn", fixture());
    ASSERT_EQ(run(pgntool() + " games add db a.pgn --depth 2").status, 0);
    EXPECT_EQ(moves("db", "e4"), "e5\t4\t2\t1\t1\t1967\nc5\t1\t0\t0\t0\t\n");
    EXPECT_EQ(moves("db", "e4 e5"), "");  // beyond two half-moves
    const Ran beyond = run(pgntool() + " games moves db e4 e5");
    EXPECT_EQ(beyond.status, 0);
    EXPECT_EQ(beyond.err, "linewise-pgn: no moves: the database indexes the first 2 half-moves of each game, and "
                          "this position is 2 half-moves in\n");
    EXPECT_EQ(run(pgntool() + " games moves db a4").err, "");  // within them: simply no game
    Ran r = run(pgntool() + " games add db a.pgn --depth 3");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("indexes 2 half-moves"), std::string::npos) << r.err;
    // The set-up game is indexed from its own position.
    std::string error;
    ASSERT_EQ(gamesopen("db", error), GamesState::open) << error;
    Chess c;
    ASSERT_TRUE(readfen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", c));
    GamesMove rows[GAMESMOVES];
    ASSERT_EQ(gamesmoves(c, positionkey(c), rows, GAMESMOVES), 1);
    EXPECT_EQ(rows[0].move, (Move{25, 45, 0}));
    EXPECT_EQ(rows[0].white, 1u);
    gamesclose();
}

TEST_F(Games, ForeignAndDamagedDatabasesAreRefusedUntouched) {
    spill("a.pgn", fixture());
    spill("notadb", "some text\n");
    ::mkdir("folder", 0755);
    spill("folder/file", "x");
    for (const char* db : {"notadb", "folder"}) {
        const std::string was = slurp(db) + slurp(std::string(db) + "/file");
        const Ran r = run(pgntool() + " games add " + db + " a.pgn");
        EXPECT_EQ(r.status, 1) << db;
        EXPECT_NE(r.err.find(std::string("linewise-pgn: ") + db + ": "), std::string::npos) << r.err;
        EXPECT_EQ(slurp(db) + slurp(std::string(db) + "/file"), was);
        EXPECT_EQ(run(pgntool() + " games stats " + db).status, 1);
    }
    ASSERT_EQ(run(pgntool() + " games add db a.pgn").status, 0);
    // A table file of the database with a few bytes changed in its middle.
    const Ran ls = run("ls db/*.sst | head -1");
    const std::string table = ls.out.substr(0, ls.out.find('\n'));
    ASSERT_FALSE(table.empty());
    std::string bytes = slurp(table);
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    spill(table, bytes);
    const std::string listing = run("ls -l --time-style=+%s db").out;
    const Ran r = run(pgntool() + " games add db a.pgn");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("linewise-pgn: db: damaged"), std::string::npos) << r.err;
    EXPECT_EQ(run("ls -l --time-style=+%s db").out, listing);
    // A database of the format before, whose games hold their moves in SAN.
    {
        rocksdb::Options o;
        o.create_if_missing = true;
        rocksdb::DB* old = nullptr;
        ASSERT_TRUE(rocksdb::DB::Open(o, "old", &old).ok());
        EXPECT_TRUE(old->Put(rocksdb::WriteOptions(), "V", std::string("LINEWISE GAMES 1 ") + char{50}).ok());
        delete old;
    }
    const std::string before = run("ls -l --time-style=+%s old").out;
    const Ran again = run(pgntool() + " games add old a.pgn");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("linewise-pgn: old: made by another version of this program"), std::string::npos) << again.err;
    EXPECT_EQ(run("ls -l --time-style=+%s old").out, before);
    std::string error;
    EXPECT_EQ(gamesopen("old", error), GamesState::refused);
    EXPECT_NE(error.find("made by another version"), std::string::npos) << error;
    gamesclose();
}

namespace {

struct Fixture {
    std::string file, white, moves;  // moves: SAN, one blank between
    const char* fen = nullptr;
};

// The positions of a game before each of its moves, and those moves.
std::vector<std::pair<Chess, Move>> walk(const Fixture& g) {
    std::vector<std::pair<Chess, Move>> out;
    Chess c;
    chessstart(c);
    if (g.fen != nullptr) {
        EXPECT_TRUE(readfen(g.fen, c));
    }
    size_t at = 0;
    while (at < g.moves.size()) {
        size_t end = g.moves.find(' ', at);
        if (end == std::string::npos) end = g.moves.size();
        Move m;
        EXPECT_EQ(readsan(c, g.moves.substr(at, end - at).c_str(), m), SanRead::ok) << g.moves;
        out.push_back({c, m});
        playmove(c, m);
        at = end + 1;
    }
    return out;
}

std::string fenof(const Chess& c) {
    char text[100];
    writefen(c, 0, 1, text);
    return text;
}

}  // namespace

// Each game is found at every position it passes, in the moves and in the
// list, whichever rows post it: a deep position that two games of one file
// reach and one game of another, the position after a move whose code holds
// a line end, a game without tags, a set-up game that promotes.
// An add that cannot write: it ends with a message in its own words and the
// status 1 (the store's library, left to write its log on a full disk, ends
// the program with an assertion), counts only what reached the database, and
// leaves no half-made database behind. Files are kept small with the shell's
// file size limit, which fails a write as a full disk does.
TEST_F(Games, AnAddThatCannotWriteSaysSoAndCountsOnlyWhatIsIn) {
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += game(tags(("W" + std::to_string(i)).c_str(), ("B" + std::to_string(i * 7)).c_str(), "1-0", "2020.01.01"),
                     "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0");
    spill("many.pgn", many);
    spill("one.pgn", game(tags("A", "B", "1-0", "2001.01.01"), "1. d4 d5 1-0"));
    const auto limited = [](int blocks, const std::string& args) {
        return run("trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " + pgntool() + " games add " + args);
    };
    // A table file of the second file's games is more than the limit allows.
    Ran r = limited(20, "db one.pgn many.pgn");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("one.pgn: 1 games added"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("many.pgn: 0 games added"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("linewise-pgn: db: "), std::string::npos) << r.err;
    EXPECT_EQ(run(pgntool() + " games stats db").out.substr(0, 8), "games\t1\n");
    EXPECT_EQ(run("ls db | grep -c LOG").out, "0\n");
    // A new database whose first table cannot be written: no summary of an
    // add that never began, and the next add, with room, goes on as usual.
    r = limited(1, "new one.pgn");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("games added"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists("new.new"));
    r = run(pgntool() + " games add new one.pgn");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run(pgntool() + " games stats new").out.substr(0, 8), "games\t1\n");
    // Another add writing to it, and a file given for a database.
    rocksdb::DB* writer = nullptr;
    ASSERT_TRUE(rocksdb::DB::Open(rocksdb::Options(), "db", &writer).ok());
    r = run(pgntool() + " games add db one.pgn");
    delete writer;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "linewise-pgn: db: another games add is writing to it; try again once it is done\n");
    r = run(pgntool() + " games add one.pgn many.pgn");
    EXPECT_EQ(r.err, "linewise-pgn: one.pgn: not a games database of this program (a file, not a folder)\n");
    r = run(pgntool() + " games add made/ one.pgn");  // the folder's name as a shell completes it
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run(pgntool() + " games stats made/").out.substr(0, 8), "games\t1\n");
    r = run(pgntool() + " games add nowhere/db one.pgn");
    EXPECT_EQ(r.err, "linewise-pgn: nowhere/db: the folder it would be made in is not there\n");
    // Standard output that cannot be written.
    for (const char* what : {"list", "stats", "moves"}) {
        r = run("sh -c '" + pgntool() + " games " + what + " db >/dev/full'");
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "linewise-pgn: cannot write to standard output\n") << what;
    }
}

TEST_F(Games, EveryGameIsFoundAtEachPositionItPasses) {
    const std::string ruy = "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8";
    const std::vector<Fixture> games = {
        {"a.pgn", "A", ruy + " d4 exd4 cxd4 c5 d5 Nbd7"},
        {"a.pgn", "B", ruy + " d3 c5 Nbd2 Nc6 Nf1 Re8"},
        {"b.pgn", "C", ruy + " d4 Bb7 d5 c6 dxc6 Bxc6"},
        {"b.pgn", "", "f3 e5 g4 Qh4#"},
        {"c.pgn", "E", "b8=Q+ Kd7 Qb5+ Kd6 Qd3+ Kc5", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"},
    };
    std::map<std::string, std::string> files;
    for (const Fixture& g : games) {
        std::string tags;
        if (!g.white.empty())
            tags = "[White \"" + g.white + "\"]\n[Black \"X\"]\n[Result \"*\"]\n" +
                   (g.fen != nullptr ? std::string("[SetUp \"1\"]\n[FEN \"") + g.fen + "\"]\n" : "");
        files[g.file] += tags + "\n" + g.moves + " *\n\n";
    }
    for (const auto& [name, text] : files) {
        spill(name, text);
        ASSERT_EQ(run(pgntool() + " games add db " + name).status, 0) << name;
    }
    // What each position should give, from the games themselves.
    std::map<uint64_t, std::pair<Chess, std::multiset<std::string>>> want;
    for (const Fixture& g : games)
        for (const auto& [c, m] : walk(g)) {
            auto& [at, whites] = want[positionkey(c)];
            at = c;
            whites.insert(g.white);
        }
    std::string error;
    ASSERT_EQ(gamesopen("db", error), GamesState::open) << error;
    GamesMove rows[GAMESMOVES];
    GamesGame listed[100];
    for (const auto& [key, expected] : want) {
        const auto& [c, whites] = expected;
        const int n = gamesmoves(c, key, rows, GAMESMOVES);
        uint32_t counted = 0;
        for (int i = 0; i < n; ++i) counted += rows[i].games;
        EXPECT_EQ(counted, whites.size()) << fenof(c);
        std::multiset<std::string> found;
        for (int i = 0, k = gamesgames(c, key, listed, 100); i < k; ++i) found.insert(listed[i].white);
        EXPECT_EQ(found, whites) << fenof(c);
    }
    gamesclose();
}

// A position of more games than a list holds gives the most recent, across
// the files' table files.
TEST_F(Games, AListHoldsTheMostRecentGames) {
    std::vector<int> years;
    for (int y = 1850; y < 2000; ++y) years.push_back(y);
    std::shuffle(years.begin(), years.end(), std::mt19937(7));
    for (int f = 0; f < 3; ++f) {
        std::string text;
        for (int i = 0; i < 50; ++i) {
            const std::string y = std::to_string(years[static_cast<size_t>(f * 50 + i)]);
            text += game(tags(("W" + y).c_str(), "B", "*", (y + ".01.01").c_str()), "1. d4 d5 *");
        }
        spill("f" + std::to_string(f) + ".pgn", text);
        ASSERT_EQ(run(pgntool() + " games add db f" + std::to_string(f) + ".pgn").status, 0);
    }
    std::string error;
    ASSERT_EQ(gamesopen("db", error), GamesState::open) << error;
    Chess c;
    chessstart(c);
    playmove(c, Move{24, 44, 0});
    GamesGame listed[100];
    ASSERT_EQ(gamesgames(c, positionkey(c), listed, 100), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(listed[i].year, 1999 - i);
    gamesclose();
}

// An add killed at random moments: the database opens after each kill, holds
// whole games only, and the next add finishes the file with every game once.
TEST_F(Games, AnAddKilledAtAnyMomentLeavesWholeGames) {
    std::string big;
    std::mt19937 rng(5);
    const char* firsts[] = {"e4", "d4", "c4", "Nf3", "g3", "b3"};
    for (int i = 0; i < 6000; ++i)
        big += game(tags(("W" + std::to_string(i)).c_str(), "B", "1-0", "2000.01.01"),
                    std::string("1. ") + firsts[rng() % 6] + " Nf6 2. Nc3 g6 1-0");
    spill("big.pgn", big);
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            execl(pgntool().c_str(), "linewise-pgn", "games", "add", "db", "big.pgn", "--group", "300", nullptr);
            _exit(127);
        }
        usleep(static_cast<useconds_t>(20000 + rng() % 150000));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const Ran stats = run(pgntool() + " games stats db");
        if (stats.status != 0) continue;  // killed before the database was made
        const long games = std::atol(stats.out.c_str() + 6);
        long counted = 0;
        for (const std::string& line : {moves("db")}) {
            for (size_t at = 0; at < line.size();) {
                const size_t tab = line.find('\t', at);
                counted += std::atol(line.c_str() + tab + 1);
                at = line.find('\n', at) + 1;
            }
        }
        EXPECT_EQ(counted, games) << "kill " << kill;
    }
    const Ran r = run(pgntool() + " games add db big.pgn");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run(pgntool() + " games stats db").out, "games\t6000\nfiles\t1\ndepth\t50\n");
}

namespace {

// One entry of a book file: key, move, weight and the learning field, big-endian.
std::string bookentry(uint64_t key, uint16_t move, uint16_t weight) {
    std::string e;
    for (int i = 7; i >= 0; --i) e += static_cast<char>(key >> (8 * i) & 0xFF);
    e += static_cast<char>(move >> 8);
    e += static_cast<char>(move & 0xFF);
    e += static_cast<char>(weight >> 8);
    e += static_cast<char>(weight & 0xFF);
    return e + std::string(4, '\0');
}

// The format's move code: from and to as 0..63 (a1 = 0), and the promotion piece.
uint16_t bookcode(const char* from, const char* to, int promo = 0) {
    const int f = (from[1] - '1') * 8 + (from[0] - 'a'), t = (to[1] - '1') * 8 + (to[0] - 'a');
    return static_cast<uint16_t>(promo << 12 | f << 6 | t);
}

}  // namespace

TEST(Book, MovesOfAPositionFromAFileMadeByHand) {
    Session session{false};
    // The initial position's published key, a castling position's and a
    // promotion's, with keys below and above them so that the search must find its place.
    const uint64_t initial = 0x463b96181691fc9cULL;
    Chess castle, promote;
    ASSERT_TRUE(readfen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castle));
    ASSERT_TRUE(readfen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", promote));
    std::vector<std::pair<uint64_t, std::string>> entries = {
        {initial, bookentry(initial, bookcode("e2", "e4"), 3)},
        {initial, bookentry(initial, bookcode("d2", "d4"), 5)},
        {initial, bookentry(initial, bookcode("e2", "e5"), 9)},  // no move there: left out
        {initial - 1, bookentry(initial - 1, bookcode("g1", "f3"), 1)},
        {initial + 1, bookentry(initial + 1, bookcode("c2", "c4"), 1)},
        {positionkey(castle), bookentry(positionkey(castle), bookcode("e1", "h1"), 2)},
        {positionkey(castle), bookentry(positionkey(castle), bookcode("e1", "a1"), 1)},
        {positionkey(promote), bookentry(positionkey(promote), bookcode("b7", "b8", 1), 1)},
    };
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string file;
    for (const auto& e : entries) file += e.second;
    spill("book.bin", file);

    struct Case {
        const Chess* at;
        std::vector<BookMove> want;
    };
    Chess start;
    chessstart(start);
    const Case cases[] = {
        {&start, {{Move{24, 44, 0}, 5}, {Move{25, 45, 0}, 3}}},
        {&castle, {{Move{15, 17, 0}, 2}, {Move{15, 13, 0}, 1}}},  // the king "takes" its rook: castling
        {&promote, {{Move{72, 82, 'N'}, 1}}},
    };
    for (const Case& c : cases) {
        BookMove got[BOOKMOVES];
        const int n = bookmoves("book.bin", *c.at, positionkey(*c.at), got, BOOKMOVES);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(got[i].move, c.want[i].move) << i;
            EXPECT_EQ(got[i].weight, c.want[i].weight) << i;
        }
    }
    BookMove got[BOOKMOVES];
    Chess after;
    chessstart(after);
    playmove(after, Move{25, 45, 0});
    EXPECT_EQ(bookmoves("book.bin", after, positionkey(after), got, BOOKMOVES), 0);
    // Not a book: a file whose length is no whole number of entries, a pipe
    // with no writer, a device that never ends; none of them holds the program.
    spill("short.bin", file.substr(0, 20));
    ASSERT_EQ(::mkfifo("fifo.bin", 0600), 0);
    for (const char* name : {"short.bin", "fifo.bin", "/dev/zero", "missing.bin"})
        EXPECT_EQ(bookmoves(name, start, initial, got, BOOKMOVES), -1) << name;
}

// Books of many games are tens of megabytes: searched a few entries at a
// time, a book larger than the files read whole is read as any other.
TEST(Book, ABookLargerThanTheFilesReadWhole) {
    Session session{false};
    const uint64_t initial = 0x463b96181691fc9cULL;
    spill("large.bin", "");
    std::filesystem::resize_file("large.bin", static_cast<uintmax_t>(HOSTFILEMAX) + (1 << 20));  // entries of key 0
    {
        std::ofstream out("large.bin", std::ios::binary | std::ios::app);
        out << bookentry(initial, bookcode("e2", "e4"), 3);
    }
    Chess start;
    chessstart(start);
    BookMove got[BOOKMOVES];
    ASSERT_EQ(bookmoves("large.bin", start, initial, got, BOOKMOVES), 1);
    EXPECT_EQ(got[0].move, (Move{25, 45, 0}));
}
