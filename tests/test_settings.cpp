// The settings file: NAME = VALUE lines with the environment's names, read
// at the start, the environment winning; lines at fault named in a message
// and passed over; one setting kept in it by the program itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/hostsettings.h"
#include "platform/testplatform.h"
#include "shell/program.h"
#include "support.h"

namespace {

// A folder of the test's own as $XDG_CONFIG_HOME, and the settings file in it.
struct ConfigHome {
    lw::test::TempDir dir;
    std::string file = dir.path() + "/linewise/settings";
    ConfigHome() {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        ::mkdir((dir.path() + "/linewise").c_str(), 0700);
        lw::hostsettingsload();
    }
    ~ConfigHome() {
        for (const char* name : {"LINEWISE_ENGINE_DEPTH", "LINEWISE_ENGINE_LINES", "LINEWISE_PRINTER", "LINEWISE_ECO"})
            unsetenv(name);
        unsetenv("XDG_CONFIG_HOME");
        lw::hostsettingsload();
    }
    void write(const std::string& text) {
        lw::test::writefile(file, text);
        lw::hostsettingsload();
    }
};

std::string value(const char* name) {
    const char* v = lw::hostsetting(name);
    return v == nullptr ? "(none)" : v;
}

std::vector<std::string> problems() {
    const char* const* texts = nullptr;
    const int n = lw::hostsettingsproblems(&texts);
    return std::vector<std::string>(texts, texts + n);
}

TEST(Settings, TheFileGivesWhatTheEnvironmentDoesNotAndItsFaultsAreNamed) {
    ConfigHome home;
    home.write(
        "# the engine\n"
        "LINEWISE_ENGINE_DEPTH = 20\n"
        "  LINEWISE_ENGINE_LINES=3   # three lines\n"
        "LINEWISE_ENGINE_HASH = 64\n"
        "\n"
        "LINEWISE_PRINTER = |lp -d a#b\n"        // a "#" inside a word is no comment
        "LINEWISE_ENGINE = stockfish\r\n"
        "LINEWISE_ENGINE = /usr/games/stockfish\n"  // a later line wins
        "LINEWISE_FOO = 1\n"
        "LINEWISE_ENGINE_DEPTH\n"
        "LINEWISE_ENGINE_THREADS = many\n"
        "LINEWISE_ENGINE_HASH = 0\n"
        "LINEWISE_ENGINE_LINES = 4\n"
        "LINEWISE_SCALE = 9x2\n"
        "LINEWISE_ENGINE_OPTIONS = Skill Level\n"
        "LINEWISE_ENGINE_TIME = 500");  // no line end at the end
    EXPECT_EQ(value("LINEWISE_ENGINE_DEPTH"), "20");
    EXPECT_EQ(value("LINEWISE_ENGINE_LINES"), "3");
    EXPECT_EQ(value("LINEWISE_ENGINE_HASH"), "64");
    EXPECT_EQ(value("LINEWISE_PRINTER"), "|lp -d a#b");
    EXPECT_EQ(value("LINEWISE_ENGINE"), "/usr/games/stockfish");
    EXPECT_EQ(value("LINEWISE_ENGINE_TIME"), "500");
    EXPECT_EQ(value("LINEWISE_ENGINE_THREADS"), "(none)");
    EXPECT_EQ(value("LINEWISE_SCALE"), "(none)");
    EXPECT_EQ(value("LINEWISE_ECO"), "(none)");
    const std::vector<std::string> expected = {
        "settings line 9: LINEWISE_FOO is no setting",
        "settings line 10: not NAME = VALUE: LINEWISE_ENGINE_DEPTH",
        "settings line 11: LINEWISE_ENGINE_THREADS = many is not a number from 1 to 1024",
        "settings line 12: LINEWISE_ENGINE_HASH = 0 is not a number from 1 to 65536",
        "settings line 13: LINEWISE_ENGINE_LINES = 4 is not 1, 2, 3 or 5",
        "settings line 14: LINEWISE_SCALE = 9x2 is not AxB, each from 1 to 8",
        "settings line 15: LINEWISE_ENGINE_OPTIONS = Skill Level is not Name=value;Name=value",
    };
    EXPECT_EQ(problems(), expected);
    // The environment wins, also when it sets a setting empty.
    setenv("LINEWISE_ENGINE_DEPTH", "12", 1);
    setenv("LINEWISE_ENGINE_LINES", "", 1);
    EXPECT_EQ(value("LINEWISE_ENGINE_DEPTH"), "12");
    EXPECT_EQ(value("LINEWISE_ENGINE_LINES"), "(none)");
    long n = 0;
    EXPECT_TRUE(lw::hostsettingnumber("LINEWISE_ENGINE_HASH", n));
    EXPECT_EQ(n, 64);
    setenv("LINEWISE_ENGINE_DEPTH", "300", 1);  // out of bounds in the environment: not taken
    EXPECT_FALSE(lw::hostsettingnumber("LINEWISE_ENGINE_DEPTH", n));
    EXPECT_EQ(n, 64);
}

TEST(Settings, WhatIsNoFileIsNotWaitedForAndAHugeOneIsReadInPart) {
    ConfigHome home;
    ASSERT_EQ(::mkfifo(home.file.c_str(), 0600), 0);
    lw::hostsettingsload();  // a FIFO no one writes to: opened without waiting
    EXPECT_EQ(value("LINEWISE_ENGINE_DEPTH"), "(none)");
    ASSERT_EQ(problems().size(), 1u);
    EXPECT_EQ(problems()[0], "settings file: " + home.file + " is not a file");
    std::remove(home.file.c_str());
    home.write("LINEWISE_ENGINE_DEPTH = 7\n" + std::string(100000, '#') + "\nLINEWISE_ENGINE_HASH = 8\n");
    EXPECT_EQ(value("LINEWISE_ENGINE_DEPTH"), "7");
    EXPECT_EQ(value("LINEWISE_ENGINE_HASH"), "(none)");
    EXPECT_EQ(problems(), std::vector<std::string>{"settings file: longer than 16 KB: the rest is not read"});
    // Kept settings are not written over a file that was not read whole.
    EXPECT_FALSE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "2"));
}

