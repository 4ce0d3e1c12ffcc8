#include "shell/analysisengine.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/child.h"
#include "platform/clock.h"
#include "platform/hostsettings.h"
#include "shell/analysis.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- state

// The conversation: what the engine owes decides what its lines mean.
enum class Talk : uint8_t {
    none,        // not started (or ended)
    handshake,   // "uci" sent, waiting for "uciok"
    idle,        // no search
    placing,     // "position" sent with "isready": what comes before "readyok" is stale
    searching,   // "go" sent
    stopping,    // "stop" sent, waiting for "bestmove": what comes before it is stale
};

Talk talk = Talk::none;
double asked = 0;            // when the answer the engine owes was asked for
double started = 0;          // when the search was asked for ("go")
bool newgame = true;         // "ucinewgame" before the next position
bool cancelled = false;      // placing: the search is not to start
bool limited = false;        // stopping: the search reached its limit (else it was stopped)
int garbage = 0;             // lines in a row that mean nothing
int multipv = 1;             // lines the engine gives now
int depthlimit = 24;         // where a search ends: the settings, read at the start
int timelimit = 0;           // ... or after this many milliseconds
int reached[MAXLINES];       // the depth each line of the search has reached
// Whether a silent search is alive: "isready" must be answered at once, also
// while the engine searches. The answers to these questions are counted, so
// that none is taken for the "readyok" that ends the stale output of a search.
double heard = 0;            // when the engine last wrote anything
double probed = 0;           // when the question was asked
bool probing = false;        // asked, and nothing heard since
int probesowed = 0;          // "readyok"s owed for questions asked
char name[20];
char failure[64];            // why there is no engine, "" when none was tried
char notice[64];

char linebuf[4096];
int linelen = 0;
bool linetoolong = false;

// The options the engine announced ("option name Hash type spin default 16 min 1 max 33554432").
enum class Kind : uint8_t { spin, check, combo, button, string };
struct Option {
    char name[40];
    Kind kind;
    long low, high;
    char value[40];   // its default: what the engine has until told otherwise
    char vars[160];   // a combo's values, each followed by a NUL
};
constexpr int OPTIONS = 64;
Option options[OPTIONS];
int optioncount = 0;

// Seconds since a reading of the clock, which counts from midnight.
double since(double then) {
    double d = clockreading() - then;
    if (d < -1) d += 86400;
    return d;
}

bool owes() {
    return talk == Talk::handshake || talk == Talk::placing || talk == Talk::stopping;
}

// A command; one to an engine that has gone is noticed by the next read, which reaps it.
void send(const char* text) { childwrite(text); }

// The engine's pipe wakes the program while an answer or a search is going on.
void watch() { childwatch(owes() || talk == Talk::searching); }

void setfailure(const char* text) {
    std::snprintf(failure, sizeof failure, "%s", text);
    analysischanged();
}

void setnotice(const char* format, const char* a, const char* b) {
    char text[sizeof notice];
    std::snprintf(text, sizeof text, format, a, b);
    std::fprintf(stderr, "linewise: %s\n", text);
    if (notice[0] == 0) std::snprintf(notice, sizeof notice, "%s", text);
}

// The engine is ended, whatever state it is in, and the panel says why. One
// that failed is killed at once, one that is done with asked to quit first;
// either way nothing waits for it here.
void drop(const char* why) {
    const bool searched = talk == Talk::placing || talk == Talk::searching || talk == Talk::stopping;
    if (why == nullptr)
        childend("quit\n", enginesettings.grace);
    else
        childend(nullptr, 0);
    talk = Talk::none;
    name[0] = 0;
    newgame = true;
    if (why != nullptr) setfailure(why);
    if (searched) analysisdone(false);
}

// ---------------------------------------------------------------- starting

// The words of the engine's command line; quotes keep blanks in a word.
int splitwords(const char* text, char* store, int storesize, const char** argv, int maxargs) {
    int argc = 0, used = 0;
    const char* p = text;
    while (*p != 0 && argc < maxargs - 1) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0) break;
        argv[argc++] = store + used;
        char quote = 0;
        while (*p != 0 && (quote != 0 || (*p != ' ' && *p != '\t'))) {
            if (quote == 0 && (*p == '"' || *p == '\'')) {
                quote = *p++;
                continue;
            }
            if (quote != 0 && *p == quote) {
                quote = 0;
                ++p;
                continue;
            }
            if (used < storesize - 1) store[used++] = *p;
            ++p;
        }
        if (used < storesize) store[used++] = 0;
    }
    argv[argc] = nullptr;
    return argc;
}

