// The folder index kept in the cache between runs and read ahead while the
// program waits, and the folder's schedules read ahead for a drill: taken
// only while the files they came from are as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/drillfile.h"
#include "files/drillkeep.h"
#include "files/drillstudies.h"
#include "files/gamefiles.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "files/repertoire.h"
#include "files/repertoirecache.h"
#include "files/reviewlog.h"
#include "moves.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support.h"
#include "tree/tree.h"

namespace {

using namespace lw;

void writestudy(const std::string& name, const std::string& pgn) {
    Notes notes;
    std::string error, failed;
    ASSERT_TRUE(importpgn(pgn, notes, error)) << error;
    ASSERT_TRUE(writestudyfiles((name + ".GAM").c_str(), (name + ".HBD").c_str(), failed)) << failed;
}

// Everything the index holds, in its orders, as text.
std::string indexed() {
    std::string out;
    const RepertoirePlace* all = nullptr;
    const int n = repertoireplaces(all);
    const auto place = [](const RepertoirePlace& p) {
        return std::string(repertoirestudy(p.study).name) + " " + std::to_string(p.line) + "/" +
               std::to_string(p.number) + " " + std::to_string(p.key) + " " + std::to_string(p.fromkey) + " " +
               std::to_string(p.move.from) + "-" + std::to_string(p.move.to) + (p.white ? "w" : "b") + "\n";
    };
    for (int i = 0; i < n; ++i) out += place(all[i]);
    const RepertoirePlace* const* from = nullptr;
    out += "by the position played from\n";
    for (int i = 0; i < repertoireallfrom(from); ++i) out += place(*from[i]);
    return out;
}

std::string cachefile() {
    for (const auto& e : std::filesystem::directory_iterator(std::string(std::getenv("XDG_CACHE_HOME")) + "/linewise"))
        return e.path().string();
    return "";
}

// The passes the main loop makes while it waits for input.
void waited() {
    for (int i = 0; i < 100; ++i) readaheadpass();
}

// A run of the program begins: nothing held, the index read from the start
// (as the first A or drill over the folder asks for it), then the program waits.
int readsofarun() {
    repertoirereset();
    const int before = repertoirereads();
    repertoirerefresh();
    const int read = repertoirereads() - before;
    waited();
    return read;
}

class ReadAhead : public ::testing::Test {
protected:
    test::Session s;
    void SetUp() override {
        unsetenv("LINEWISE_REPERTOIRE");
        writestudy("OPEN", "1. e4 e5 2. Nf3 Nc6 3. Bb5 (3. Bc4 Bc5) a6 *");
        writestudy("knights", "1. Nf3 Nc6 2. e4 e5 3. Nc3 Nf6 *");
        writestudy("QGD", "1. d4 d5 2. c4 e6 *");
        rootreset();
    }
    void TearDown() override { repertoirereset(); }
};

TEST_F(ReadAhead, TheCacheStandsForTheStudiesOnlyWhileTheyAreAsTheyWere) {
    test::filessettled();
    EXPECT_EQ(readsofarun(), 3);
    const std::string fromfiles = indexed();
    const std::string cache = cachefile();
    ASSERT_FALSE(cache.empty());
    // The next run reads no study and holds the same.
    EXPECT_EQ(readsofarun(), 0);
    EXPECT_EQ(indexed(), fromfiles);

    // A cache that is damaged, or of other folders, is passed over: every
    // study is read, the places are as the files have them, and the cache
    // is written again.
    const std::string good = test::readfile(cache);
    FolderCache elsewhere;
    ASSERT_TRUE(cachefrombytes(reinterpret_cast<const uint8_t*>(good.data()), long(good.size()), elsewhere));
    elsewhere.sources[0].inode ^= 1;
    const std::vector<uint8_t> foreign = cachebytes(elsewhere);
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x20;
    // The first place's destination square another square of the board: a
    // cache that reads, but not the one written.
    std::string moved = good;
    const size_t firstplace = 16 + 7 * 4 + 8 + (16 + FOLDERPATHMAX) + 3 * (3 * 16 + 4 + 2 * 32);
    moved[firstplace + 22] = moved[firstplace + 22] == 11 ? 12 : 11;
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"a byte changed", flipped},
        {"a square changed", moved},
        {"cut short", good.substr(0, good.size() - 9)},
        {"a byte more", good + "x"},
        {"empty", ""},
        {"of other folders", std::string(foreign.begin(), foreign.end())},
    };
    for (const auto& [what, bytes] : bad) {
        test::writefile(cache, bytes);
        EXPECT_EQ(readsofarun(), 3) << what;
        EXPECT_EQ(indexed(), fromfiles) << what;
        EXPECT_EQ(test::readfile(cache), good) << what;
    }

    // A study saved since is read again, alone; one removed goes.
    writestudy("QGD", "1. d4 Nf6 2. c4 g6 *");
    std::filesystem::remove("OPEN.GAM");
    EXPECT_EQ(readsofarun(), 1);
    const std::string cached = indexed();
    // Until its stamp can be trusted it is not kept: each run reads it.
    EXPECT_EQ(readsofarun(), 1);
    EXPECT_EQ(indexed(), cached);
    EXPECT_EQ(cached.find("OPEN"), std::string::npos);
    EXPECT_NE(cached.find("QGD 0/2"), std::string::npos);
}

