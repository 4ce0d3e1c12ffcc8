// Saves that nothing can spoil: a save killed half-way is finished or rolled
// back at the next start, saves of two programs in one folder wait for each
// other, a pair another program saved over is not replaced without asking,
// only regular files are replaced, and a failed save names its file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drive.h"
#include "files/gamefiles.h"
#include "files/journal.h"
#include "platform/files.h"
#include "shell/program.h"
#include "support.h"
#include "tree/tree.h"

using namespace lw;
using lw::test::play;
using lw::test::readfile;
using lw::test::save;
using lw::test::textat;
using lw::test::writefile;
namespace fs = std::filesystem;

namespace {

// A process number that is no longer running: a child that has ended.
long deadpid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string temporaries() {
    std::string found;
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().find(".tmp") != std::string::npos) found += e.path().filename().string() + " ";
    return found;
}

// Files a save leaves when it is killed at each of its steps, and the pair after settling.
TEST(SaveSafety, AKilledSaveIsFinishedOrRolledBack) {
    test::TempDir dir;
    const std::string p = std::to_string(deadpid());
    struct Case {
        const char* step;
        std::vector<std::pair<std::string, std::string>> files;
        std::string game, lines;  // the pair afterwards
    };
    const std::string g = "s.GAM." + p + "-1.tmp", h = "s.HBD." + p + "-2.tmp";
    const Case cases[] = {
        {"writing the game file", {{"s.GAM", "oldG"}, {"s.HBD", "oldH"}, {g, "ne"}}, "oldG", "oldH"},
        {"writing the line file", {{"s.GAM", "oldG"}, {"s.HBD", "oldH"}, {g, "newG"}, {h, "ne"}}, "oldG", "oldH"},
        {"before the renames",
         {{"s.GAM", "oldG"}, {"s.HBD", "oldH"}, {g, "newG"}, {h, "newH"}, {g + ".old", "oldG"}},
         "oldG",
         "oldH"},
        {"between the renames", {{"s.GAM", "newG"}, {"s.HBD", "oldH"}, {h, "newH"}, {g + ".old", "oldG"}}, "newG", "newH"},
        {"between the renames, no older pair", {{"s.GAM", "newG"}, {h, "newH"}}, "newG", "newH"},
        {"after the renames", {{"s.GAM", "newG"}, {"s.HBD", "newH"}, {g + ".old", "oldG"}}, "newG", "newH"},
    };
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        for (const auto& [name, bytes] : c.files) writefile(name, bytes);
        EXPECT_EQ(settleleftovers(), 1) << c.step;
        EXPECT_EQ(readfile("s.GAM"), c.game) << c.step;
        EXPECT_EQ(readfile("s.HBD"), c.lines) << c.step;
        EXPECT_EQ(temporaries(), "") << c.step;
    }
    // Cut by a power cut: after the restart the number in the temporaries'
    // names may be a running program's (here this one's). No save holds the
    // folder, so the save is finished all the same.
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    const std::string me = std::to_string(::getpid());
    writefile("s.GAM", "newG");
    writefile("s.HBD", "oldH");
    writefile("s.HBD." + me + "-2.tmp", "newH");
    writefile("s.GAM." + me + "-1.tmp.old", "oldG");
    EXPECT_EQ(settleleftovers(), 1);
    EXPECT_EQ(readfile("s.HBD"), "newH");
    EXPECT_EQ(temporaries(), "");
}

// Whether process `pid` waits for a lock (flock) that another process holds.
bool waitsforlock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string waiter = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos) return true;
    return false;
}

