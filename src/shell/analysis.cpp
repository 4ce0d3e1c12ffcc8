#include "shell/analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "files/gamecheck.h"
#include "files/gamefiles.h"
#include "files/openings.h"
#include "files/repertoire.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "rules/san.h"
#include "shell/program.h"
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

// The engine is ended, whatever state it is in, and the panel says why.
void dropengine(const char* why) {
    childend("quit\n", enginesettings.grace);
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

// Whether a study of the folder is the study shown (its places come from memory).
bool isshown(int study) {
    const char* name = repertoirestudy(study).gamefile;
    const char* dot = std::strchr(gamename, '.');
    const size_t stem = dot != nullptr ? size_t(dot - gamename) : std::strlen(gamename);
    return stem > 0 && std::strlen(name) == stem + 4 && strncasecmp(name, gamename, stem) == 0;
}

// The folder looked at again, at most once a second while positions change.
double lastlook = -1;
void lookatfolder(bool now) {
    if (!now && lastlook >= 0 && since(lastlook) < 1) return;
    repertoirerefresh();
    lastlook = clockreading();
    while (const RepertoireNotice* n = repertoirenotice()) panelnotice("Study skipped:", n->file, n->why);
}

// The first of the places of other studies with the position of `place`.
const RepertoirePlace* otherplaces(int place, int& count) {
    count = 0;
    const Place& p = placeof(place);
    if (!p.known) return nullptr;
    const RepertoirePlace* first = nullptr;
    const int n = repertoireat(p.key, first);
    const RepertoirePlace* firstother = nullptr;
    for (int i = 0; i < n; ++i) {
        if (isshown(first[i].study)) continue;
        if (count++ == 0) firstother = first + i;
    }
    return firstother;
}

// The games of LINEWISE_MYGAMES, counted by the position each left the
// folder's studies after: counted again when the file or the studies change.
std::vector<DepartureCount> mygames;
uint32_t mygamesfor = 0;
FileStamp mygamesstamp;
bool mygamesread = false;

void countmygames() {
    const char* name = hostsetting("LINEWISE_MYGAMES");
    if (name == nullptr) {
        mygamesread = false;
        return;
    }
    FileStamp stamp;
    const bool there = hostfilestamp(name, stamp);
    if (mygamesread && mygamesfor == repertoirechanges() && stamp == mygamesstamp && !stamp.recent) return;
    mygamesread = true;
    mygamesfor = repertoirechanges();
    mygamesstamp = stamp;
    std::string error;
    long offset = 0;
    // Only a regular file, read a bounded piece at a time: never a wait on a FIFO or a device.
    const bool read = there && countdepartures(
                                   [&](char* buffer, long size) {
                                       const long got = readhostfile(name, offset, buffer, size);
                                       if (got > 0) offset += got;
                                       return got;
                                   },
                                   "", mygames, error);
    if (!read) {
        mygames.clear();
        const char* slash = std::strrchr(name, '/');
        panelnotice("Cannot read file:", slash != nullptr ? slash + 1 : name, "(LINEWISE_MYGAMES)");
    }
}

int mygamesat(int place) {
    const Place& p = placeof(place);
    if (!mygamesread || !p.known) return 0;
    const auto at = std::lower_bound(mygames.begin(), mygames.end(), p.key,
                                     [](const DepartureCount& c, uint64_t k) { return c.key < k; });
    return at != mygames.end() && at->key == p.key ? at->games : 0;
}

void describeplaces(int place) {
    view.mygames = mygamesread ? mygamesat(place) : -1;
    PlaceRef refs[3];
    const int own = sameplaces(place, refs, 3);
    int count = 0;
    const RepertoirePlace* other = otherplaces(place, count);
    view.places = own + count;
    for (int i = 0; i < 3; ++i) {
        view.placestudy[i][0] = 0;
        view.placeline[i] = view.placenumber[i] = -1;
        if (i < own) {
            view.placeline[i] = refs[i].line;
            view.placenumber[i] = refs[i].number;
            continue;
        }
        while (other != nullptr && i < view.places && isshown(other->study)) ++other;
        if (other == nullptr || i >= view.places) continue;
        std::snprintf(view.placestudy[i], sizeof view.placestudy[i], "%s", repertoirestudy(other->study).name);
        view.placeline[i] = other->line;
        view.placenumber[i] = other->number;
        ++other;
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
    lookatfolder(false);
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

int writewrapped(int row, int rows, const char* text) { return panelwrapped(row, rows, text); }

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
    // Rows 9 to 13: the other places; with a games file, rows 13 and 14 say
    // how often the games left the studies here.
    const int rows = view.mygames >= 0 ? 2 : 3;
    writerow(9, view.places == 0 ? "Also in: none" : "Also in:         J");
    for (int i = 0; i < rows; ++i) {
        text[0] = 0;
        if (i < view.places && view.placestudy[i][0] != 0)
            std::snprintf(text, sizeof text, "%s L%d N%d", view.placestudy[i], view.placeline[i], view.placenumber[i]);
        else if (i < view.places)
            std::snprintf(text, sizeof text, "line %d node %d", view.placeline[i], view.placenumber[i]);
        writerow(10 + i, text);
    }
    text[0] = 0;
    if (view.places > rows) std::snprintf(text, sizeof text, "and %d more", view.places - rows);
    writerow(10 + rows, text);
    if (rows == 3) {
        writerow(14, "");
    } else {
        text[0] = 0;
        if (view.mygames > 0)
            std::snprintf(text, sizeof text, "your games left here %d %s", view.mygames, view.mygames == 1 ? "time" : "times");
        writewrapped(13, 2, text);
    }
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
    repertoirereset();
    lastlook = -1;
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
    lookatfolder(true);
    countmygames();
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

namespace {

// Before another study is loaded over unsaved moves: true to go on.
bool leavestudy() {
    if (unsaved == 0) return true;
    static const char* const rows[] = {"Moves not saved.", "", "S  save, then go", "G  go, no saving", "",
                                       "Esc  back to the", "     study"};
    const char c = panelquestion(rows, 7);
    if (c == 'S') {
        savegame();
        blanksidepanel(24);
        drawsidepanel();
        return unsaved == 0;
    }
    return c == 'G';
}

constexpr int FOLDERFILESIZE = FOLDERPATHMAX + 32;

// Another study of the folder loaded as G loads one, then its place shown.
void jumpto(const RepertoirePlace& to) {
    const RepertoireStudy study = repertoirestudy(to.study);
    const int line = to.line, number = to.number;
    if (!leavestudy()) return;
    char gamefile[FOLDERFILESIZE], linefile[FOLDERFILESIZE], name[24];
    const char* folder = repertoirefolder(study.folder);
    const bool here = std::strcmp(folder, ".") == 0;
    std::snprintf(gamefile, sizeof gamefile, "%s%s%s", here ? "" : folder, here ? "" : "/", study.gamefile);
    std::snprintf(linefile, sizeof linefile, "%s", gamefile);
    std::memcpy(linefile + std::strlen(linefile) - 3, "HBD", 3);
    std::snprintf(name, sizeof name, "%s.HBD", study.name);
    if (!loadstudyfiles(gamefile, linefile, name)) return;
    exitflag = 0;  // the loaded study is the one to go on with
    newgame = true;
    shown.place = -3;
    gotonode(line, number);
}

}  // namespace

void analysisjump() {
    placesround();
    PlaceRef first[1];
    const int place = currentplace();
    if (sameplaces(place, first, 1) > 0) {
        gotonode(first[0].line, first[0].number);
        return;
    }
    int count = 0;
    if (const RepertoirePlace* other = otherplaces(place, count)) jumpto(*other);
}

void analysispoll() {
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

void analysisend() { dropengine(nullptr); }

}  // namespace lw
