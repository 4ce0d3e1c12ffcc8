#include "shell/analysis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/openings.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "rules/san.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace lw {

int16_t analysisshown = 0;
EngineSettings enginesettings;

namespace {

// ---------------------------------------------------------------- state

// The engine's conversation: what it owes us decides what its lines mean.
enum class Engine : uint8_t {
    none,        // not started (or ended)
    handshake,   // "uci" sent, waiting for "uciok"
    readying,    // options sent with "isready", waiting for "readyok"
    idle,        // no search
    placing,     // "position" sent with "isready": what comes before "readyok" is stale
    searching,   // "go depth N" sent
    stopping,    // "stop" sent, waiting for "bestmove": what comes before it is stale
};

Engine engine = Engine::none;
double asked = 0;            // when the answer the engine owes was asked for
double lastdraw = -1, offsince = 0;
bool newgame = true;         // "ucinewgame" before the next position
bool dirty = false;          // the panel needs drawing
bool urgent = false;         // ... at once (a new position, a first evaluation)
bool chesslegal = false;     // the position shown may be sent to the engine
int garbage = 0;             // lines in a row that mean nothing
uint32_t wanted = 0, sent = 0;  // generations of the position shown and of the one searched
// Whether a silent search is alive: "isready" must be answered at once, also
// while the engine searches. The answers to these questions are counted, so
// that none is taken for the "readyok" that ends the stale output of a search.
double heard = 0;            // when the engine last wrote anything
double probed = 0;           // when the question was asked
bool probing = false;        // asked, and nothing heard since
int probesowed = 0;          // "readyok"s owed for questions asked
char enginename[20];
char failure[64];            // why there is no engine, "" when none was tried

AnalysisView view;

// What the position shown is, to notice when it changes.
struct Shown {
    int place;
    NodeRecord record;
    int16_t line, number;
};
Shown shown{-3, {}, -1, -1};

constexpr int MOVESTEXT = 8 * NODESLOTS + 64;
char positiontext[MOVESTEXT];    // "position startpos moves e2e4 ..."
Chess shownchess;                 // the position shown, as chess has it
int showndepth = 0;

char linebuf[4096];
int linelen = 0;
bool linetoolong = false;

// Seconds since a reading of the clock, which counts from midnight.
double since(double then) {
    double d = clockreading() - then;
    if (d < -1) d += 86400;
    return d;
}

bool engineowes() {
    return engine == Engine::handshake || engine == Engine::readying || engine == Engine::placing ||
           engine == Engine::stopping;
}

void setfailure(const char* text) {
    std::snprintf(failure, sizeof failure, "%s", text);
    dirty = urgent = true;
}

// What the panel says in place of an evaluation.
void refreshstatus() {
    const char* text = "";
    if (!chesslegal)
        text = "not a legal chess position";
    else if (engine == Engine::none)
        text = failure;
    else if (engine == Engine::handshake || engine == Engine::readying)
        text = "Engine starting";
    if (std::strcmp(view.status, text) != 0) {
        std::snprintf(view.status, sizeof view.status, "%s", text);
        dirty = true;
    }
}

void clearevaluation() {
    view.depth = 0;
    view.score[0] = 0;
    view.line[0] = 0;
    dirty = true;
}

// A command to the engine; one that has gone is noticed by the next read, which reaps it.
void send(const char* text) { childwrite(text); }

// The engine's pipe wakes the program while an answer or a search is going on.
void watch() { childwatch(engineowes() || engine == Engine::searching); }

// The engine is ended, whatever state it is in, and the panel says why. One
// that failed is killed at once, one that is done with asked to quit first;
// either way nothing waits for it here.
void dropengine(const char* why) {
    if (why == nullptr)
        childend("quit\n", enginesettings.grace);
    else
        childend(nullptr, 0);
    engine = Engine::none;
    view.searching = false;
    enginename[0] = 0;
    newgame = true;
    if (why != nullptr) {
        clearevaluation();
        setfailure(why);
    }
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

// A whole number from a setting, when it is one within the bounds.
void readsetting(const char* name, int low, int high, int& value) {
    const char* text = hostsetting(name);
    if (text == nullptr) return;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end != text && *end == 0 && v >= low && v <= high) value = static_cast<int>(v);
}

void startengine() {
    readsetting("LINEWISE_ENGINE_HASH", 1, 65536, enginesettings.hash);
    readsetting("LINEWISE_ENGINE_DEPTH", 1, 245, enginesettings.depth);
    static char store[1024];
    const char* argv[17];
    const char* setting = hostsetting("LINEWISE_ENGINE");
    ChildStart started = ChildStart::notfound;
    if (setting != nullptr) {
        if (splitwords(setting, store, sizeof store, argv, 17) > 0) started = childstart(argv);
    } else {
        // Debian's engine: on the PATH, or where Debian puts games.
        const char* onpath[] = {"stockfish", nullptr};
        const char* games[] = {"/usr/games/stockfish", nullptr};
        started = childstart(onpath);
        if (started == ChildStart::notfound) started = childstart(games);
    }
    if (started != ChildStart::started) {
        engine = Engine::none;
        clearevaluation();
        setfailure(setting != nullptr ? "LINEWISE_ENGINE cannot be started"
                                      : "No engine: install stockfish or set LINEWISE_ENGINE");
        return;
    }
    engine = Engine::handshake;
    garbage = 0;
    linelen = 0;
    linetoolong = false;
    enginename[0] = 0;
    newgame = true;
    sent = 0;
    asked = heard = clockreading();
    probing = false;
    probesowed = 0;
    failure[0] = 0;
    send("uci\n");
    watch();
}

// ---------------------------------------------------------------- the position shown

void writeuci(Move m, char* out) {
    out[0] = static_cast<char>('a' + m.from % 10 - 1);
    out[1] = static_cast<char>('0' + m.from / 10);
    out[2] = static_cast<char>('a' + m.to % 10 - 1);
    out[3] = static_cast<char>('0' + m.to / 10);
    int n = 4;
    if (m.promo != 0) out[n++] = static_cast<char>(m.promo - 'A' + 'a');
    out[n] = 0;
}

bool readuci(const char* t, Move& m) {
    if (std::strlen(t) < 4) return false;
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' || t[3] > '8')
        return false;
    m.from = static_cast<int16_t>((t[1] - '0') * 10 + (t[0] - 'a' + 1));
    m.to = static_cast<int16_t>((t[3] - '0') * 10 + (t[2] - 'a' + 1));
    m.promo = 0;
    if (t[4] != 0) {
        const char* promos = "qrbn";
        const char* at = std::strchr(promos, t[4]);
        if (at == nullptr || t[5] != 0) return false;
        m.promo = static_cast<char>(*at - 'a' + 'A');
    }
    return true;
}

void describeopening(int place) {
    view.opening[0] = 0;
    if (openingsload() != OpeningsState::ready) return;
    static int16_t path[NODESLOTS + 1];
    const int n = placepath(place, path, NODESLOTS + 1);
    // The deepest position of the way here that the table knows.
    for (int i = n - 1; i >= 0; --i) {
        const Place& p = placeof(path[i]);
        if (!p.known) break;
        if (const Opening* o = openingof(p.key)) {
            std::snprintf(view.opening, sizeof view.opening, "%s %s", o->eco, o->name);
            return;
        }
    }
}

void describeplaces(int place) {
    PlaceRef refs[3];
    view.places = sameplaces(place, refs, 3);
    for (int i = 0; i < 3; ++i) {
        view.placeline[i] = i < view.places ? refs[i].line : -1;
        view.placenumber[i] = i < view.places ? refs[i].number : -1;
    }
}

void describeposition(int place) {
    const Place& p = placeof(place);
    shownchess = p.chess;
    showndepth = p.depth;
    chesslegal = p.known && p.legal;
    positiontext[0] = 0;
    if (!chesslegal) return;
    static int16_t path[NODESLOTS + 1];
    const int n = placepath(place, path, NODESLOTS + 1);
    if (n < 0) {
        chesslegal = false;
        return;
    }
    int len = std::snprintf(positiontext, sizeof positiontext, "position startpos%s", n > 0 ? " moves" : "");
    for (int i = 0; i < n && len < MOVESTEXT - 8; ++i) {
        positiontext[len++] = ' ';
        writeuci(moveofnode(path[i]), positiontext + len);
        len += static_cast<int>(std::strlen(positiontext + len));
    }
    positiontext[len++] = '\n';
    positiontext[len] = 0;
}

// The position shown has changed: all the panel says of it is worked out again.
void newposition(int place) {
    placesround();
    describeopening(place);
    describeplaces(place);
    describeposition(place);
    ++wanted;
    clearevaluation();
    view.searching = false;
    dirty = urgent = true;
}

bool positionchanged(int& place) {
    place = currentplace();
    const NodeRecord none{};
    const NodeRecord& r = place >= 0 ? nodes[place] : none;
    if (place == shown.place && std::memcmp(&r, &shown.record, sizeof r) == 0 && shown.line == linenum &&
        shown.number == nodenum)
        return false;
    shown.place = place;
    shown.record = r;
    shown.line = linenum;
    shown.number = nodenum;
    return true;
}

// ---------------------------------------------------------------- the engine's lines

// "+0.35" or "-#5" from White's side; the engine speaks for the side to move.
void scoretext(bool mate, long value, char* out, size_t size) {
    // A lying engine's numbers are kept to what fits the row.
    if (value > 99999) value = 99999;
    if (value < -99999) value = -99999;
    if (!shownchess.white) value = -value;
    if (mate) {
        // "mate 0": the side to move is mated already.
        const bool whitewins = value == 0 ? !shownchess.white : value > 0;
        std::snprintf(out, size, "%s#%ld", whitewins ? "" : "-", value < 0 ? -value : value);
        return;
    }
    const long a = value < 0 ? -value : value;
    std::snprintf(out, size, "%c%ld.%02ld", value < 0 ? '-' : '+', a / 100, a % 100);
}

// The engine's best line in SAN, with move numbers, as long as its moves are legal.
void pvtext(char** words, int count) {
    Chess c = shownchess;
    int ply = showndepth;
    int len = 0;
    view.line[0] = 0;
    for (int i = 0; i < count; ++i) {
        Move m;
        if (!readuci(words[i], m) || !islegal(c, m)) break;
        char san[SANSIZE];
        writesan(c, m, san);
        char word[32];
        const int number = ply / 2 + 1;
        if (c.white)
            std::snprintf(word, sizeof word, "%s%d.%s", len > 0 ? " " : "", number, san);
        else if (i == 0)
            std::snprintf(word, sizeof word, "%d...%s", number, san);
        else
            std::snprintf(word, sizeof word, " %s", san);
        const int wl = static_cast<int>(std::strlen(word));
        if (len + wl >= static_cast<int>(sizeof view.line)) break;
        std::memcpy(view.line + len, word, static_cast<size_t>(wl) + 1);
        len += wl;
        playmove(c, m);
        ++ply;
    }
}

int splitline(char* text, char** words, int max) {
    int n = 0;
    for (char* p = std::strtok(text, " \t"); p != nullptr && n < max; p = std::strtok(nullptr, " \t")) words[n++] = p;
    return n;
}

bool isnumber(const char* t) {
    if (*t == '-' || *t == '+') ++t;
    if (*t == 0) return false;
    for (; *t != 0; ++t)
        if (*t < '0' || *t > '9') return false;
    return true;
}

// An "info" line of the search of the position shown.
void info(char** w, int n) {
    int depth = -1;
    bool mate = false, scored = false;
    long value = 0;
    int pv = -1;
    for (int i = 1; i < n; ++i) {
        if (std::strcmp(w[i], "depth") == 0 && i + 1 < n && isnumber(w[i + 1])) {
            depth = std::atoi(w[++i]);
        } else if (std::strcmp(w[i], "multipv") == 0 && i + 1 < n) {
            if (std::strcmp(w[++i], "1") != 0) return;  // only the best line
        } else if (std::strcmp(w[i], "score") == 0 && i + 2 < n && isnumber(w[i + 2])) {
            if (std::strcmp(w[i + 1], "cp") != 0 && std::strcmp(w[i + 1], "mate") != 0) return;
            mate = w[i + 1][0] == 'm';
            value = std::atol(w[i + 2]);
            scored = true;
            i += 2;
        } else if (std::strcmp(w[i], "pv") == 0) {
            pv = i + 1;
            break;
        } else if (std::strcmp(w[i], "string") == 0) {
            return;
        }
    }
    if (!scored || depth < 0) return;
    const bool first = view.depth == 0;
    view.depth = depth;
    scoretext(mate, value, view.score, sizeof view.score);
    if (pv > 0) pvtext(w + pv, n - pv);
    dirty = true;
    if (first) urgent = true;
    // The depth limit, for an engine that does not keep it: the search ends
    // here and its evaluation stays shown.
    if (depth >= enginesettings.depth && engine == Engine::searching) {
        send("stop\n");
        engine = Engine::stopping;
        asked = clockreading();
    }
}

void engineline(char* text) {
    char* words[160];
    const int n = splitline(text, words, 160);
    if (n == 0) return;
    const char* w = words[0];
    bool known = true;
    if (std::strcmp(w, "id") == 0) {
        if (n >= 3 && std::strcmp(words[1], "name") == 0 && engine == Engine::handshake) {
            std::snprintf(enginename, sizeof enginename, "%s", words[2]);
            for (int i = 3; i < n && std::strlen(enginename) + std::strlen(words[i]) + 1 < sizeof enginename; ++i) {
                std::strcat(enginename, " ");
                std::strcat(enginename, words[i]);
            }
        }
    } else if (std::strcmp(w, "uciok") == 0) {
        if (engine == Engine::handshake) {
            char option[64];
            send("setoption name Threads value 1\n");
            std::snprintf(option, sizeof option, "setoption name Hash value %d\n", enginesettings.hash);
            send(option);
            send("isready\n");
            engine = Engine::readying;
            asked = clockreading();
        }
    } else if (std::strcmp(w, "readyok") == 0) {
        if (probesowed > 0) {
            // The answer to a question asked during a search: it comes before
            // any asked later, and ends nothing.
            --probesowed;
        } else if (engine == Engine::readying) {
            engine = Engine::idle;
            dirty = true;
        } else if (engine == Engine::placing && (sent != wanted || analysisshown == 0)) {
            engine = Engine::idle;  // the position changed meanwhile: the new one goes next
        } else if (engine == Engine::placing) {
            // The engine stops by itself at the depth limit, also while the
            // program waits in a prompt and reads none of its lines.
            char go[32];
            std::snprintf(go, sizeof go, "go depth %d\n", enginesettings.depth);
            send(go);
            engine = Engine::searching;
            view.searching = true;
            heard = clockreading();
        }
    } else if (std::strcmp(w, "bestmove") == 0 && n >= 2) {
        if (engine == Engine::stopping || engine == Engine::searching) {
            engine = Engine::idle;
            view.searching = false;
            dirty = true;
        }
    } else if (std::strcmp(w, "info") == 0) {
        if (engine == Engine::searching && sent == wanted) info(words, n);
    } else if (std::strcmp(w, "option") != 0 && std::strcmp(w, "copyprotection") != 0 &&
               std::strcmp(w, "registration") != 0) {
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
            dropengine(engine == Engine::none ? nullptr : "Engine ended");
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
                if (engine == Engine::none) return;
                continue;
            }
            if (linelen < static_cast<int>(sizeof linebuf) - 1)
                linebuf[linelen++] = c == 0 || c == '\t' ? ' ' : c;
            else
                linetoolong = true;
        }
        if (garbage > 200) {
            dropengine("Engine wrote nonsense: stopped");
            return;
        }
    }
}