void readnumber(const char* setting, int& value) {
    long v = 0;
    if (hostsettingnumber(setting, v)) value = static_cast<int>(v);
}

// ---------------------------------------------------------------- options

const Option* optionnamed(const char* n) {
    // Option names are not case sensitive.
    for (int i = 0; i < optioncount; ++i)
        if (strcasecmp(options[i].name, n) == 0) return &options[i];
    return nullptr;
}

bool isnumber(const char* t) {
    if (*t == '-' || *t == '+') ++t;
    if (*t == 0) return false;
    for (; *t != 0; ++t)
        if (*t < '0' || *t > '9') return false;
    return true;
}

// "option name NAME type KIND [default D] [min A] [max B] [var V]...": the
// name and the values may hold blanks.
void announce(char** w, int n) {
    if (optioncount >= OPTIONS) return;
    Option o{};
    o.kind = Kind::string;
    int i = 1;
    if (i >= n || std::strcmp(w[i], "name") != 0) return;
    for (++i; i < n && std::strcmp(w[i], "type") != 0; ++i) {
        if (o.name[0] != 0 && std::strlen(o.name) + 1 < sizeof o.name) std::strcat(o.name, " ");
        if (std::strlen(o.name) + std::strlen(w[i]) < sizeof o.name) std::strcat(o.name, w[i]);
    }
    if (o.name[0] == 0 || i + 1 >= n) return;
    const char* kind = w[++i];
    o.kind = std::strcmp(kind, "spin") == 0     ? Kind::spin
             : std::strcmp(kind, "check") == 0  ? Kind::check
             : std::strcmp(kind, "combo") == 0  ? Kind::combo
             : std::strcmp(kind, "button") == 0 ? Kind::button
                                                : Kind::string;
    size_t vars = 0;
    for (++i; i < n; ++i) {
        if (std::strcmp(w[i], "min") == 0 && i + 1 < n && isnumber(w[i + 1])) {
            o.low = std::atol(w[++i]);
        } else if (std::strcmp(w[i], "max") == 0 && i + 1 < n && isnumber(w[i + 1])) {
            o.high = std::atol(w[++i]);
        } else if (std::strcmp(w[i], "default") == 0 && i + 1 < n) {
            std::snprintf(o.value, sizeof o.value, "%s", w[++i]);
        } else if (std::strcmp(w[i], "var") == 0 && i + 1 < n) {
            const size_t len = std::strlen(w[++i]);
            if (vars + len + 2 <= sizeof o.vars) {
                std::memcpy(o.vars + vars, w[i], len + 1);
                vars += len + 1;
            }
        }
    }
    options[optioncount++] = o;
}

// Whether a value suits an announced option; why not in `why`.
bool suits(const Option& o, const char* value, char* why, size_t size) {
    switch (o.kind) {
    case Kind::spin: {
        std::snprintf(why, size, "not %ld to %ld", o.low, o.high);
        if (!isnumber(value)) return false;
        const long v = std::atol(value);
        return v >= o.low && v <= o.high;
    }
    case Kind::check:
        std::snprintf(why, size, "not true or false");
        return std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0;
    case Kind::combo:
        std::snprintf(why, size, "not offered");
        for (const char* v = o.vars; *v != 0; v += std::strlen(v) + 1)
            if (strcasecmp(v, value) == 0) return true;
        return false;
    case Kind::button:
    case Kind::string: return true;
    }
    return false;
}

void setoption(const Option& o, const char* value) {
    char text[256];
    if (o.kind == Kind::button)
        std::snprintf(text, sizeof text, "setoption name %s\n", o.name);
    else
        std::snprintf(text, sizeof text, "setoption name %s value %s\n", o.name, value);
    send(text);
}

// A number the program gives an option: passed when the engine has the
// option and it is within the option's bounds. `given`: the user asked for it.
void numberoption(const char* option, int value, bool given) {
    const Option* o = optionnamed(option);
    char text[24], why[48];
    std::snprintf(text, sizeof text, "%d", value);
    if (o == nullptr) {
        if (given) setnotice("no option %s%s", option, "");
        return;
    }
    if (!suits(*o, text, why, sizeof why)) {
        char both[80];
        std::snprintf(both, sizeof both, "%s %s", option, text);
        setnotice("%s: %s", both, why);
        return;
    }
    // What it has already needs no telling (a new hash or thread pool costs the engine's start time).
    if (std::strcmp(o->value, text) != 0) setoption(*o, text);
}

