/*
 * Gives the tests a program running in a temporary folder of its own, ways to look at its screen
 * and files, and ready-made study tables. The current directory is shared by the whole process, so
 * relative paths here and in the tests depend on the folder that was entered last. The screen
 * helpers read the graphics memory directly, and the study builder writes straight into the global
 * tree tables, so both need a session that has been started.
 */
#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <cstring>

#include "graphics/render.h"
#include "rules/chess.h"
#include "tree/tree.h"
#include "platform/display.h"
#include "platform/files.h"
#include "shell/program.h"

namespace lw::test {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/linewise-test-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    path_ = made != nullptr ? made : "/tmp";
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    if (::chdir(path_.c_str()) != 0) std::abort();
}

// Leaves the folder before deleting it; the error code overload keeps a failed removal from
// throwing out of a destructor.
TempDir::~TempDir() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The folder is declared before the platform, so it is entered first and removed last. Both
// variables must be set before startup for it to see them.
Session::Session(bool study, const char* commandline) {
    tp.data = LINEWISE_TEST_DATA;
    // The settings file of the test's own folder (none unless a test writes
    // it), never the settings of whoever runs the tests; the cache likewise.
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.path() + "/cache").c_str(), 1);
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
    // 61 bytes of eight pixels are x 0 to 487; the length is explicit, so zero bytes are kept.
    for (int row = 0; row < SCREENH; ++row) bits.append(reinterpret_cast<const char*>(mem + row * (SCREENW / 8)), 61);
    return bits;
}

std::string redrawnboard() {
    // Pixels 0 to 480 are 481, which take 61 bytes in each of the 200 rows, with four bytes
    // besides.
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

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// return.
void writefile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool endswithin(int pid, double seconds) {
    const auto ended = [pid] {
        // Read as the system gives it: a process that ends while its file is read fails the read.
        char text[1024];
        const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::read(fd, text, sizeof text);
        if (fd >= 0) ::close(fd);
        const std::string stat = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
        // The process name stands in parentheses and may itself hold one, so the last is sought;
        // the state letter is two characters on.
        const size_t close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
    };
    for (int i = 0; i < seconds * 100; ++i, ::usleep(10000))
        if (ended()) return true;
    return ended();
}

// The low byte comes first: 1000 gives E8 03, and -1 gives FF FF.
static std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string noderecord(int number, int line, int from, int to, const char* material, const char* special, int next,
                       int prev) {
    return le16(number) + le16(line) + le16(from) + le16(to) + std::string(material, 2) + std::string(special, 2) +
           le16(next) + le16(prev);
}

void largeststudy(int seed) {
    Chess c;
    chessstart(c);
    int slot = 0;
    for (int line = 0; line < LINES; ++line) {
        linebranch[line] = line == 0 ? BranchRecord{-1, -1, -1}
                                     : BranchRecord{-1, static_cast<int16_t>(slot), static_cast<int16_t>(line - 1)};
        for (int cell = 11; cell <= 88; ++cell) linestart[line][cell] = c.pos[cell];
        encodebranch(line, slot);
        for (int k = 0; k < 10; ++k, ++slot) {
            // Quiet moves where there are any, so that the game goes on to its 1000th half-move.
            Move moves[MAXMOVES];
            const int all = legalmoves(c, moves);
            int n = 0;
            // Packs the quiet moves at the front of the same array. If there are none, nothing was
            // overwritten and the whole list still serves.
            for (int i = 0; i < all; ++i)
                if (c.pos[moves[i].to] == MT && moves[i].promo == 0) moves[n++] = moves[i];
            if (n == 0) n = all;
            if (n == 0) return;
            const Move m = moves[(slot * 7 + seed * 3) % n];
            Code copy[100], material;
            std::memcpy(copy, c.pos, sizeof copy);
            const int lastfrom = slot > 0 ? nodes[slot - 1].fromsquare : 0;
            const int lastto = slot > 0 ? nodes[slot - 1].tosquare : 0;
            // Played on a copy, because the position itself advances only through playmove below.
            const Code kind = notebookplay(copy, m.from, m.to, m.promo, lastfrom, lastto, material);
            NodeRecord& r = nodes[slot];
            r.number = slot + 1;
            r.line = line;
            r.fromsquare = m.from;
            r.tosquare = m.to;
            r.material = material;
            r.special = kind;
            // Forward links stop at each line's tenth move, while back links cross lines: slot 9
            // ends its line, yet slot 10 points back to 9.
            r.nextindex = k == 9 ? ENDINDEX : slot + 1;
            r.previndex = slot - 1;
            playmove(c, m);
        }
    }
    highline = 99;
}

void filessettled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (bool recent = true; recent && std::chrono::steady_clock::now() < deadline;) {
        recent = false;
        const auto look = [&recent](const char* folder) {
            // Stamps are combined with OR, so one recent file is enough for another round; the
            // flag travels as a pointer because the callback captures nothing.
            hostfolderfiles(
                folder, [](const char*, const FileStamp& s, void* r) { *static_cast<bool*>(r) |= s.recent; }, &recent);
        };
        look(".");
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.is_directory()) look(e.path().c_str());
        if (recent) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace lw::test