// Another program's save in this folder, between its temporaries and its
// renames, holds the folder: a start of this program settles nothing of it
// and waits, and a save of this program waits too, until it has ended. The
// other program (a child) looks, while this one waits, that nothing of its
// pair was touched, and answers with its exit status.
TEST(SaveSafety, TwoProgramsSavesInOneFolderDoNotMix) {
    test::Session s;
    play(s.tp, 25, 45);
    const pid_t me = ::getpid();
    for (const bool settling : {true, false}) {
        SCOPED_TRACE(settling ? "settling" : "saving");
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t other = ::fork();
        if (other == 0) {
            const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
            ::flock(fd, LOCK_EX);
            const std::string pid = std::to_string(::getpid());
            writefile("two.GAM." + pid + "-1.tmp", "theirG");
            writefile("two.HBD." + pid + "-2.tmp", "theirH");
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            for (int i = 0; i < 3000 && !waitsforlock(me); ++i) ::usleep(10000);
            const bool untouched = waitsforlock(me) && readfile("two.GAM." + pid + "-1.tmp") == "theirG" &&
                                   readfile("two.HBD." + pid + "-2.tmp") == "theirH" && !fs::exists("two.GAM");
            ::rename(("two.GAM." + pid + "-1.tmp").c_str(), "two.GAM");
            ::rename(("two.HBD." + pid + "-2.tmp").c_str(), "two.HBD");
            ::_exit(untouched ? 0 : 1);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        const char* failed = nullptr;
        if (settling)
            EXPECT_EQ(settleleftovers(), 0);
        else
            EXPECT_EQ(writestudypair("two.GAM", "two.HBD", failed), PairWrite::written);
        int status = 0;
        ::waitpid(other, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's save was not waited for";
        EXPECT_EQ(readfile("two.GAM"), settling ? "theirG" : std::string(reinterpret_cast<const char*>(nodes), sizeof nodes));
        EXPECT_EQ(temporaries(), "");
    }
}

// A pair saved over by another program since this one saved it: the panel asks.
TEST(SaveSafety, ASaveOverAPairChangedOnDiskAsksFirst) {
    test::Session s;
    play(s.tp, 25, 45);
    save(s.tp, "s");
    const std::string mine = readfile("s.GAM");
    // Another program saves its own study under the name.
    std::string theirs = mine;
    theirs[4] = 33;
    writefile("s.GAM", theirs);
    play(s.tp, 75, 55);
    bool asked = false;
    s.tp.move(560, 190).wait(0.01).key('S').key(13).wait(0.01).then([&] {
        asked = textat(4, 62, 17) == "These study files" && textat(11, 62, 17) == "Y  save over them";
    });
    s.tp.key(27).wait(0.01);
    test::runloop(s.tp);
    EXPECT_TRUE(asked) << textat(4, 62, 18);
    EXPECT_EQ(readfile("s.GAM"), theirs) << "Esc left the other program's pair alone";
    EXPECT_EQ(unsaved, -1);
    s.tp.move(560, 190).wait(0.01).key('S').key(13).wait(0.01).key('y').wait(0.01);
    test::runloop(s.tp);
    EXPECT_EQ(readfile("s.GAM"), std::string(reinterpret_cast<const char*>(nodes), sizeof nodes));
    EXPECT_EQ(unsaved, 0);
    // Saved by this program now: the next save asks nothing.
    play(s.tp, 21, 31);
    save(s.tp, "");
    EXPECT_EQ(unsaved, 0);
}

// Devices, pipes and folders under a study's name, directly or through a link:
// refused, nothing renamed, no temporary left.
TEST(SaveSafety, OnlyRegularFilesAreReplaced) {
    test::Session s;
    play(s.tp, 25, 45);
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::mkfifo("fifo.GAM", 0644), 0);
    fs::create_directory("dir.GAM");
    if (root) {
        ASSERT_EQ(::mknod("full.GAM", S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    fs::create_symlink(root ? "full.GAM" : "fifo.GAM", "link.GAM");
    struct Case {
        const char* name;
        mode_t kind;
    };
    const mode_t linked = root ? S_IFCHR : S_IFIFO;
    const Case cases[] = {{"fifo", S_IFIFO}, {"dir", S_IFDIR}, {"full", S_IFCHR}, {"link", linked}};
    for (const Case& c : cases) {
        if (!root && c.kind == S_IFCHR && std::strcmp(c.name, "full") == 0) continue;
        const std::string game = std::string(c.name) + ".GAM", lines = std::string(c.name) + ".HBD";
        const char* failed = nullptr;
        EXPECT_NE(writestudypair(game.c_str(), lines.c_str(), failed), PairWrite::written) << c.name;
        EXPECT_STREQ(failed, game.c_str());
        struct stat st;
        ASSERT_EQ(::stat(game.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name;
        EXPECT_FALSE(fs::exists(lines)) << c.name;
        EXPECT_EQ(temporaries(), "") << c.name;
    }
    if (!root) GTEST_SKIP() << "a device under the name needs root to make";
}

// The line file a folder: the save fails, names that file, keeps the older pair.
TEST(SaveSafety, AFailedSaveNamesTheFileThatFailed) {
    test::Session s;
    play(s.tp, 25, 45);
    save(s.tp, "hd");
    const std::string older = readfile("hd.GAM");
    fs::remove("hd.HBD");
    fs::create_directory("hd.HBD");
    play(s.tp, 75, 55);
    std::string said;
    // The pair changed on disk (its line file went): the question first, then the save.
    s.tp.move(560, 190).wait(0.01).key('S').key(13).key('y').wait(0.5).then([&] {
        said = textat(6, 62, 17) + textat(7, 62, 6);
    });
    test::runloop(s.tp);
    EXPECT_EQ(said, "Cannot write filehd.HBD");
    EXPECT_EQ(readfile("hd.GAM"), older);
    EXPECT_EQ(unsaved, -1);
}

}  // namespace
