// Record files, text items, directories and the printer on the host file
// system: names with "\" between directories, letter case, the data folder,
// failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/openings.h"
#include "moves.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/journalfile.h"
#include "platform/printer.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "support.h"

using namespace lw;
using lw::test::readfile;
using lw::test::writefile;
namespace fs = std::filesystem;

TEST(Files, RecordsAreWrittenByNumberAndOpeningNeverShortens) {
    test::Session s(false);
    int f = openrecords("rec.dat", 4, true);
    ASSERT_NE(f, 0);
    putrecord(f, 3, "cccc");
    putrecord(f, 1, "aaaa");
    EXPECT_EQ(filelength(f), 12);
    closefile(f);
    f = openrecords("rec.dat", 4, true);
    putrecord(f, 1, "AAAA");
    EXPECT_EQ(filelength(f), 12);
    char buf[5] = {};
    EXPECT_TRUE(getrecord(f, 3, buf));
    EXPECT_STREQ(buf, "cccc");
    EXPECT_FALSE(getrecord(f, 4, buf));  // past the end: nothing read, zeros
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(endoffile(f));
    closefile(f);
    EXPECT_EQ(readfile("rec.dat"), std::string("AAAA\0\0\0\0cccc", 12));
}

TEST(Files, NamesUseBackslashesAndMatchAnyLetterCase) {
    test::Session s(false);
    fs::create_directory("STUDY");
    writefile("STUDY/TXT00001.DAT", "note");
    writefile("OLD.GAM", "game");
    int f = openrecords("study\\txt00001.dat", 4, false);
    ASSERT_NE(f, 0);
    char buf[5] = {};
    getrecord(f, 1, buf);
    EXPECT_STREQ(buf, "note");
    closefile(f);
    f = openrecords("old.GAM", 4, true);  // an existing file in another case is used, not a new one made
    closefile(f);
    EXPECT_FALSE(fs::exists("old.GAM"));
    EXPECT_EQ(notfoundflag, 0);
}

TEST(Files, ReadingLooksInTheCurrentDirectoryThenTheDataFolder) {
    test::Session s(false);
    fs::create_directory("shared");
    s.tp.data = s.dir.path() + "/shared";
    fs::create_directory("work");
    writefile("shared/only.grh", "data");
    writefile("shared/both.grh", "data");
    ASSERT_EQ(::chdir("work"), 0);
    writefile("both.grh", "here");
    char buf[5] = {};
    int f = openrecords("ONLY.GRH", 4, false);
    ASSERT_NE(f, 0);
    getrecord(f, 1, buf);
    EXPECT_STREQ(buf, "data");
    closefile(f);
    f = openrecords("both.grh", 4, false);
    getrecord(f, 1, buf);
    EXPECT_STREQ(buf, "here");  // the current directory wins
    closefile(f);
    f = openrecords("new.gam", 4, true);  // files are only ever created in the current directory
    closefile(f);
    EXPECT_TRUE(fs::exists("new.gam"));
    EXPECT_FALSE(fs::exists("../shared/new.gam"));
    ASSERT_EQ(::chdir(".."), 0);
}

TEST(Files, FailuresBecomeTheHandlersErrorNumbers) {
    test::Session s;
    // Missing file: "File not found" for 5 seconds, the flag, no file made.
    EXPECT_EQ(openrecords("none.gam", 16, false), 0);
    EXPECT_EQ(notfoundflag, -1);
    EXPECT_FALSE(fs::exists("none.gam"));
    // Missing directory: "Path Not Found...", then a key.
    s.tp.wait(7).key('k');
    EXPECT_EQ(openrecords("NODIR\\A.GAM", 16, true), 0);
    EXPECT_EQ(nopathflag, -1);
    // A directory that exists already: only the access flag.
    makedirectory("notes");
    EXPECT_TRUE(fs::is_directory("notes"));
    EXPECT_EQ(accessflag, 0);
    const double before = s.tp.elapsed();
    makedirectory("NOTES");
    EXPECT_EQ(accessflag, -1);
    EXPECT_LT(s.tp.elapsed() - before, 0.1);
    // A name the file system never allowed: "Bad File Name".
    EXPECT_EQ(openrecords("a*b.gam", 16, true), 0);
    EXPECT_EQ(badnameflag, -1);
}

