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

// The text shown at a row from a column (graphics or text mode), `len` characters.
std::string textat(int row, int col, int len);

}  // namespace lw::test