// LINEWISE_ENGINE_OPTIONS: "Name=value;Name=value", each passed when the
// engine has that option and the value suits it.
void givenoptions() {
    const char* list = hostsetting("LINEWISE_ENGINE_OPTIONS");
    if (list == nullptr) return;
    char item[200];
    for (const char* p = list; *p != 0;) {
        const char* end = std::strchr(p, ';');
        const size_t len = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        std::snprintf(item, sizeof item, "%.*s", static_cast<int>(len), p);
        p = end == nullptr ? p + len : end + 1;
        char* eq = std::strchr(item, '=');
        if (eq == nullptr) continue;  // the settings' reading has said so
        *eq = 0;
        const char* value = eq + 1;
        const Option* o = optionnamed(item);
        char why[48];
        if (o == nullptr) {
            setnotice("no option %.40s%s", item, "");
        } else if (strcasecmp(o->name, "MultiPV") == 0) {
            setnotice("%s: C sets it%s", o->name, "");
        } else if (!suits(*o, value, why, sizeof why)) {
            char both[80];
            std::snprintf(both, sizeof both, "%.30s %.20s", o->name, value);
            setnotice("%s: %s", both, why);
        } else {
            setoption(*o, value);
        }
    }
}

void sendoptions() {
    long v = 0;
    const bool threads = hostsettingnumber("LINEWISE_ENGINE_THREADS", v);
    numberoption("Threads", threads ? static_cast<int>(v) : enginesettings.threads, threads);
    const bool hash = hostsettingnumber("LINEWISE_ENGINE_HASH", v);
    numberoption("Hash", hash ? static_cast<int>(v) : enginesettings.hash, hash);
    givenoptions();
    multipv = 1;  // an engine's default: one line until told otherwise
}

// ---------------------------------------------------------------- the engine's lines

int splitline(char* text, char** words, int max) {
    int n = 0;
    for (char* p = std::strtok(text, " \t"); p != nullptr && n < max; p = std::strtok(nullptr, " \t")) words[n++] = p;
    return n;
}

// A number the engine gives, kept within `most` either way: whatever a lying
// engine says, a score turns to White's side and into a kept score without
// overflow, and a depth or line number reads as no other.
long bounded(const char* t, long most) {
    const long v = std::strtol(t, nullptr, 10);
    return v > most ? most : v < -most ? -most : v;
}

void stopsearch(bool atlimit) {
    send("stop\n");
    talk = Talk::stopping;
    limited = atlimit;
    asked = clockreading();
}

// An "info" line of the search asked for.
void info(char** w, int n) {
    EngineInfo e{1, -1, false, 0, nullptr, 0};
    bool scored = false;
    for (int i = 1; i < n; ++i) {
        if (std::strcmp(w[i], "depth") == 0 && i + 1 < n && isnumber(w[i + 1])) {
            e.depth = static_cast<int>(bounded(w[++i], 100000));
        } else if (std::strcmp(w[i], "multipv") == 0 && i + 1 < n) {
            if (!isnumber(w[++i])) return;
            e.line = static_cast<int>(bounded(w[i], 100000));
        } else if (std::strcmp(w[i], "score") == 0 && i + 2 < n && isnumber(w[i + 2])) {
            if (std::strcmp(w[i + 1], "cp") != 0 && std::strcmp(w[i + 1], "mate") != 0) return;
            e.mate = w[i + 1][0] == 'm';
            e.value = bounded(w[i + 2], 1000000);
            scored = true;
            i += 2;
        } else if (std::strcmp(w[i], "pv") == 0) {
            e.pv = w + i + 1;
            e.pvcount = n - i - 1;
            break;
        } else if (std::strcmp(w[i], "string") == 0) {
            return;
        }
    }
    if (!scored || e.depth < 0 || e.line < 1 || e.line > multipv) return;
    if (timelimit == 0 && e.depth > depthlimit) {
        if (talk == Talk::searching) stopsearch(true);
        return;
    }
    analysisinfo(e);
    // The depth limit, for an engine that does not keep it: the search ends
    // once every line has reached it, in whatever order they come, or (above)
    // one goes beyond it, where the engine gives fewer lines.
    if (e.line <= MAXLINES && e.depth > reached[e.line - 1]) reached[e.line - 1] = e.depth;
    bool all = true;
    for (int k = 0; k < multipv && k < MAXLINES; ++k) all = all && reached[k] >= depthlimit;
    if (timelimit == 0 && all && talk == Talk::searching) stopsearch(true);
}

