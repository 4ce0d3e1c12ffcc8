// What the folder's studies cost the analysis panel, in wall-clock time and
// memory: a folder of 100 studies of 1,000 half-moves (100 lines of ten),
// generated, then the first A, "also in" at each position shown, J to
// another study against G of it, and the memory the positions take. Prints
// "what: figure unit" lines for scripts/bench. With --games FILE it also
// writes 10,000 games that follow the studies for a while and then leave
// them, and leaves the folder in --folder DIR, for timing linewise-pgn check.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "chessfen.h"
#include "files/gamefiles.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "files/repertoire.h"
#include "moves.h"
#include "rules/chess.h"
#include "rules/san.h"
#include "shell/analysis.h"
#include "shell/dispatch.h"
#include "support.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/stepping.h"
#include "tree/tree.h"

using namespace lw;

namespace {

constexpr int STUDIES = 100;

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long residentkb() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long value = 0;
    while (f >> key) {
        if (key == "VmRSS:") {
            f >> value;
            return value;
        }
        std::getline(f, key);
    }
    return 0;
}

std::string movetext(int ply, const char* san, bool always) {
    const std::string number = std::to_string(ply / 2 + 1);
    if (ply % 2 == 0) return number + ". " + san + " ";
    return (always ? number + "... " : std::string()) + san + " ";
}

// The move a study of this seed plays at a ply: quiet moves where there are
// any, so that the lines go on. Studies whose seeds agree modulo 20 open alike.
Move choose(const Chess& c, int ply, int seed) {
    Move moves[MAXMOVES];
    const int n = test::quietmoves(c, moves);
    return n == 0 ? Move{} : moves[(ply * 7 + seed * (ply < 2 ? 1 : 13)) % n];
}

// A study of 100 lines of ten half-moves: line 0, then variations of ten
// half-moves at each of its first ten plies.
std::string studypgn(int seed) {
    std::string pgn = "[Event \"S" + std::to_string(seed) + "\"]\n\n";
    Chess c;
    chessstart(c);
    int lines = 1;
    for (int ply = 0; ply < 10; ++ply) {
        const Move m = choose(c, ply, seed);
        char san[SANSIZE];
        writesan(c, m, san);
        pgn += movetext(ply, san, false);
        Move alts[MAXMOVES];
        const int n = legalmoves(c, alts);
        for (int a = 0, made = 0; a < n && lines < 100 && made < 11; ++a) {
            if (alts[a] == m) continue;
            Chess v = c;
            writesan(v, alts[a], san);
            std::string text = "( " + movetext(ply, san, true);
            playmove(v, alts[a]);
            for (int k = 1; k < 10; ++k) {
                const Move w = choose(v, ply + k, seed + a);
                if (w.from == 0) break;  // mate or stalemate: a shorter line
                writesan(v, w, san);
                text += movetext(ply + k, san, false);
                playmove(v, w);
            }
            pgn += text + ") ";
            ++lines, ++made;
        }
        playmove(c, m);
    }
    return pgn + "*\n";
}

void makefolder() {
    for (int s = 0; s < STUDIES; ++s) {
        Notes notes;
        std::string error, failed;
        if (!importpgn(studypgn(s), notes, error)) {
            std::fprintf(stderr, "repertoirespeed: study %d: %s\n", s, error.c_str());
            std::exit(1);
        }
        char name[16];
        std::snprintf(name, sizeof name, "S%03d", s);
        if (!writestudyfiles((std::string(name) + ".GAM").c_str(), (std::string(name) + ".HBD").c_str(), failed)) {
            std::fprintf(stderr, "repertoirespeed: %s cannot be written\n", failed.c_str());
            std::exit(1);
        }
    }
    rootreset();
}

// 10,000 games: each follows a study's line 0 for a while, then plays on at
// random (the same random moves for the same game).
void writegames(const char* path) {
    std::ofstream out(path, std::ios::binary);
    uint32_t rng = 12345;
    for (int g = 0; g < 10000; ++g) {
        const int seed = g % STUDIES, inside = 1 + g % 12;
        out << "[Event \"Bench\"]\n[White \"" << (g % 2 ? "Me" : "Them") << "\"]\n[Black \"" << (g % 2 ? "Them" : "Me")
            << "\"]\n[Result \"*\"]\n\n";
        Chess c;
        chessstart(c);
        std::string text;
        for (int ply = 0; ply < 80; ++ply) {
            Move moves[MAXMOVES];
            const int n = legalmoves(c, moves);
            if (n == 0) break;
            rng = rng * 1103515245u + 12345u;
            const Move m = ply < inside ? choose(c, ply, seed) : moves[(rng >> 8) % uint32_t(n)];
            char san[SANSIZE];
            writesan(c, m, san);
            text += movetext(ply, san, false);
            if (ply % 10 == 9) text += "\n";
            playmove(c, m);
        }
        out << text << "*\n\n";
    }
}