TEST(Files, TextItemsEndAtCommasAndLineEnds) {
    test::Session s(false);
    writefile("help.txt", "  first line\nsecond, third\r\n\"quoted, with comma\" rest,last");
    const int f = opentext("HELP.TXT");
    ASSERT_NE(f, 0);
    char item[81];
    const char* expected[] = {"first line", "second", "third", "quoted, with comma", "last"};
    for (const char* e : expected) {
        ASSERT_FALSE(endoffile(f));
        ASSERT_TRUE(readitem(f, item, sizeof item));
        EXPECT_STREQ(item, e);
    }
    EXPECT_TRUE(endoffile(f));
    closefile(f);
}

TEST(Files, ThePrinterGoesToItsSettingAndReportsWhenUnreachable) {
    test::Session s;
    printtext("E2-E4");
    printtab(20);
    printtext("E7 - E5");
    printlineend();
    EXPECT_EQ(s.tp.printed(), "E2-E4" + std::string(14, ' ') + "E7 - E5\n");
    // The real printer: a path that cannot be reached is a device that is unavailable.
    Platform& real = s.tp;
    ::setenv("LINEWISE_PRINTER", "/dev/no-such-printer", 1);
    EXPECT_EQ(real.Platform::printer("x", 1), 68);
    ::setenv("LINEWISE_PRINTER", "listing.txt", 1);
    EXPECT_EQ(real.Platform::printer("line\n", 5), 0);
    real.Platform::printerclose();
    EXPECT_EQ(readfile("listing.txt"), "line\n");
    ::unsetenv("LINEWISE_PRINTER");
}

TEST(Files, DataFoldersFollowTheProgramWhereverItIsInstalled) {
    test::TempDir dir;
    const std::string t = dir.path();
    fs::create_directories(t + "/build/data");
    fs::create_directories(t + "/usr/bin");
    struct Case {
        std::string exe;
        const char* setting;
        std::string configured;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {t + "/usr/bin/linewise", nullptr, "/opt/conf", {t + "/usr/share/linewise", "/opt/conf"}},
        {t + "/usr/bin/linewise", "/my/data", "/opt/conf", {"/my/data", t + "/usr/share/linewise", "/opt/conf"}},
        {t + "/usr/bin/linewise", "", "/opt/conf", {t + "/usr/share/linewise", "/opt/conf"}},
        // a build tree: the data beside the program comes first
        {t + "/build/linewise", nullptr, "/opt/conf", {t + "/build/data", t + "/share/linewise", "/opt/conf"}},
        // installed where it was configured for: that folder once
        {t + "/usr/bin/linewise", nullptr, t + "/usr/share/linewise", {t + "/usr/share/linewise"}},
        // where the program is cannot be told
        {"", "/my/data", "/opt/conf", {"/my/data", "/opt/conf"}},
    };
    for (const Case& c : cases) {
        char out[MAXDATAFOLDERS][FOLDERPATHMAX];
        const int n = searchfolders(c.exe.c_str(), c.setting, c.configured.c_str(), out, MAXDATAFOLDERS);
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.folders) << "program " << c.exe << ", setting " << (c.setting ? c.setting : "unset");
    }
}