// A search that has gone silent is asked whether the engine is alive; one
// that does not answer in time has hung.
void checkalive() {
    if (probing && since(probed) > enginesettings.answer) {
        dropengine("Engine hung: stopped");
    } else if (!probing && since(heard) >= enginesettings.quiet) {
        send("isready\n");
        ++probesowed;
        probing = true;
        probed = clockreading();
    }
}

// The position shown, to the engine, once it may hear it.
void drive() {
    if (engine == Engine::searching && sent != wanted) {
        send("stop\n");
        engine = Engine::stopping;
        asked = clockreading();
        view.searching = false;
    }
    if (engine == Engine::idle && sent != wanted && analysisshown != 0) {
        sent = wanted;
        if (chesslegal) {
            if (newgame) send("ucinewgame\n");
            newgame = false;
            send(positiontext);
            send("isready\n");
            engine = Engine::placing;
            asked = clockreading();
        }
    }
    if (engineowes() && since(asked) > enginesettings.answer) dropengine("Engine did not answer: stopped");
    if (engine == Engine::searching) checkalive();
    watch();
}

// ---------------------------------------------------------------- the panel

// Text in rows from column 62, 19 columns wide, broken between words; every
// row written to its end. Returns the rows used.
int writewrapped(int row, int rows, const char* text) {
    constexpr int WIDTH = 19;
    const char* p = text;
    int used = 0;
    for (int r = 0; r < rows; ++r) {
        char out[WIDTH + 1];
        std::memset(out, ' ', WIDTH);
        out[WIDTH] = 0;
        while (*p == ' ') ++p;
        int len = static_cast<int>(std::strlen(p));
        int take = len;
        if (take > WIDTH) {
            take = WIDTH;
            while (take > 0 && p[take] != ' ') --take;
            if (take == 0) take = WIDTH;
        }
        std::memcpy(out, p, static_cast<size_t>(take));
        p += take;
        if (take > 0) used = r + 1;
        locate(row + r, 62);
        writetext(out, WIDTH);
    }
    return used;
}

