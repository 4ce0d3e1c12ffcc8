// What the tests share: a fresh program on the headless machine, in a
// directory of its own.
#pragma once

#include <string>

#include "platform/testplatform.h"

namespace lw::test {

// A temporary current directory for the duration of a test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

// A new machine, the program loaded and started up; with study true the study
// cycle has run up to the main loop (graphics screen, initial position).
struct Session {
    explicit Session(bool study = true, const char* commandline = "");
    TempDir dir;
    TestPlatform tp;
};

// Copy of the graphics memory, for bit-for-bit comparisons.
std::string screenbits();

// The board region of the graphics memory (x 0..487, rows 0..199): the board
// and the clip column, without the side panel's text.
std::string boardbits();
// The board region as a full redraw of the current `board` draws it: what the
// screen must show after every completed operation. Screen and tables are put
// back afterwards.
std::string redrawnboard();

// The text shown at a row from a column (graphics or text mode), `len` characters.
std::string textat(int row, int col, int len);

// A whole file's bytes (empty when it cannot be read), and a file made of bytes.
std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& bytes);

// Whether process `pid` ends (is gone, or a zombie its parent has not reaped
// yet) within `seconds` of real time: for processes outside the test platform.
bool endswithin(int pid, double seconds);

// One 16-byte record of the game file, from its layout: 16-bit little-endian
// integers and two-character texts.
std::string noderecord(int number, int line, int from, int to, const char* material, const char* special, int next,
                       int prev);

// The largest study: one game of 1000 half-moves (quiet moves where there
// are any) cut into 100 lines of ten, each branching at the end of the one
// before, in the tables. Another seed chooses other moves.
void largeststudy(int seed = 0);

// Until the files of the current folder and of the folders in it are more
// than two seconds old (their stamps trusted: see platform/files.h), at
// most five seconds of real time.
void filessettled();

}  // namespace lw::test