void readyok() {
    if (probesowed > 0) {
        // The answer to a question asked during a search: it comes before
        // any asked later, and ends nothing.
        --probesowed;
    } else if (talk == Talk::placing && cancelled) {
        talk = Talk::idle;
        analysisdone(false);
    } else if (talk == Talk::placing) {
        // The engine stops by itself at the limit, also while the program
        // waits in a prompt and reads none of its lines.
        char go[40];
        if (timelimit > 0)
            std::snprintf(go, sizeof go, "go movetime %d\n", timelimit);
        else
            std::snprintf(go, sizeof go, "go depth %d\n", depthlimit);
        send(go);
        for (int& d : reached) d = 0;
        talk = Talk::searching;
        started = heard = clockreading();
    }
}

void engineline(char* text) {
    char* words[160];
    const int n = splitline(text, words, 160);
    if (n == 0) return;
    const char* w = words[0];
    bool known = true;
    if (std::strcmp(w, "id") == 0) {
        if (n >= 3 && std::strcmp(words[1], "name") == 0 && talk == Talk::handshake) {
            std::snprintf(name, sizeof name, "%s", words[2]);
            for (int i = 3; i < n && std::strlen(name) + std::strlen(words[i]) + 1 < sizeof name; ++i) {
                std::strcat(name, " ");
                std::strcat(name, words[i]);
            }
        }
    } else if (std::strcmp(w, "option") == 0) {
        if (talk == Talk::handshake) announce(words, n);
    } else if (std::strcmp(w, "uciok") == 0) {
        if (talk == Talk::handshake) {
            // Ready for a search at once: the options go before its position,
            // and the "isready" after the position waits for them too.
            sendoptions();
            talk = Talk::idle;
            analysischanged();
        }
    } else if (std::strcmp(w, "readyok") == 0) {
        readyok();
    } else if (std::strcmp(w, "bestmove") == 0 && n >= 2) {
        if (talk == Talk::stopping || talk == Talk::searching) {
            const bool finished = talk == Talk::searching || limited;
            talk = Talk::idle;
            analysisdone(finished);
        }
    } else if (std::strcmp(w, "info") == 0) {
        if (talk == Talk::searching) info(words, n);
    } else if (n >= 3 && (std::strcmp(w, "No") == 0 || std::strcmp(w, "Unknown") == 0)) {
        // An option refused ("No such option: Threads"): said, not counted as nonsense.
        char said[64] = "";
        for (int i = 0; i < n && std::strlen(said) + std::strlen(words[i]) + 2 < sizeof said; ++i) {
            if (i > 0) std::strcat(said, " ");
            std::strcat(said, words[i]);
        }
        setnotice("engine: %s%s", said, "");
    } else if (std::strcmp(w, "copyprotection") != 0 && std::strcmp(w, "registration") != 0) {
        known = false;
    }
    garbage = known ? 0 : garbage + 1;
}

// Lines the engine has written since the last poll.
void readengine() {
    char chunk[4096];
    for (int rounds = 0; rounds < 16; ++rounds) {
        const int got = childread(chunk, sizeof chunk);
        if (got < 0) {
            drop(talk == Talk::none ? nullptr : "Engine ended");
            return;
        }
        if (got == 0) return;
        heard = clockreading();
        probing = false;
        for (int i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n' || c == '\r') {
                if (!linetoolong && linelen > 0) {
                    linebuf[linelen] = 0;
                    engineline(linebuf);
                } else if (linetoolong) {
                    ++garbage;
                }
                linelen = 0;
                linetoolong = false;
                if (talk == Talk::none) return;
                continue;
            }
            if (linelen < static_cast<int>(sizeof linebuf) - 1)
                linebuf[linelen++] = c == 0 || c == '\t' ? ' ' : c;
            else
                linetoolong = true;
        }
        if (garbage > 200) {
            drop("Engine wrote nonsense: stopped");
            return;
        }
    }
}

// A search that has gone silent is asked whether the engine is alive; one
// that does not answer in time has hung.
void checkalive() {
    if (probing && since(probed) > enginesettings.answer) {
        drop("Engine hung: stopped");
    } else if (!probing && since(heard) >= enginesettings.quiet) {
        send("isready\n");
        ++probesowed;
        probing = true;
        probed = clockreading();
    }
}