void writerow(int row, const char* text) { writewrapped(row, 1, text); }

void drawanalysis() {
    char text[64];
    // Rows 5 to 8: the opening.
    if (openingsload() == OpeningsState::missing)
        writewrapped(5, 4, "No opening table:  install pgn-extract or set LINEWISE_ECO");
    else if (view.opening[0] != 0)
        writewrapped(5, 4, view.opening);
    else
        writewrapped(5, 4, "No opening known");
    // Rows 9 to 13: the other places.
    writerow(9, view.places == 0 ? "Also in: none" : "Also in:         J");
    for (int i = 0; i < 3; ++i) {
        text[0] = 0;
        if (i < view.places) std::snprintf(text, sizeof text, "line %d node %d", view.placeline[i], view.placenumber[i]);
        writerow(10 + i, text);
    }
    text[0] = 0;
    if (view.places > 3) std::snprintf(text, sizeof text, "and %d more", view.places - 3);
    writerow(13, text);
    writerow(14, "");
    // Rows 15 to 21: the engine.
    if (view.status[0] != 0) {
        writewrapped(15, 6, view.status);
    } else if (view.depth > 0) {
        std::snprintf(text, sizeof text, "Depth %-4d%9s", view.depth, view.score);
        writerow(15, text);
        writewrapped(16, 5, view.line);
    } else {
        writerow(15, engine == Engine::none ? "" : "Searching");
        writewrapped(16, 5, "");
    }
    writerow(21, enginename);
}