void runkey(char key) {
    runcommand(charkey(static_cast<uint8_t>(key)));
    drawsidepanel();
}

void typed(test::Session& s, const std::string& keys) {
    s.tp.move(test::PANELX, test::PANELY).wait(0.01);
    for (const char k : keys) s.tp.key(static_cast<uint8_t>(k)).wait(0.01);
    test::runloop(s.tp);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* gamesfile = nullptr;
    const char* folder = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--games") == 0) gamesfile = argv[i + 1];
        if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    }
    setenv("LINEWISE_ENGINE", "/nonexistent/engine", 1);
    unsetenv("LINEWISE_REPERTOIRE");
    unsetenv("LINEWISE_MYGAMES");
    test::Session s;
    s.tp.grace = 1e9;
    if (folder != nullptr && chdir(folder) != 0) {
        std::perror(folder);
        return 1;
    }
    const double made0 = now();
    makefolder();
    std::printf("folder of 100 studies of 1,000 half-moves, generated: %.0f ms\n", now() - made0);
    if (gamesfile != nullptr) writegames(gamesfile);
    // Files changed in the last two seconds are read again at every look
    // (their stamps may not show a change within the disk clock's tick): the
    // figures below are those of a folder whose studies were saved before.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    // The study shown: one of them, loaded with G, at its fifth half-move.
    typed(s, "GS000\rFFFF");
    const long before = residentkb();
    const double a0 = now();
    runkey('A');
    const double firsta = now() - a0;
    std::printf("first A, the opening table and the folder read: %.1f ms\n", firsta);
    std::printf("memory of the folder's positions: %.1f MB\n", double(repertoirebytes()) / (1 << 20));
    std::printf("resident memory, first A's growth: %.1f MB\n", double(residentkb() - before) / 1024);
    std::printf("resident memory with the folder held: %.1f MB\n", double(residentkb()) / 1024);

    // "Also in" for each position shown, stepping along every line.
    int positions = 0;
    double stepping = 0, looks = 0;
    for (int line = 0; line <= highline; ++line) {
        gotoline(line);
        analysispoll();
        for (int k = 0; k < 10; ++k) {
            const double t0 = now();
            stepmove("F");
            analysispoll();
            stepping += now() - t0;
            ++positions;
        }
    }
    std::printf("also in, each position shown (a step, the panel worked out and drawn): %.3f ms\n", stepping / positions);
    const double r0 = now();
    for (int i = 0; i < 20; ++i) repertoirerefresh();
    looks = (now() - r0) / 20;
    std::printf("the folder looked at again, nothing changed: %.3f ms\n", looks);
    double f0 = now();
    repertoireahead();
    std::printf("the cache written while the program waits after the first A: %.1f ms\n", now() - f0);
    repertoirereset();
    f0 = now();
    repertoirerefresh();
    std::printf("the folder taken from the cache, alone: %.1f ms\n", now() - f0);
    for (const auto& e : std::filesystem::directory_iterator(std::string(std::getenv("XDG_CACHE_HOME")) + "/linewise"))
        std::filesystem::remove(e.path());
    repertoirereset();
    f0 = now();
    repertoirerefresh();
    std::printf("the folder read whole, alone: %.1f ms\n", now() - f0);
    repertoireahead();
    repertoirereset();
    f0 = now();
    double piece = 0;
    for (bool more = true; more;) {
        const double p0 = now();
        more = repertoireahead();
        piece = now() - p0 > piece ? now() - p0 : piece;
    }
    std::printf("the folder read ahead from the cache: %.1f ms, the longest piece %.1f ms\n", now() - f0, piece);

    // J to another study that shares the position shown, against G of it,
    // each typed as the user types it and run through the main loop.
    double jtime = 0, gtime = 0;
    int jumps = 0;
    for (int round = 0; round < 10; ++round) {
        typed(s, "GS000\r");
        runkey('A');
        const std::string shownbefore = gamename;
        const double j0 = now();
        typed(s, "J");  // after the first move: studies 20, 40... open alike
        jtime += now() - j0;
        if (std::string(gamename) == shownbefore) {
            std::fprintf(stderr, "repertoirespeed: J went nowhere\n");
            return 1;
        }
        const std::string target(gamename, std::strlen(gamename) - 4);
        runkey('A');  // off
        const double g0 = now();
        typed(s, "G" + target + "\r");
        gtime += now() - g0;
        ++jumps;
    }
    std::printf("J to another study: %.1f ms\n", jtime / jumps);
    std::printf("G of that study: %.1f ms\n", gtime / jumps);
    analysisend();
    return 0;
}