TEST(Settings, AKeptSettingReplacesItsLineAndLeavesTheRest) {
    ConfigHome home;
    // No file yet, nor its folder: both are made.
    ::rmdir((home.dir.path() + "/linewise").c_str());
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "2"));
    EXPECT_EQ(lw::test::readfile(home.file), "LINEWISE_ENGINE_LINES = 2\n");
    home.write("# mine\nLINEWISE_ENGINE_LINES = 3 # three\nLINEWISE_ECO = /x.pgn\n  LINEWISE_ENGINE_LINES=1\nLINEWISE_BAD");
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "5"));
    EXPECT_EQ(lw::test::readfile(home.file),
              "# mine\nLINEWISE_ENGINE_LINES = 5\nLINEWISE_ECO = /x.pgn\nLINEWISE_BAD\n");
    EXPECT_EQ(value("LINEWISE_ENGINE_LINES"), "5");
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_DEPTH", "16"));
    EXPECT_EQ(lw::test::readfile(home.file),
              "# mine\nLINEWISE_ENGINE_LINES = 5\nLINEWISE_ECO = /x.pgn\nLINEWISE_BAD\nLINEWISE_ENGINE_DEPTH = 16\n");
    // Written whole under another name first: nothing else is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home.dir.path() + "/linewise")) ++files;
    EXPECT_EQ(files, 1);
}

// A settings file that is a link (kept with the user's other settings) stays
// one: the file it leads to takes the setting and keeps its mode.
TEST(Settings, AKeptSettingGoesWhereALinkLeads) {
    ConfigHome home;
    const std::string real = home.dir.path() + "/mine";
    lw::test::writefile(real, "# mine\nLINEWISE_ENGINE_LINES = 2\n");
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(real.c_str(), home.file.c_str()), 0);
    lw::hostsettingsload();
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "5"));
    EXPECT_TRUE(std::filesystem::is_symlink(home.file));
    EXPECT_EQ(lw::test::readfile(real), "# mine\nLINEWISE_ENGINE_LINES = 5\n");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Whatever bytes the file holds: a NUL hides none of the lines after it, and
// a kept setting is what the next reading sees, or it is not kept.
TEST(Settings, EveryLineIsReadAndAKeptSettingReadsBack) {
    using namespace std::string_literals;
    ConfigHome home;
    home.write("LINEWISE_ENGINE_DEPTH = 20\nLINE\0WISE_ECO = /x.pgn\nLINEWISE_ENGINE_HASH = 64\n"s);
    EXPECT_EQ(value("LINEWISE_ENGINE_HASH"), "64");
    EXPECT_EQ(value("LINEWISE_ECO"), "(none)");
    EXPECT_EQ(problems(), std::vector<std::string>{"settings line 2: not text: a NUL byte"});
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "3"));
    EXPECT_EQ(value("LINEWISE_ENGINE_LINES"), "3");
    EXPECT_EQ(value("LINEWISE_ENGINE_HASH"), "64");

    // A line the reading takes for the setting, though not written as the program writes it.
    home.write("LINEWISE_ENGINE_LINES = 1\nLINEWISE_ENGINE_LINES\r= 2\n");
    ASSERT_TRUE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "5"));
    EXPECT_EQ(value("LINEWISE_ENGINE_LINES"), "5");

    // A line more would take the file past what is read.
    const std::string full = std::string(16370, '#') + "\n";
    home.write(full);
    EXPECT_FALSE(lw::hostsettingkeep("LINEWISE_ENGINE_LINES", "3"));
    EXPECT_EQ(lw::test::readfile(home.file), full);
}

TEST(Settings, FaultsAreShownUnderTheTitleAndTheProgramGoesOn) {
    lw::test::TempDir dir;
    lw::TestPlatform tp;
    tp.data = LINEWISE_TEST_DATA;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ::mkdir((dir.path() + "/linewise").c_str(), 0700);
    lw::test::writefile(dir.path() + "/linewise/settings", "LINEWISE_ENGINE_DEPTH = deep\n");
    std::string title;
    bool board = false;
    tp.wait(1.0).then([&] { title = lw::test::textat(17, 1, 60); });
    tp.wait(2.0).then([&] { board = lw::test::textat(1, 62, 13) == "Curr Linenum:"; });
    tp.move(600, 100).wait(0.1).key('X').key('N');
    try {
        lw::runprogram("");
    } catch (const lw::ProgramEnd&) {
    }
    EXPECT_EQ(title, std::string("settings line 1: LINEWISE_ENGINE_DEPTH = deep is not a number from 1 to 245").substr(0, 60));
    EXPECT_TRUE(board);
    unsetenv("XDG_CONFIG_HOME");
    lw::hostsettingsload();
}

}  // namespace
