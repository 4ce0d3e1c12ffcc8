// A UCI engine for the tests, that behaves as its scenario (the first
// argument) says:
//
//   good        answers as an engine should: a search gives "info" lines of
//               growing depth with the score and line of the arguments
//   slow        waits 0.15 s before "uciok", then as good
//   silent      never says anything
//   crash       one "info" line of a search, then dies
//   garbage     writes nonsense lines (and an overlong one) among good answers
//   flood       writes nonsense without end
//   stale       after "stop", "info" lines with a score of 99.99 before and (a little later) after "bestmove"
//   deaf        as good, but ignores "quit" and SIGTERM
//   hang        two "info" lines of a search, then nothing ever again: it reads
//               no command ("isready", "stop", "quit") and writes nothing
//   quiet       a search with 0.5 s of silence before each "info" line; "isready"
//               during it is answered 50 ms later, or, when "stop" comes first,
//               after "bestmove" and followed by a stale "info" line
//
// Further arguments: "cp N" or "mate N" (the score, for the side to move),
// "pv MOVES..." (the best line), "pv2 MOVES...", "pv3 ..." (the other lines;
// each line's score 20 below the one before), "fenpv MOVES..." (the best line
// of a position given as FEN), "pid FILE" (its process number written there),
// "log FILE" (every command it is given written there), and:
//
//   bare        announces no option but Hash (so no MultiPV: one line)
//   refuse NAME answers "setoption name NAME ..." with "No such option: NAME"
//   reverse     writes the lines of each depth from the last to the best
//   skip K      never writes line K
//   most K      has K lines at most, however many are asked for
//   rising      the score is a pawn for every move of the position searched
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string scenario = "good", score = "cp 35", pv = "e2e4 e7e5", fenpv = "";
std::string pvs[6];          // the lines after the best
std::string refused;         // the option it refuses
bool bare = false, reverse = false, rising = false;
int skip = 0, most = 99;
int multipv = 1;
bool fenposition = false;
int positionmoves = 0;
FILE* logfile = nullptr;
int depth = 0;
bool searching = false;
bool owed = false;     // "isready" heard during a search, not yet answered
double answerat = 0;  // when it is answered
double nextstep = 0;  // when the search's next line is written

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void nonsense() {
    say("\x01\x02 gibberish \xff\xfe info depth");
    say("bestmove");
    say(std::string(6000, 'x'));
    say("info depth x score cp y pv zz");
}

// The score of line k of the position searched.
std::string scoreof(int k) {
    const size_t blank = score.find(' ');
    const std::string kind = score.substr(0, blank);
    long value = std::atol(score.c_str() + blank + 1);
    if (rising) value = 100L * positionmoves;
    if (kind == "cp") value -= 20L * (k - 1);
    return kind + " " + std::to_string(value);
}

std::string pvof(int k) {
    if (k == 1) return fenposition && !fenpv.empty() ? fenpv : pv;
    return pvs[k].empty() ? pv : pvs[k];
}

void searchstep() {
    ++depth;
    if (scenario == "crash" && depth == 2) std::exit(3);
    if (scenario == "hang" && depth == 3) {
        for (;;) pause();
    }
    const int lines = multipv < most ? multipv : most;
    for (int i = 1; i <= lines; ++i) {
        const int k = reverse ? lines + 1 - i : i;
        if (k == skip) continue;
        say("info depth " + std::to_string(depth) + " seldepth " + std::to_string(depth + 2) + " multipv " +
            std::to_string(k) + " score " + scoreof(k) + " nodes 1000 pv " + pvof(k));
    }
    if (scenario == "garbage") nonsense();
    if (depth >= 60) searching = false;  // a search that ends by itself
}

