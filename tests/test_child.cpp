// The outside programs the notebook starts (the engine, a printer command):
// ended without the main thread waiting for them, whatever state they are
// in, and everything they start ended with them, also when the notebook
// itself is killed outright.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child.h"
#include "platform/machine.h"
#include "platform/signals.h"
#include "platform/testplatform.h"
#include "support.h"

using namespace lw;

namespace {

// An engine started through a shell that first leaves a process behind in
// a session of its own (out of the engine's process group), as a wrapper
// script that starts a helper may; both write their numbers.
struct Wrapped {
    std::string enginefile, helperfile;
    std::string command;
    explicit Wrapped(const std::string& dir, const char* scenario = "good")
        : enginefile(dir + "/engine.pid"), helperfile(dir + "/helper.pid") {
        command = "setsid sleep 1000 & echo $! > " + helperfile + "; exec " + std::string(FAKE_ENGINE) + " " +
                  scenario + " pid " + enginefile;
    }
    ChildStart start() const {
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        return childstart(argv);
    }
    int engine() const { return std::atoi(test::readfile(enginefile).c_str()); }
    int helper() const { return std::atoi(test::readfile(helperfile).c_str()); }
    bool started() const { return engine() > 0 && helper() > 0; }
};

// Real time: the processes are not the test platform's.
bool startedwithin(const Wrapped& w, double seconds) {
    for (int i = 0; i < seconds * 100 && !w.started(); ++i) ::usleep(10000);
    return w.started();
}

// Running, not stopped short of dying: neither gone nor a zombie.
bool alive(int pid) { return pid > 0 && !test::endswithin(pid, 0); }

// Polls of the platform until the process is gone, for at most `seconds` of its clock.
bool endsbypolls(TestPlatform& tp, int pid, double seconds) {
    const double end = tp.elapsed() + seconds;
    while (tp.elapsed() < end) {
        tp.service();
        if (test::endswithin(pid, 0)) return true;
    }
    return false;
}

}  // namespace

