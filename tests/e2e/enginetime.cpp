// Times of the analysis panel against the same engine driven directly, for
// scripts/bench. Every time is milliseconds of the real-time clock, so that
// the parts, run as separate processes, can be set side by side.
//
//   linewise_enginetime relay LOG ENGINE [ARGS...]
//       Runs ENGINE as the program's engine, passing every line both ways,
//       and writes to LOG "go T" for each "go" the program sends, "info T"
//       for the first "info ... depth" line after it, "bestmove T" for each
//       "bestmove", "> T TEXT" for the program's other commands and "< T TEXT"
//       for the engine's other answers (not its "info" and "option" lines).
//   linewise_enginetime start ENGINE [ARGS...]
//       The engine's own start, as a script would drive it: every command
//       at once ("uci", "isready", the position after 1. e4, "go depth 24");
//       prints the time to its first "info ... depth" line.
//   linewise_enginetime line DEPTH ENGINE [ARGS...] < MOVES
//       The positions of a line (its moves in UCI on standard input, one
//       line), the initial one first, each searched to DEPTH as a script
//       would drive the engine: "position", "go", wait for "bestmove".
//       Prints the time from the first position to the last "bestmove".
//   linewise_enginetime watch WINDOW REGION MS [KEY]
//       Looks at the region WxH+X+Y of the window every 0.2 ms for MS ms and
//       prints "change T" each time it differs from the look before; with a
//       key, first "key T" and the key given with xdotool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + t.tv_nsec / 1e6;
}

struct Engine {
    pid_t pid = -1;
    int in = -1, out = -1;
};

Engine spawn(char** argv) {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) std::exit(1);
    Engine e;
    e.pid = fork();
    if (e.pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        close(to[1]);
        close(from[0]);
        execvp(argv[0], argv);
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    e.in = to[1];
    e.out = from[0];
    return e;
}

void say(const Engine& e, const std::string& text) {
    const std::string line = text + "\n";
    if (write(e.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
}

// Lines from a descriptor, as they come.
struct Lines {
    int fd;
    std::string have;
    bool next(std::string& line) {
        for (;;) {
            const size_t end = have.find('\n');
            if (end != std::string::npos) {
                line = have.substr(0, end);
                have.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) return false;
            have.append(chunk, static_cast<size_t>(n));
        }
    }
};

bool isinfo(const std::string& line) { return line.rfind("info ", 0) == 0 && line.find(" depth ") != std::string::npos; }

int relay(int argc, char** argv) {
    if (argc < 4) return 2;
    FILE* log = std::fopen(argv[2], "a");
    if (log == nullptr) return 1;
    std::signal(SIGPIPE, SIG_IGN);
    const Engine e = spawn(argv + 3);
    bool owed = false;  // the first "info" after a "go" is still to come
    std::string fromprogram, fromengine;
    for (;;) {
        pollfd p[2] = {{0, POLLIN, 0}, {e.out, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        char chunk[4096];
        if (p[0].revents != 0) {
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) break;
            fromprogram.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = fromprogram.find('\n')) != std::string::npos;) {
                const std::string line = fromprogram.substr(0, end + 1);
                fromprogram.erase(0, end + 1);
                if (line.rfind("go", 0) == 0) {
                    std::fprintf(log, "go %.3f\n", now());
                    owed = true;
                } else {
                    std::fprintf(log, "> %.3f %s", now(), line.c_str());
                }
                if (write(e.in, line.data(), line.size()) < 0) break;
            }
        }
        if (p[1].revents != 0) {
            const ssize_t n = read(e.out, chunk, sizeof chunk);
            if (n <= 0) break;
            fromengine.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = fromengine.find('\n')) != std::string::npos;) {
                const std::string line = fromengine.substr(0, end + 1);
                fromengine.erase(0, end + 1);
                if (owed && isinfo(line)) {
                    std::fprintf(log, "info %.3f\n", now());
                    owed = false;
                }
                if (line.rfind("bestmove", 0) == 0) std::fprintf(log, "bestmove %.3f\n", now());
                else if (line.rfind("info", 0) != 0 && line.rfind("option", 0) != 0) std::fprintf(log, "< %.3f %s", now(), line.c_str());
                if (write(1, line.data(), line.size()) < 0) break;
            }
            std::fflush(log);
        }
    }
    close(e.in);
    waitpid(e.pid, nullptr, 0);
    return 0;
}

