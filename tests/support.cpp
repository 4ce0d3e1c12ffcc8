#include "support.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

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

}  // namespace lw::test
