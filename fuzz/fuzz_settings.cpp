// The settings file read as every program reads it at its start: whatever
// its bytes, each setting it gives has its setting's form and bounds, and
// what is wrong with it is named by its line (or as the file's own fault).
// The number of engine lines kept in it, as the panel's key keeps it, reads
// back as kept, and every other setting reads as before.
//
// Input: the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "platform/hostsettings.h"

using namespace lw;

namespace {

struct Bounds {
    const char* name;
    char form;  // 't' text, 'n' number, 's' AxB, 'l' engine lines, 'o' options
    long low, high;
};

constexpr Bounds SETTINGS[] = {
    {"LINEWISE_SCALE", 's', 1, 8},          {"LINEWISE_PRINTER", 't', 0, 0},
    {"LINEWISE_DATA", 't', 0, 0},           {"LINEWISE_DATA_DEFAULT", 't', 0, 0},
    {"LINEWISE_ENGINE", 't', 0, 0},         {"LINEWISE_ENGINE_HASH", 'n', 1, 65536},
    {"LINEWISE_ENGINE_DEPTH", 'n', 1, 245}, {"LINEWISE_ENGINE_THREADS", 'n', 1, 1024},
    {"LINEWISE_ENGINE_TIME", 'n', 1, 3600000}, {"LINEWISE_ENGINE_LINES", 'l', 1, 5},
    {"LINEWISE_ENGINE_OPTIONS", 'o', 0, 0}, {"LINEWISE_ECO", 't', 0, 0},
    {"LINEWISE_SPEECH", 't', 0, 0},         {"LINEWISE_GAMES", 't', 0, 0},
    {"LINEWISE_BOOK", 't', 0, 0},           {"LINEWISE_REPERTOIRE", 't', 0, 0},
    {"LINEWISE_MYGAMES", 't', 0, 0},
};
constexpr int COUNT = sizeof SETTINGS / sizeof SETTINGS[0];
std::string before[COUNT];

bool blank(char c) { return c == ' ' || c == '\t'; }

// A value as the file gives it: trimmed, without its comment, within bounds.
void checkvalue(const Bounds& b, const char* v) {
    const size_t len = std::strlen(v);
    LW_REQUIRE(len > 0 && !blank(v[0]) && !blank(v[len - 1]));
    LW_REQUIRE(std::strchr(v, '\n') == nullptr && std::strstr(v, " #") == nullptr && std::strstr(v, "\t#") == nullptr);
    long n = 0;
    switch (b.form) {
    case 'n':
    case 'l':
        LW_REQUIRE(hostsettingnumber(b.name, n) && n >= b.low && n <= b.high);
        if (b.form == 'l') LW_REQUIRE(n != 4);
        break;
    case 's': {
        int x = 0, y = 0;
        LW_REQUIRE(std::sscanf(v, "%dx%d", &x, &y) == 2 && x >= b.low && x <= b.high && y >= b.low && y <= b.high);
        break;
    }
    case 'o':
        for (const char* p = v; *p != 0;) {  // a ';' may end the list
            const char* eq = std::strchr(p, '=');
            const char* end = std::strchr(p, ';');
            LW_REQUIRE(eq != nullptr && eq != p && (end == nullptr || eq < end));
            if (end == nullptr) break;
            p = end + 1;
        }
        break;
    default: break;
    }
}

void checkproblems(long lines) {
    const char* const* texts = nullptr;
    const int n = hostsettingsproblems(&texts);
    LW_REQUIRE(n >= 0 && n <= 8);
    for (int i = 0; i < n; ++i) {
        long line = 0;
        int used = 0;
        const bool online = std::sscanf(texts[i], "settings line %ld: %n", &line, &used) == 1 && used > 0;
        LW_REQUIRE(online ? line >= 1 && line <= lines : std::strncmp(texts[i], "settings file: ", 15) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::machine();
    static const bool home = [] {
        fuzz::inputfile("x", nullptr, 0);  // the fuzzer's own current folder
        char here[512];
        if (::getcwd(here, sizeof here) == nullptr) return false;
        for (const Bounds& b : SETTINGS) ::unsetenv(b.name);
        ::setenv("XDG_CONFIG_HOME", here, 1);
        ::mkdir("linewise", 0700);
        return true;
    }();
    LW_REQUIRE(home);
    fuzz::inputfile("linewise/settings", data, size);
    hostsettingsload();
    long lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    checkproblems(lines);
    for (int i = 0; i < COUNT; ++i) {
        const char* v = hostsetting(SETTINGS[i].name);
        if (v != nullptr) checkvalue(SETTINGS[i], v);
        before[i] = v == nullptr ? "\n(none)" : v;
    }

    static const char* const kept[] = {"1", "2", "3", "5"};
    const char* value = kept[size > 0 ? data[0] % 4 : 0];
    if (!hostsettingkeep("LINEWISE_ENGINE_LINES", value)) {
        LW_REQUIRE(size + 32 > 16384);  // a file that would grow longer than is read is left as it is
        return 0;
    }
    hostsettingsload();
    for (int i = 0; i < COUNT; ++i) {
        const char* v = hostsetting(SETTINGS[i].name);
        if (std::strcmp(SETTINGS[i].name, "LINEWISE_ENGINE_LINES") == 0) LW_REQUIRE(v != nullptr && std::strcmp(v, value) == 0);
        else LW_REQUIRE(before[i] == (v == nullptr ? "\n(none)" : v));
    }
    return 0;
}
