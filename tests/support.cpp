#include "support.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <cstring>

#include "graphics/render.h"
#include "platform/platform.h"
#include "shell/program.h"

namespace lw::test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/linewise-test-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    path_ = made != nullptr ? made : "/tmp";
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    if (::chdir(path_.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Session::Session(bool study, const char* commandline) {
    tp.data = LINEWISE_TEST_DATA;
    startup(commandline);
    if (study) studysetup();
}

std::string screenbits() { return std::string(reinterpret_cast<const char*>(graphicsmemory()), SCREENBYTES); }

std::string textat(int row, int col, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(screenchar(row, col + i));
    return s;
}


std::string boardbits() {
    const uint8_t* mem = graphicsmemory();
    std::string bits;
    for (int row = 0; row < SCREENH; ++row) bits.append(reinterpret_cast<const char*>(mem + row * (SCREENW / 8)), 61);
    return bits;
}

std::string redrawnboard() {
    static uint8_t saved[4 + 200 * 61];
    Code live[100], shown[100];
    std::memcpy(live, board, sizeof live);
    std::memcpy(shown, screenboard, sizeof shown);
    getimage(0, 0, 480, 199, saved, sizeof saved);
    cls();
    fullredraw(live);
    const std::string bits = boardbits();
    cls();
    putimage(0, 0, saved);
    std::memcpy(board, live, sizeof live);
    std::memcpy(screenboard, shown, sizeof shown);
    return bits;
}

}  // namespace lw::test