TEST_F(ReadAhead, ACacheThatPassesItsCheckButBreaksTheIndexIsRefused) {
    test::filessettled();
    readsofarun();
    const std::string good = test::readfile(cachefile());
    FolderCache c;
    ASSERT_TRUE(cachefrombytes(reinterpret_cast<const uint8_t*>(good.data()), long(good.size()), c));
    ASSERT_GT(c.places.size(), 4u);
    const std::vector<std::pair<const char*, void (*)(FolderCache&)>> faults = {
        {"places out of order", [](FolderCache& f) { std::swap(f.places[0], f.places[3]); }},
        {"a place twice in the second order", [](FolderCache& f) { f.fromorder[1] = f.fromorder[0]; }},
        {"a study past the last", [](FolderCache& f) { f.places[0].study = int16_t(f.studies.size()); }},
        {"a line past the last", [](FolderCache& f) { f.places[0].line = LINES; }},
        {"a study twice", [](FolderCache& f) { f.studies[1] = f.studies[0]; }},
        {"no study name", [](FolderCache& f) { f.studies[0].name[0] = 0; }},
    };
    for (const auto& [what, fault] : faults) {
        FolderCache broken = c;
        fault(broken);
        const std::vector<uint8_t> bytes = cachebytes(broken);
        FolderCache out;
        EXPECT_FALSE(cachefrombytes(bytes.data(), long(bytes.size()), out)) << what;
        EXPECT_TRUE(out.places.empty()) << what;
    }
}

TEST_F(ReadAhead, TheProgramReadsTheFolderWhileItWaits) {
    const int before = repertoirereads();
    waited();
    EXPECT_EQ(repertoirereads() - before, 3);
    // The index is there before anything asks for it.
    const RepertoirePlace* all = nullptr;
    EXPECT_EQ(repertoireplaces(all), 18);
}

// The read-ahead merge of the schedules stands for them until one of their
// files changes.
TEST_F(ReadAhead, TheSchedulesReadAheadStandOnlyWhileTheirFilesAreAsTheyWere) {
    static Schedule own;
    const long day = today();
    const auto give = [&](const char* study, uint64_t key, int32_t due) {
        clearschedule(own);
        setposition(own, key, 2, due);
        ASSERT_TRUE(writeschedule(study, own));
    };
    give("OPEN", 111, int32_t(day + 3));
    give("QGD", 222, int32_t(day + 5));
    test::filessettled();
    waited();  // the index and the schedules, read ahead
    readrepertoire();
    loadfolderschedule();
    EXPECT_TRUE(scheduleasprepared());
    ASSERT_EQ(schedule.count, 2);
    EXPECT_EQ(schedule.records[findposition(schedule, 222)].due, day + 5);
    letgostudies();

    const std::vector<std::pair<const char*, void (*)()>> changes = {
        {"a schedule written again", [] {
             static Schedule other;
             clearschedule(other);
             setposition(other, 222, 3, int32_t(today() + 9));
             ASSERT_TRUE(writeschedule("QGD", other));
         }},
        {"an answer logged", [] {
             Review r;
             r.day = int32_t(today());
             r.key = 333;
             r.boxafter = 1;
             r.due = int32_t(today() + 1);
             r.changed = true;
             ASSERT_TRUE(appendreview("OPEN", r));
             closereviewlog();
         }},
    };
    for (const auto& [what, change] : changes) {
        test::filessettled();
        waited();
        change();
        readrepertoire();
        loadfolderschedule();
        EXPECT_FALSE(scheduleasprepared()) << what;
        letgostudies();
    }
    EXPECT_EQ(schedule.records[findposition(schedule, 222)].due, day + 9);
    EXPECT_GE(findposition(schedule, 333), 0);
}

}  // namespace