void drawnow() {
    if (analysisshown == 0) return;
    drawanalysis();
    lastdraw = clockreading();
    dirty = urgent = false;
}

}  // namespace

const AnalysisView& analysisview() { return view; }

void analysisload() {
    analysisshown = 0;
    analysisrows = nullptr;
    engine = childrunning() ? engine : Engine::none;
    shown = Shown{-3, {}, -1, -1};
    view = AnalysisView{};
    failure[0] = 0;
    newgame = true;
    wanted = sent = 0;
}

void analysistoggle() {
    if (analysisshown != 0) {
        analysisoff();
        return;
    }
    analysisshown = -1;
    analysisrows = drawanalysis;
    // The engine first: it loads while the opening table is read.
    if (engine == Engine::none || !childrunning()) {
        if (engine != Engine::none) dropengine(nullptr);
        startengine();
    }
    openingsload();
    shown.place = -3;  // worked out afresh
    int place = 0;
    positionchanged(place);
    newposition(place);
    drive();
    refreshstatus();
    lastdraw = -1;
}

void analysisoff() {
    if (analysisshown == 0) return;
    analysisshown = 0;
    analysisrows = nullptr;
    offsince = clockreading();
    if (engine == Engine::searching) {
        send("stop\n");
        engine = Engine::stopping;
        asked = clockreading();
    }
    watch();
    // The command list is drawn by the caller over a blank panel.
    blanksidepanel(21);
}

