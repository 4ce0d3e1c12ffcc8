// Times the Games page's lookups on a database: the moves from positions met
// along its own games (a game picked at random, a ply from 0 to 30), and the
// games through them. Drop the page cache before it for the first figure.
// Also counts the process's threads before the open, with the database open
// and after it is closed, and its resident memory after the lookups.
//
//   gameslookup DB [LOOKUPS]
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/gamesdb.h"
#include "rules/positionkey.h"

using namespace lw;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Stop {
    int ply;
    Chess at;
};

bool stopat(const Chess& before, Move, int ply, void* context) {
    Stop& s = *static_cast<Stop*>(context);
    s.at = before;
    return ply < s.ply;
}

int threads() {
    DIR* d = opendir("/proc/self/task");
    int n = 0;
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// A line of /proc/self/status, in kB: "VmRSS", "RssAnon".
long statuskb(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(name);
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    if (f != nullptr) std::fclose(f);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::string error;
    const int threadsbefore = threads();
    const double t0 = now();
    if (gamesopen(argv[1], error) != GamesState::open) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    static GamesMove rows[GAMESMOVES];
    static GamesGame games[100];  // as many as the Games page lists
    Chess start;
    chessstart(start);
    gamesmoves(start, positionkey(start), rows, GAMESMOVES);
    const double first = now() - t0;
    const uint64_t total = gamestotals().games;
    std::mt19937 rng(3);
    std::vector<double> moves, listed;
    for (int i = 0; i < lookups; ++i) {
        GamesRecord r;
        if (!gamesrecord(static_cast<uint32_t>(1 + rng() % total), r)) continue;
        Stop s{static_cast<int>(rng() % 31), start};
        gamesreplay(r, stopat, &s);
        const uint64_t key = positionkey(s.at);
        double a = now();
        gamesmoves(s.at, key, rows, GAMESMOVES);
        moves.push_back(now() - a);
        a = now();
        gamesgames(s.at, key, games, 100);
        listed.push_back(now() - a);
    }
    std::sort(moves.begin(), moves.end());
    std::sort(listed.begin(), listed.end());
    std::printf("open and first lookup %.1f ms; moves median %.2f ms, p99 %.2f ms; games median %.2f ms, p99 %.2f ms\n",
                first * 1e3, moves[moves.size() / 2] * 1e3, moves[moves.size() * 99 / 100] * 1e3,
                listed[listed.size() / 2] * 1e3, listed[listed.size() * 99 / 100] * 1e3);
    const int threadsopen = threads();
    const long kb = statuskb("VmRSS"), anon = statuskb("RssAnon");
    gamesclose();
    std::printf("threads: %d before the open, %d open, %d closed; resident %ld kB (anonymous %ld kB) with it open\n",
                threadsbefore, threadsopen, threads(), kb, anon);
}