TEST(Files, AFileFoundNowhereIsReportedWithEveryFolderSearched) {
    test::Session s(false);
    fs::create_directory("shared");
    s.tp.data = s.dir.path() + "/shared";
    writefile("shared/QUIP.HLP", "help");
    testing::internal::CaptureStderr();
    int f = opentext("quip.hlp");  // found: nothing said
    EXPECT_NE(f, 0);
    closefile(f);
    EXPECT_EQ(opentext("nosuch.hlp"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "linewise: nosuch.hlp is in none of: " + s.dir.path() + ", " + s.dir.path() + "/shared\n");
    EXPECT_EQ(notfoundflag, -1);  // and the screen had its "File not found"
}

TEST(Files, BlanksAtTheEndOfATextFileAreAnEmptyLastItem) {
    // Reading on until the end must not run past it: that error ends the program.
    test::Session s;
    writefile("tail.txt", "one, two\n   ");
    const int f = opentext("tail.txt");
    ASSERT_NE(f, 0);
    char item[81];
    std::string items;
    for (int guard = 0; guard < 10 && !endoffile(f); ++guard) {
        ASSERT_TRUE(readitem(f, item, sizeof item));
        items += std::string("[") + item + "]";
    }
    EXPECT_EQ(items, "[one][two][]");
    EXPECT_TRUE(endoffile(f));
    closefile(f);
}

namespace {

// The test process ends with SIGALRM should a case hang, rather than the suite waiting for ever.
struct Deadline {
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
};

std::string rows67() { return test::textat(6, 62, 17) + "|" + test::textat(7, 62, 17); }

}  // namespace

// Names that hold no regular file, or one that has no end, where the program
// reads: each is refused at once, named on standard error (and in the side
// panel where a command reads it), and the program goes on.
TEST(Files, FilesThatAreNotRegularOrHaveNoEndNeverHangTheProgram) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<std::string(TestPlatform&)> run;  // what the user is told
        std::string told, named;
    };
    const auto fifo = [](const char* name) { return [name] { ASSERT_EQ(::mkfifo(name, 0644), 0); }; };
    const auto openings = [](const char* path) {
        return [path](TestPlatform&) {
            ::setenv("LINEWISE_ECO", path, 1);
            openingsforget();
            const bool missing = openingsload() == OpeningsState::missing;
            ::unsetenv("LINEWISE_ECO");
            openingsforget();
            return std::string(missing ? "no opening table" : "read");
        };
    };
    const auto help = [](TestPlatform& tp) {
        std::string told;
        tp.move(560, 190).wait(0.01).key('?').wait(0.5).then([&] { told = rows67(); }).wait(3);
        test::runloop(tp);
        EXPECT_EQ(currentmode(), GRAPHICSMODE);
        return told;
    };
    const Case cases[] = {
        {"a FIFO named linewise.journal at the start", fifo("linewise.journal"),
         [](TestPlatform&) {
             journalenabled = true;
             studysetup();
             char names[4][JOURNALNAMESIZE];
             const int left = leftoverjournals(JOURNALSUFFIX, names, 4);
             journalload();
             journalenabled = false;
             struct stat st;
             const bool kept = ::stat("linewise.journal", &st) == 0 && S_ISFIFO(st.st_mode);
             return std::string(left == 0 && kept && fs::exists("linewise.2.journal") ? "passed over" : "?");
         },
         "passed over", "linewise.journal is not a regular file"},
        {"LINEWISE_ECO a FIFO", fifo("eco.pgn"), openings("eco.pgn"), "no opening table", "eco.pgn is not a regular"},
        {"LINEWISE_ECO /dev/zero", [] {}, openings("/dev/zero"), "no opening table", "/dev/zero is not a regular"},
        {"LINEWISE_ECO /dev/urandom", [] {}, openings("/dev/urandom"), "no opening table", "/dev/urandom is not"},
        {"LINEWISE_ECO of 200 MB",
         [] {
             std::ofstream("big.pgn").close();
             fs::resize_file("big.pgn", 200L << 20);
         },
         openings("big.pgn"), "no opening table", "big.pgn is larger than 4 MiB"},
        {"QUIP.HLP a FIFO", fifo("QUIP.HLP"), help, "Cannot read file:|QUIP.HLP         ", "QUIP.HLP is not a regular"},
        {"QUIP.HLP a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "QUIP.HLP"); }, help,
         "Cannot read file:|QUIP.HLP         ", "QUIP.HLP is not a regular"},
        {"a study's game file a FIFO", fifo("s.GAM"),
         [](TestPlatform& tp) {
             std::string told;
             tp.move(560, 190).wait(0.01).key('G').type("s").key(13).wait(0.5).then([&] { told = rows67(); });
             tp.wait(3).key(13);
             test::runloop(tp);
             return told;
         },
         "Cannot read file:|s.GAM            ", "s.GAM is not a regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Session s(false);
        if (std::string(c.what).find("journal") == std::string::npos) studysetup();
        c.make();
        const Deadline deadline(20);
        testing::internal::CaptureStderr();
        const std::string told = c.run(s.tp);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, c.told);
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
    }
}
