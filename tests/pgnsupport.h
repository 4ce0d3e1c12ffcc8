// What the PGN tests share: running the converter and pgn-extract as a user
// runs them, reading a study's files, and comparing two studies.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/gamefiles.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "platform/errors.h"
#include "tree/tree.h"

namespace lw::test {

struct Ran {
    int status = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spill(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A command run by the shell in the current folder.
inline Ran run(const std::string& command) {
    Ran r;
    const int status = std::system((command + " >run.out 2>run.err").c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp("run.out");
    r.err = slurp("run.err");
    std::remove("run.out");
    std::remove("run.err");
    return r;
}

inline std::string pgntool() { return LINEWISE_PGN; }

// pgn-extract, a PGN reader of its own, checks what the converter writes. It
// is found when the tests are built and must still be there when they run.
inline bool havepgnextract() { return std::strlen(PGN_EXTRACT) > 0 && ::access(PGN_EXTRACT, X_OK) == 0; }

// Whether the checks by pgn-extract can be made; without it they are left out
// and the test says so, once, while all its other checks still run.
inline bool checkedbypgnextract() {
    if (havepgnextract()) return true;
    static const ::testing::TestInfo* told = nullptr;
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != told) {
        told = now;
        std::printf("pgn-extract is not installed (scripts/packages installs it): its checks in this test are left out\n");
        ::testing::Test::RecordProperty("pgn-extract", "not installed: its checks were left out");
    }
    return false;
}

// pgn-extract reads the text: every game and move of it, with no failure (it
// warns when a game that ends in mate carries the result "*": not a failure).
inline bool pgnextractreads(const std::string& text, std::string& why) {
    spill("check.pgn", text);
    // Wide output lines: a word of a comment as long as a line is not broken again.
    const Ran r = run(std::string(PGN_EXTRACT) + " -s -w1000 check.pgn");
    std::remove("check.pgn");
    std::istringstream lines(r.err);
    std::string line, failures;
    while (std::getline(lines, line)) {
        if (line.rfind("Warning: Result of * is inconsistent with checkmate", 0) == 0) {
            std::getline(lines, line);  // the game it is about
            continue;
        }
        if (line.empty() || line.rfind("File check.pgn: Line number:", 0) == 0) continue;
        failures += line + "\n";
    }
    why = failures;
    const size_t games = [&] {
        size_t n = 0;
        for (size_t at = r.out.find("[Event "); at != std::string::npos; at = r.out.find("[Event ", at + 1)) ++n;
        return n;
    }();
    if (games == 0) why += "no game in pgn-extract's output\n";
    return r.status == 0 && failures.empty() && games > 0;
}

// The same as a check of the test, left out without pgn-extract.
inline void expectpgnextractreads(const std::string& text) {
    if (!checkedbypgnextract()) return;
    std::string why;
    EXPECT_TRUE(pgnextractreads(text, why)) << why << text;
}

// Long lines and escaped lines are what a PGN reader must never meet in our text.
inline void expectexportformat(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        EXPECT_LE(line.size(), static_cast<size_t>(PGNWIDTH)) << "line " << n << ": " << line;
        EXPECT_FALSE(!line.empty() && line[0] == '%') << "line " << n << ": " << line;
    }
}

inline Resume quiet(int) { return Resume::next; }

// Reads a study pair into the node store and line tables.
inline bool loadstudy(const char* name) {
    char gamefile[64], linefile[64];
    if (!studyfilenames(name, gamefile, linefile, 64)) return false;
    return readstudyfiles(gamefile, linefile) == PairRead::read;
}

// A study as the user sees it: every line by number with its branch point,
// its moves and the notes of its positions.
inline std::string describestudy(const Notes& notes) {
    std::ostringstream s;
    for (int line = 0; line <= highline; ++line) {
        if (line > 0 && linebranch[line].inuse != -1) continue;
        s << "line " << line;
        if (line > 0) s << " from " << linebranch[line].parentline << "/" << linebranch[line].branchnode;
        auto note = [&](int number) {
            auto it = notes.find({line, number});
            if (it != notes.end()) s << " {" << it->second << "}";
        };
        note(0);
        s << ":";
        for (int i = searchnode(-1, line), steps = 0; i < ENDINDEX && steps < ENDINDEX; i = nodes[i].nextindex, ++steps) {
            const NodeRecord& n = nodes[i];
            s << " " << n.number << "." << n.fromsquare << "-" << n.tosquare << n.special.c[0] << n.special.c[1] << "x" << n.material.c[0] << n.material.c[1];
            note(n.number);
        }
        s << "\n";
    }
    return s.str();
}

}  // namespace lw::test