// When the engine must be looked at again with no word from it (an answer
// owed, a silent search's question, a time limit it may not keep): the
// platform, which sleeps until input or the engine's output, wakes by then.
void lookagain() {
    double due = -1;
    const auto at = [&due](double t) {
        if (due < 0 || t < due) due = t;
    };
    if (owes()) at(asked + enginesettings.answer);
    if (talk == Talk::searching) {
        at(probing ? probed + enginesettings.answer : heard + enginesettings.quiet);
        if (timelimit > 0) at(started + timelimit / 1000.0 + enginesettings.answer);
    }
    if (due >= 0) lookagainat(due + 0.001);  // just past it: the checks are strict
}

void pollengine() {
    if (talk == Talk::none) return;
    readengine();
    if (talk == Talk::none) return;
    // The time limit, for an engine that does not keep it.
    if (talk == Talk::searching && timelimit > 0 && since(started) > timelimit / 1000.0 + enginesettings.answer)
        stopsearch(true);
    if (owes() && since(asked) > enginesettings.answer) {
        drop("Engine did not answer: stopped");
        return;
    }
    if (talk == Talk::searching) checkalive();
    watch();
}

}  // namespace

EngineState enginestate() {
    switch (talk) {
    case Talk::none: return EngineState::none;
    case Talk::handshake: return EngineState::starting;
    case Talk::idle: return EngineState::idle;
    default: return EngineState::busy;
    }
}

void engineload() {
    if (!childrunning()) talk = Talk::none;
    failure[0] = 0;
    newgame = true;
}

bool enginestart() {
    if (talk != Talk::none && childrunning()) return true;
    if (talk != Talk::none) drop(nullptr);
    depthlimit = enginesettings.depth;
    timelimit = enginesettings.time;
    readnumber("LINEWISE_ENGINE_DEPTH", depthlimit);
    readnumber("LINEWISE_ENGINE_TIME", timelimit);
    static char store[1024];
    constexpr int WORDS = 64;
    const char* argv[WORDS];
    const char* setting = hostsetting("LINEWISE_ENGINE");
    ChildStart result = ChildStart::notfound;
    if (setting != nullptr) {
        if (splitwords(setting, store, sizeof store, argv, WORDS) > 0) result = childstart(argv);
    } else {
        // Debian's engine: on the PATH, or where Debian puts games.
        const char* onpath[] = {"stockfish", nullptr};
        const char* games[] = {"/usr/games/stockfish", nullptr};
        result = childstart(onpath);
        if (result == ChildStart::notfound) result = childstart(games);
    }
    if (result != ChildStart::started) {
        talk = Talk::none;
        setfailure(setting != nullptr ? "LINEWISE_ENGINE cannot be started"
                                      : "No engine: install stockfish or set LINEWISE_ENGINE");
        return false;
    }
    talk = Talk::handshake;
    garbage = 0;
    linelen = 0;
    linetoolong = false;
    name[0] = 0;
    notice[0] = 0;
    optioncount = 0;
    multipv = 1;
    newgame = false;  // an engine just started has seen no game
    asked = heard = clockreading();
    probing = false;
    probesowed = 0;
    failure[0] = 0;
    send("uci\n");
    watch();
    return true;
}

void enginequit() {
    if (talk == Talk::none && !childrunning()) return;
    drop(nullptr);
}

void enginesearch(const char* position, int lines) {
    if (talk != Talk::idle) return;
    if (newgame) send("ucinewgame\n");
    newgame = false;
    const Option* m = optionnamed("MultiPV");
    if (m == nullptr) lines = 1;
    if (lines != multipv) {
        char text[24];
        std::snprintf(text, sizeof text, "%d", lines);
        setoption(*m, text);
        multipv = lines;
    }
    send(position);
    send("\nisready\n");
    talk = Talk::placing;
    cancelled = false;
    asked = clockreading();
    watch();
}

void enginestop() {
    if (talk == Talk::placing) cancelled = true;
    if (talk == Talk::searching) stopsearch(false);
    watch();
}

void enginenewgame() { newgame = true; }

void enginepoll() {
    pollengine();
    lookagain();
}

const char* enginefailure() { return failure; }
const char* enginename() { return name; }
const char* enginenotice() { return notice; }

int enginedepth() { return depthlimit; }
int enginetime() { return timelimit; }

int enginelinesmost() {
    const Option* m = optionnamed("MultiPV");
    if (m == nullptr || m->kind != Kind::spin) return 1;
    return m->high < 1 ? 1 : m->high > 5 ? 5 : static_cast<int>(m->high);
}

}  // namespace lw