void command(char* line) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (logfile != nullptr) {
        std::fprintf(logfile, "%s\n", line);
        std::fflush(logfile);
    }
    if (std::strcmp(line, "uci") == 0) {
        if (scenario == "silent") return;
        if (scenario == "slow") usleep(150000);
        if (scenario == "garbage") nonsense();
        say("id name Fake Engine");
        say("option name Hash type spin default 16 min 1 max 1024");
        if (!bare) {
            say("option name Threads type spin default 1 min 1 max 512");
            say("option name MultiPV type spin default 1 min 1 max 500");
            say("option name Skill Level type spin default 20 min 0 max 20");
            say("option name Ponder type check default false");
            say("option name Style type combo default Normal var Solid var Normal var Risky");
            say("option name Clear Hash type button");
            say("option name SyzygyPath type string default <empty>");
        }
        say("uciok");
    } else if (std::strncmp(line, "setoption name ", 15) == 0) {
        const std::string rest = line + 15;
        if (!refused.empty() && rest.compare(0, refused.size(), refused) == 0) say("No such option: " + refused);
        if (rest.rfind("MultiPV value ", 0) == 0) multipv = std::atoi(rest.c_str() + 14);
    } else if (std::strncmp(line, "position ", 9) == 0) {
        fenposition = std::strncmp(line, "position fen ", 13) == 0;
        const char* moves = std::strstr(line, " moves ");
        positionmoves = 0;
        for (const char* p = moves == nullptr ? "" : moves + 6; *p != 0; ++p) positionmoves += *p == ' ' ? 1 : 0;
    } else if (std::strcmp(line, "isready") == 0) {
        if (scenario == "silent") return;
        if (scenario == "quiet" && searching) {
            owed = true;
            answerat = now() + 0.05;
            return;
        }
        say("readyok");
    } else if (std::strncmp(line, "go", 2) == 0) {
        // It does not keep a depth limit: the notebook has to stop it.
        depth = 0;
        searching = true;
        nextstep = now() + (scenario == "quiet" ? 0.5 : 0.002);
    } else if (std::strcmp(line, "stop") == 0) {
        if (scenario == "stale") say("info depth 40 score cp 9999 pv " + pv);
        if (searching || scenario != "silent") say("bestmove " + pv.substr(0, 4));
        // Late, when the next position may have been sent already.
        if (scenario == "stale") usleep(30000), say("info depth 41 score cp 9999 pv " + pv);
        // The answer to "isready" after "bestmove", and stale output after it.
        if (owed) {
            usleep(30000);
            say("readyok");
            owed = false;
            usleep(30000);
            say("info depth 42 score cp 9999 pv " + pv);
        }
        searching = false;
    } else if (std::strcmp(line, "quit") == 0) {
        if (scenario != "deaf") std::exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) scenario = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "cp" || a == "mate") && i + 1 < argc) {
            score = a + " " + argv[++i];
        } else if (a == "pid" && i + 1 < argc) {
            FILE* f = std::fopen(argv[++i], "w");
            if (f != nullptr) {
                std::fprintf(f, "%d\n", static_cast<int>(getpid()));
                std::fclose(f);
            }
        } else if (a == "log" && i + 1 < argc) {
            logfile = std::fopen(argv[++i], "a");
        } else if (a == "pv" || a == "fenpv" || (a.size() == 3 && a.rfind("pv", 0) == 0 && a[2] >= '2' && a[2] <= '5')) {
            std::string& out = a == "pv" ? pv : a == "fenpv" ? fenpv : pvs[a[2] - '0'];
            out.clear();
            while (i + 1 < argc && std::strlen(argv[i + 1]) >= 4 && argv[i + 1][0] >= 'a' && argv[i + 1][0] <= 'h')
                out += (out.empty() ? "" : " ") + std::string(argv[++i]);
        } else if (a == "refuse" && i + 1 < argc) {
            refused = argv[++i];
        } else if ((a == "skip" || a == "most") && i + 1 < argc) {
            (a == "skip" ? skip : most) = std::atoi(argv[++i]);
        } else if (a == "bare" || a == "reverse" || a == "rising") {
            (a == "bare" ? bare : a == "reverse" ? reverse : rising) = true;
        }
    }
    if (scenario == "deaf") std::signal(SIGTERM, SIG_IGN);
    if (scenario == "flood") {
        // As fast as the pipe takes it: the program has hundreds of lines at its first read,
        // however little time a loaded machine gives this process.
        for (;;) say("what is this");
    }
    // Commands are read straight from the pipe, so that poll sees every one.
    static char buffer[65536];
    size_t have = 0;
    for (;;) {
        char* end = static_cast<char*>(std::memchr(buffer, '\n', have));
        if (end != nullptr) {
            *end = 0;
            command(buffer);
            const size_t used = static_cast<size_t>(end - buffer) + 1;
            std::memmove(buffer, buffer + used, have - used);
            have -= used;
            continue;
        }
        if (owed && now() >= answerat) {
            say("readyok");
            owed = false;
        }
        if (searching && now() >= nextstep) {
            searchstep();
            nextstep = now() + (scenario == "quiet" ? 0.5 : 0.002);
            continue;
        }
        pollfd p{0, POLLIN, 0};
        // Searching: wait for a command until the next line is due, else until one comes.
        double until = searching ? nextstep : 1e300;
        if (owed && answerat < until) until = answerat;
        int wait = -1;
        if (until < 1e299) {
            const double ms = (until - now()) * 1000;
            wait = ms <= 0 ? 0 : static_cast<int>(ms) + 1;
        }
        if (poll(&p, 1, wait) > 0) {
            const ssize_t r = read(0, buffer + have, sizeof buffer - 1 - have);
            if (r <= 0) {
                if (scenario == "deaf") {
                    for (;;) pause();
                }
                return 0;
            }
            have += static_cast<size_t>(r);
        }
    }
}