void analysisnewstudy() {
    analysisoff();
    newgame = true;
    shown.place = -3;
}

void analysisjump() {
    placesround();
    PlaceRef first[1];
    if (sameplaces(currentplace(), first, 1) == 0) return;
    const int line = first[0].line, number = first[0].number;
    gotoline(line);
    for (int guard = 0; nodenum != number && guard < NODESLOTS; ++guard) {
        const int before = curindex;
        stepmove("F");
        if (curindex == before) break;
    }
}

namespace {

// When the panel must look again with no word from the engine (a question
// unanswered, a silent search, a redraw held back, the engine off for
// long): the platform, which sleeps until input, wakes by then.
void lookagain() {
    double due = -1;
    const auto at = [&due](double t) {
        if (due < 0 || t < due) due = t;
    };
    if (engineowes()) at(asked + enginesettings.answer);
    if (engine == Engine::searching) at(probing ? probed + enginesettings.answer : heard + enginesettings.quiet);
    if (dirty && analysisshown != 0 && lastdraw >= 0) at(lastdraw + 0.2);
    if (analysisshown == 0 && engine != Engine::none && engine != Engine::stopping) at(offsince + enginesettings.offlong);
    if (due >= 0) lookagainat(due + 0.001);  // just past it: the checks above are strict
}

void pollpanel() {
    if (engine == Engine::none && analysisshown == 0) return;
    if (engine != Engine::none) readengine();
    if (analysisshown != 0) {
        int place = 0;
        if (positionchanged(place)) newposition(place);
    } else if (engine != Engine::none && engine != Engine::stopping && since(offsince) > enginesettings.offlong) {
        dropengine(nullptr);  // off for long: the engine goes
        return;
    }
    if (engine != Engine::none) drive();
    refreshstatus();
    if (dirty && analysisshown != 0 && (urgent || lastdraw < 0 || since(lastdraw) >= 0.2)) drawnow();
}

}  // namespace

void analysispoll() {
    pollpanel();
    lookagain();
}

void analysisend() { dropengine(nullptr); }

}  // namespace lw