int start(int argc, char** argv) {
    if (argc < 3) return 2;
    const double t0 = now();
    const Engine e = spawn(argv + 2);
    say(e, "uci\nisready\nposition startpos moves e2e4\ngo depth 24");
    Lines in{e.out, ""};
    std::string line;
    while (in.next(line))
        if (isinfo(line)) break;
    std::printf("%.1f\n", now() - t0);
    say(e, "stop\nquit");
    waitpid(e.pid, nullptr, 0);
    return 0;
}

int line(int argc, char** argv) {
    if (argc < 4) return 2;
    const int depth = std::atoi(argv[2]);
    char text[65536];
    const std::string moves = std::fgets(text, sizeof text, stdin) != nullptr ? text : "";
    const Engine e = spawn(argv + 3);
    Lines in{e.out, ""};
    std::string reply;
    say(e, "uci");
    while (in.next(reply) && reply.rfind("uciok", 0) != 0) {
    }
    say(e, "ucinewgame\nisready");
    while (in.next(reply) && reply.rfind("readyok", 0) != 0) {
    }
    // The initial position, then one more move each time.
    std::string played;
    size_t at = 0;
    const double t0 = now();
    int positions = 0;
    for (;;) {
        say(e, "position startpos" + (played.empty() ? "" : " moves" + played) + "\ngo depth " + std::to_string(depth));
        ++positions;
        while (in.next(reply) && reply.rfind("bestmove", 0) != 0) {
        }
        while (at < moves.size() && (moves[at] == ' ' || moves[at] == '\n')) ++at;
        if (at >= moves.size()) break;
        const size_t end = moves.find_first_of(" \n", at);
        played += " " + moves.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? moves.size() : end;
    }
    std::printf("%.1f %d\n", now() - t0, positions);
    say(e, "quit");
    waitpid(e.pid, nullptr, 0);
    return 0;
}

XImage* look(Display* d, Window w, int x, int y, int width, int height) {
    return XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
}

bool same(XImage* a, XImage* b, int width, int height) {
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (XGetPixel(a, i, j) != XGetPixel(b, i, j)) return false;
    return true;
}

int watch(int argc, char** argv) {
    int w = 0, h = 0, x = 0, y = 0;
    if (argc < 5 || std::sscanf(argv[3], "%dx%d+%d+%d", &w, &h, &x, &y) != 4) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const double length = std::atof(argv[4]);
    XImage* before = look(d, window, x, y, w, h);
    if (before == nullptr) return 1;
    const double t0 = now();
    if (argc > 5) {
        std::printf("key %.3f\n", t0);
        if (fork() == 0) {
            execlp("xdotool", "xdotool", "key", argv[5], static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    while (now() - t0 < length) {
        XImage* image = look(d, window, x, y, w, h);
        if (image == nullptr) break;
        if (!same(image, before, w, h)) {
            std::printf("change %.3f\n", now());
            XDestroyImage(before);
            before = image;
        } else {
            XDestroyImage(image);
        }
        usleep(200);
    }
    std::fflush(stdout);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "relay") return relay(argc, argv);
    if (what == "start") return start(argc, argv);
    if (what == "line") return line(argc, argv);
    if (what == "watch") return watch(argc, argv);
    std::fprintf(stderr, "usage: linewise_enginetime relay LOG ENGINE... | start ENGINE... | line DEPTH ENGINE... | "
                         "watch WINDOW REGION MS [KEY]\n");
    return 2;
}