TEST(Child, AStoppedEngineIsEndedWithoutWaitingForItAndReapedAtALaterPoll) {
    struct Case {
        const char* what;
        const char* farewell;
        double grace;
    };
    // A stopped engine hears neither "quit" nor SIGTERM: only SIGKILL ends it.
    const Case cases[] = {{"asked to quit first", "quit\n", 0.1}, {"killed at once, as a hung one is", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        TestPlatform tp;
        tp.grace = 1e9;
        const Wrapped w(dir.path(), "deaf");
        ASSERT_EQ(w.start(), ChildStart::started);
        ASSERT_TRUE(startedwithin(w, 5));
        ::kill(w.engine(), SIGSTOP);
        childend(c.farewell, c.grace);
        // Back at once: nothing waited for it, it is on its way out, a new one may start.
        EXPECT_FALSE(childrunning());
        EXPECT_TRUE(spawnsending());
        if (c.farewell != nullptr) {
            EXPECT_TRUE(alive(w.engine()));
        }
        EXPECT_TRUE(endsbypolls(tp, w.engine(), 2));
        EXPECT_TRUE(endsbypolls(tp, w.helper(), 2));  // what it started goes with it
        const double end = tp.elapsed() + 2;
        while (spawnsending() && tp.elapsed() < end) tp.service();
        EXPECT_FALSE(spawnsending());  // and its keeper has been reaped
    }
}

TEST(Child, WhatAnEngineStartsEndsWithItAndWithTheNotebook) {
    test::TempDir dir;
    {
        TestPlatform tp;
        const Wrapped w(dir.path());
        ASSERT_EQ(w.start(), ChildStart::started);
        ASSERT_TRUE(startedwithin(w, 5));
        ASSERT_TRUE(alive(w.helper()));
        // The engine ends of itself (it is told to quit): its helper, in a session of its own, ends too.
        childwrite("quit\n");
        EXPECT_TRUE(endsbypolls(tp, w.helper(), 2));
        childend("quit\n", 0.5);
    }
    // The notebook killed outright: its engine and whatever that started die with it.
    std::remove((dir.path() + "/engine.pid").c_str());
    std::remove((dir.path() + "/helper.pid").c_str());
    const Wrapped w(dir.path(), "deaf");
    const pid_t notebook = ::fork();
    ASSERT_GE(notebook, 0);
    if (notebook == 0) {
        TestPlatform tp;
        if (w.start() != ChildStart::started) ::_exit(1);
        for (;;) ::pause();
    }
    const bool started = startedwithin(w, 5);
    ::kill(notebook, SIGKILL);
    ::waitpid(notebook, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(test::endswithin(w.engine(), 5));
    EXPECT_TRUE(test::endswithin(w.helper(), 5));
    ::kill(w.engine(), SIGKILL);
    ::kill(w.helper(), SIGKILL);
}

// The notebook is its orphans' reaper: an orphan handed to it that ends is
// reaped, while a child a library of the notebook started itself (in the
// notebook's own process group) is left for the library to wait for.
TEST(Child, OrphansHandedToTheNotebookAreReapedAndALibrarysChildIsLeftToIt) {
    test::TempDir dir;
    const std::string orphanfile = dir.path() + "/orphan.pid", ownfile = dir.path() + "/own.pid";
    int done[2];  // closed by the test when it has looked: the notebook waits for its child and ends
    ASSERT_EQ(::pipe(done), 0);
    const pid_t notebook = ::fork();
    ASSERT_GE(notebook, 0);
    if (notebook == 0) {
        ::close(done[1]);
        TestPlatform tp;
        reaporphans();
        watchchildsignal();
        // A library's child: it ends at once, and nobody here waits for it.
        const pid_t own = ::fork();
        if (own == 0) ::_exit(0);
        test::writefile(ownfile, std::to_string(own));
        // A helper that starts a process of its own session and goes: the
        // process is handed to the notebook, and ends a moment later.
        const std::string command = "setsid sh -c 'echo $$ > " + orphanfile + "; sleep 0.2' &";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::waitpid(helper, nullptr, 0);
        pollfd p{done[0], POLLIN, 0};
        for (int r = 0; r == 0 || (r < 0 && errno == EINTR);) {
            spawncollect();
            r = ::poll(&p, 1, 10);
        }
        ::waitpid(own, nullptr, 0);  // as the library would
        ::_exit(0);
    }
    ::close(done[0]);
    struct Ends {
        int fd;
        pid_t pid;
        ~Ends() {
            ::close(fd);
            ::waitpid(pid, nullptr, 0);
        }
    } ends{done[1], notebook};
    const auto readpid = [](const std::string& f) { return std::atoi(test::readfile(f).c_str()); };
    for (int i = 0; i < 500 && (readpid(orphanfile) <= 0 || readpid(ownfile) <= 0); ++i) ::usleep(10000);
    const int orphan = readpid(orphanfile), own = readpid(ownfile);
    ASSERT_GT(orphan, 0);
    // Gone, not even a zombie: reaped.
    bool reaped = false;
    for (int i = 0; i < 300 && !reaped; ++i, ::usleep(10000)) reaped = ::kill(orphan, 0) != 0;
    EXPECT_TRUE(reaped);
    EXPECT_EQ(::kill(own, 0), 0);  // still there, a zombie its library would wait for
    EXPECT_TRUE(test::endswithin(own, 0));
}

namespace {

// A program that is not there is told from one that failed otherwise, each
// time: the program's exec can fail before its keeper has told its number,
// and the two reports must not be read in each other's place.
TEST(Child, AMissingProgramIsNotFoundEveryTime) {
    test::Session s;
    const char* argv[] = {"/nonexistent/engine", nullptr};
    int wrong = 0;
    for (int i = 0; i < 300; ++i) {
        const ChildStart r = childstart(argv);
        if (r != ChildStart::notfound) ++wrong;
        if (r == ChildStart::started) childend("quit\n", 0);
    }
    EXPECT_EQ(wrong, 0) << "of 300 starts";
}

}  // namespace
