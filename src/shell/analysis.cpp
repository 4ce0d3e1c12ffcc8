#include "shell/analysis.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/evalsfile.h"
#include "files/gamecheck.h"
#include "files/gamefiles.h"
#include "files/openings.h"
#include "files/repertoire.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/speech.h"
#include "rules/fen.h"
#include "rules/movegen.h"
#include "rules/san.h"
#include "rules/words.h"
#include "shell/analysisengine.h"
#include "shell/program.h"
#include "tree/evals.h"
#include "shell/gamespage.h"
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

// What the engine has been asked to search: the position shown (live), the
// same with the move passed to the other side (the threat), or one position
// of the line being evaluated. One search at a time: the line's evaluation
// comes before the threat, the threat before the live search.
enum class Job : uint8_t { none, live, threat, line };
Job asking = Job::none;

double lastdraw = -1, offsince = 0;
bool dirty = false;          // the panel needs drawing
bool urgent = false;         // ... at once (a new position, a first evaluation)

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
uint64_t shownkey = 0;
bool shownknown = false;          // shownkey is the last position described
bool chesslegal = false;          // the position shown may be sent to the engine
const char* gameover = nullptr;   // "Checkmate" or "Stalemate" when the rules end the game there

uint32_t wanted = 0, sent = 0;    // generations of the position shown and of the one searched
bool livedone = false;            // the position shown was searched to the limit
bool resuming = false;            // a search taken up again: lines shallower than those shown are passed over
int lines = 0;                    // lines asked for; 0 until the setting is read

bool threatwanted = false, threatdone = false;

// The evaluation of the current line: position i is the one after i of its moves.
struct LineJob {
    bool active = false;
    int count = 0;            // positions
    int next = 0;             // the one searched, or searched next
    Move moves[NODESLOTS];
    uint64_t keys[NODESLOTS + 1];
    bool white[NODESLOTS + 1];
    uint8_t kind[NODESLOTS + 1];  // SEARCH, or what the rules say of it
    bool scored = false;      // the search of the position has given a score
    bool mate = false;
    long value = 0;
    int depth = 0;
};
enum : uint8_t { SEARCH, NOTLEGAL, STALEMATE, MATED };
LineJob job;

// The scores are the study's, kept in its note folder: read when a study is
// loaded (or recovered from its journal), written when a line's evaluation
// ends and when the study is saved under another name. A study never named
// keeps them in memory only.
char scoresof[GAMENAMESIZE] = "";  // the study name the table's scores belong to
bool scoresfresh = true;            // nothing found since the table was emptied for a new study: a name read
bool scoresunwritten = false;       // scores found since the file was written

// Seconds since a reading of the clock, which counts from midnight.
double since(double then) {
    double d = clockreading() - then;
    if (d < -1) d += 86400;
    return d;
}

// Lines asked for, and given: no more than the engine gives once it has said.
int linesasked() {
    if (lines == 0) {
        long v = 1;
        hostsettingnumber("LINEWISE_ENGINE_LINES", v);
        lines = static_cast<int>(v);
    }
    return lines;
}

int linesgiven() {
    const EngineState s = enginestate();
    const int most = s == EngineState::idle || s == EngineState::busy ? enginelinesmost() : MAXLINES;
    return linesasked() < most ? linesasked() : most;
}

// What the panel says in place of an evaluation.
void refreshstatus() {
    const char* text = "";
    if (!chesslegal)
        text = "not a legal chess position";
    else if (gameover != nullptr)
        text = gameover;  // known from the rules: the engine is not asked
    else if (enginestate() == EngineState::none)
        text = enginefailure();
    else if (enginestate() == EngineState::starting)
        text = "Engine starting";
    if (std::strcmp(view.status, text) != 0) {
        std::snprintf(view.status, sizeof view.status, "%s", text);
        dirty = true;
    }
}

void clearlines() {
    for (EngineLine& l : view.multi) l = EngineLine{};
    view.depth = 0;
    view.score[0] = 0;
    view.line[0] = 0;
    dirty = true;
}

void clearthreat() {
    threatwanted = threatdone = view.threatasked = false;
    view.threat[0] = view.threatscore[0] = view.threatstatus[0] = 0;
    view.threatsearching = false;
}

// ---------------------------------------------------------------- moves as the engine writes them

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

// "position startpos moves e2e4 e7e5": the initial position and the moves played from it.
void movestext(const Move* moves, int n, char* out) {
    int len = std::snprintf(out, MOVESTEXT, "position startpos%s", n > 0 ? " moves" : "");
    for (int i = 0; i < n && len < MOVESTEXT - 8; ++i) {
        out[len++] = ' ';
        writeuci(moves[i], out + len);
        len += static_cast<int>(std::strlen(out + len));
    }
}

// An engine's line in SAN with move numbers, from a position `ply` half-moves
// into the game, as long as its moves are legal; the moves are kept too.
void sanline(const Chess& from, int ply, char* const* words, int count, EngineLine& out) {
    Chess c = from;
    int len = 0;
    out.text[0] = 0;
    out.count = 0;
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
        if (len + wl < static_cast<int>(sizeof out.text)) {
            std::memcpy(out.text + len, word, static_cast<size_t>(wl) + 1);
            len += wl;
        }
        if (out.count < LINEMOVES) out.moves[out.count++] = m;
        playmove(c, m);
        ++ply;
    }
}

// A score for the side to move of `c`, turned to White's side.
void whitescore(const Chess& c, bool mate, long value, char* out, size_t size) {
    scoretext(mate, c.white ? value : -value, out, size);
}

// ---------------------------------------------------------------- the position shown

// At the first A the opening table is read once the engine's first
// evaluation is on the screen (or there is none to wait for, or a second has
// gone): reading it would hold the main loop while the engine starts.
bool openingswait = false;
double toggled = 0;

void describeopening(int place) {
    view.opening[0] = 0;
    if (openingswait || openingsload() != OpeningsState::ready) return;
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
long long mygamesstamp = -1;
bool mygamesread = false;

void countmygames() {
    const char* name = hostsetting("LINEWISE_MYGAMES");
    if (name == nullptr) {
        mygamesread = false;
        return;
    }
    const long long stamp = hoststamp(name);
    const bool there = hostfilesize(name) >= 0;
    if (mygamesread && mygamesfor == repertoirechanges() && stamp == mygamesstamp) return;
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
    shownkey = p.key;
    chesslegal = p.known && p.legal;
    gameover = nullptr;
    positiontext[0] = 0;
    if (!chesslegal) return;
    if (!haslegalmove(shownchess)) gameover = incheck(shownchess) ? "Checkmate" : "Stalemate";
    static int16_t path[NODESLOTS + 1];
    static Move moves[NODESLOTS];
    const int n = placepath(place, path, NODESLOTS + 1);
    if (n < 0) {
        chesslegal = false;
        return;
    }
    for (int i = 0; i < n; ++i) moves[i] = moveofnode(path[i]);
    movestext(moves, n, positiontext);
}

// The position shown has changed: all the panel says of it is worked out
// again. The same position in another place of the study (J, E) keeps its
// evaluation and its search.
void newposition(int place) {
    placesround();
    lookatfolder(false);
    describeopening(place);
    describeplaces(place);
    const uint64_t before = shownkey;
    const bool legalbefore = chesslegal;
    describeposition(place);
    dirty = urgent = true;
    if (shownknown && shownkey == before && chesslegal == legalbefore) return;
    shownknown = true;
    ++wanted;
    livedone = false;
    clearlines();
    clearthreat();
    view.searching = false;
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

// ---------------------------------------------------------------- the current line

// The slots of the current line's way from the initial position to its last
// move, in playing order; their number.
int linepath(int16_t* path) {
    int last = NOPREV;
    for (int s = searchnode(-1, linenum), guard = 0; s >= 0 && s < ENDINDEX && guard < NODESLOTS; ++guard) {
        last = s;
        const int next = nodes[s].nextindex;
        if (next < 0 || next >= ENDINDEX || nodes[next].line != linenum) break;
        s = next;
    }
    if (last == NOPREV) last = linenum == 0 ? ROOTPLACE : branchslot(linenum);
    if (last < 0) return 0;
    const int n = placepath(last, path, NODESLOTS + 1);
    return n < 0 ? 0 : n;
}

// ---------------------------------------------------------------- searches

void searchlive() {
    sent = wanted;
    asking = Job::live;
    resuming = view.depth > 0;
    view.searching = true;
    enginesearch(positiontext, linesgiven());
}

// The position with the move passed to the other side, the en passant square gone.
void searchthreat() {
    Chess c = shownchess;
    c.white = !c.white;
    c.ep = 0;
    char fen[FENSIZE];
    writefen(c, 0, (showndepth + 1) / 2 + 1, fen);
    char text[FENSIZE + 16];
    std::snprintf(text, sizeof text, "position fen %s", fen);
    asking = Job::threat;
    view.threatsearching = true;
    enginesearch(text, 1);
}

// Positions the search would not change are passed over: those the rules
// decide, and those evaluated as deep already.
bool needsearch(int i) {
    if (job.kind[i] == STALEMATE && evaluationof(job.keys[i]) == nullptr) {
        keepevaluation(job.keys[i], false, 0, 0);
        scoresunwritten = true;
        scoresfresh = false;
    }
    if (job.kind[i] != SEARCH) return false;
    const Evaluation* e = evaluationof(job.keys[i]);
    return e == nullptr || (enginetime() == 0 && e->depth < enginedepth());
}

void keepscores() {
    if (!scoresunwritten || gamename[0] == 0) return;
    scoresunwritten = false;
    if (writeevals(gamename)) return;
    char name[GAMENAMESIZE + 16];
    evalsfilename(gamename, name, sizeof name);
    panelnotice("Cannot write file", name);
    scoresunwritten = true;  // tried again when the next evaluation ends, or under the study's next name
}

// Another study is shown: its own scores are read once its name is known.
void forgetscores() {
    forgetevaluations();
    scoresof[0] = 0;
    scoresfresh = true;
    scoresunwritten = false;
}

// The scores follow the study's name: a study loaded or recovered brings its
// own, a study saved under a name takes those found since it began.
void followstudy() {
    if (std::strcmp(gamename, scoresof) == 0) return;
    std::snprintf(scoresof, sizeof scoresof, "%s", gamename);
    if (gamename[0] == 0) return;
    if (!scoresfresh) {
        scoresunwritten = scoresunwritten || evaluationcount() > 0;
        keepscores();
        return;
    }
    scoresfresh = false;
    scoresunwritten = false;
    if (readevals(gamename) != EvalsRead::damaged) return;
    if (setasideevals(gamename)) panelnotice("Scores file damaged", "kept as EVALS.BAD");
}

void endjob() {
    job.active = false;
    view.evaluating = -1;
    dirty = urgent = true;
    keepscores();
}

void searchlineposition() {
    while (job.next < job.count && !needsearch(job.next)) ++job.next;
    view.evaluating = job.next;
    dirty = true;
    if (job.next >= job.count) {
        endjob();
        return;
    }
    static char text[MOVESTEXT];
    movestext(job.moves, job.next, text);
    asking = Job::line;
    job.scored = false;
    enginesearch(text, 1);
}

// The position shown, its threat and the line's positions, to the engine once
// it may hear them; a search for what is no longer wanted, or for less than
// what waits, gives way.
void drive() {
    if (analysisshown == 0) return;
    const bool linepending = job.active && job.next < job.count;
    const bool threatpending = threatwanted && !threatdone && chesslegal;
    const bool livepending = !livedone && chesslegal && gameover == nullptr;
    const EngineState state = enginestate();
    if (state == EngineState::busy) {
        const bool yields = (asking == Job::live && (sent != wanted || linepending || threatpending)) ||
                            (asking == Job::threat && (!threatwanted || linepending)) ||
                            (asking == Job::line && !job.active);
        if (yields) enginestop();
        return;
    }
    if (state != EngineState::idle) return;
    if (linepending)
        searchlineposition();
    else if (threatpending)
        searchthreat();
    else if (livepending)
        searchlive();
}

void liveinfo(const EngineInfo& info) {
    const int k = info.line - 1;
    if (sent != wanted || k >= linesgiven()) return;
    EngineLine& l = view.multi[k];
    if (resuming && info.depth < l.depth) return;
    l.depth = info.depth;
    whitescore(shownchess, info.mate, info.value, l.score, sizeof l.score);
    sanline(shownchess, showndepth, info.pv, info.pvcount, l);
    if (k == 0) {
        if (view.depth == 0) urgent = true;  // the first evaluation: shown at once
        view.depth = l.depth;
        std::memcpy(view.score, l.score, sizeof view.score);
        std::memcpy(view.line, l.text, sizeof view.line);
    }
    dirty = true;
}

void threatinfo(const EngineInfo& info) {
    if (info.line != 1) return;
    Chess c = shownchess;
    c.white = !c.white;
    c.ep = 0;
    EngineLine l{};
    whitescore(c, info.mate, info.value, view.threatscore, sizeof view.threatscore);
    sanline(c, showndepth + 1, info.pv, info.pvcount, l);
    std::memcpy(view.threat, l.text, sizeof view.threat);
    dirty = true;
}

// ---------------------------------------------------------------- the panel

// The panel's rows are written from column 62 to 79, as wide as the blanks
// with which every other view clears the side panel: nothing is left in column 80.
constexpr int WIDTH = PANELWIDTH;

int writewrapped(int row, int rows, const char* text) { return panelwrapped(row, rows, text); }

void writerow(int row, const char* text) { writewrapped(row, 1, text); }

// A label at the left of a row, a value at its right.
void writesides(int row, const char* left, const char* right) {
    char text[64];
    const int r = std::strlen(right) < WIDTH ? static_cast<int>(std::strlen(right)) : WIDTH;
    std::snprintf(text, sizeof text, "%-*.*s%.*s", WIDTH - r, WIDTH - r, left, r, right);
    writerow(row, text);
}

// The score of every position of the current line, a column of pixels or
// more each, over two rows (16 pixels): up for White, down for Black; the
// position shown is marked above and below.
constexpr int GRAPHW = WIDTH * 8, GRAPHH = 16;

bool graphshown() {
    if (evaluationcount() == 0) return false;
    static int16_t path[NODESLOTS + 1];
    const int n = linepath(path);
    int scored = evaluationof(placeof(ROOTPLACE).key) != nullptr ? 1 : 0;
    for (int i = 0; i < n && scored < 2; ++i) scored += evaluationof(placeof(path[i]).key) != nullptr ? 1 : 0;
    return scored >= 2;
}

void drawgraph(int row) {
    static int16_t path[NODESLOTS + 1];
    const int n = linepath(path);
    const int points = n + 1;  // the initial position, then one after each move
    const int here = currentplace();
    static uint8_t image[4 + GRAPHW / 8 * GRAPHH];
    image[0] = GRAPHW & 0xFF, image[1] = GRAPHW >> 8, image[2] = GRAPHH, image[3] = 0;
    uint8_t* bits = image + 4;
    std::memset(bits, 0, GRAPHW / 8 * GRAPHH);
    const auto set = [&](int x, int y) { bits[y * (GRAPHW / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    // The point of each column; where there are more points than columns, a
    // column stands for those up to the next one's, and is marked when the
    // position shown is among them.
    const auto pointof = [points](int x) { return points <= GRAPHW ? x * points / GRAPHW : x * (points - 1) / (GRAPHW - 1); };
    int shown = -1;
    for (int i = 0; i < points && shown < 0; ++i)
        if ((i == 0 ? ROOTPLACE : path[i - 1]) == here) shown = i;
    for (int x = 0; x < GRAPHW; ++x) {
        const int i = pointof(x);
        const int slot = i == 0 ? ROOTPLACE : path[i - 1];
        if (x % 2 == 0) set(x, GRAPHH / 2);  // the even score
        const int next = x + 1 < GRAPHW ? pointof(x + 1) : points;
        if (shown >= 0 && (shown == i || (points > GRAPHW && i < shown && shown < next))) {
            set(x, 0);
            set(x, GRAPHH - 1);
        }
        const Evaluation* e = evaluationof(placeof(slot).key);
        if (e == nullptr) continue;
        // A pawn or so is a pixel or two; the height nears six pixels as the score grows, and a mate reaches it.
        const double v = e->mate ? (e->value > 0 ? 1e6 : -1e6) : e->value;
        const int h = static_cast<int>(std::lround(6.0 * v / ((v < 0 ? -v : v) + 250.0)));
        for (int y = 1; y <= (h < 0 ? -h : h); ++y) set(x, h > 0 ? GRAPHH / 2 - y : GRAPHH / 2 + y);
    }
    // Drawn only where the screen does not show it already (the side panel is
    // drawn at every pass over it): an unchanged graph costs no frame.
    static uint8_t onscreen[sizeof image];
    getimage(488, (row - 1) * 8, 488 + GRAPHW - 1, (row - 1) * 8 + GRAPHH - 1, onscreen, sizeof onscreen);
    if (std::memcmp(onscreen, image, sizeof image) == 0) return;
    // The panel lies outside the board's drawing region.
    clearview();
    putimage(488, (row - 1) * 8, image);
    setview(0, 0, 480, 199);
}

int shownlines(const AnalysisView& v) {
    int n = 0;
    for (int k = 0; k < linesgiven(); ++k) n += v.multi[k].depth > 0 ? 1 : 0;
    return n;
}

// Rows 15 to 21: the engine. From the top: what it has found (or why it
// cannot), its lines, the threat, the graph of the line, the engine's name
// (or what was wrong with the options given for it), as many as fit.
void drawengine(const AnalysisView& v) {
    const bool threat = v.threatasked || v.threatstatus[0] != 0;
    const bool graph = graphshown();
    const char* notice = enginenotice();
    int footer = notice[0] != 0 ? 2 : 1;
    const int wantedrows = linesgiven();
    int body = 6 - footer - (threat ? 2 : 0) - (graph ? 2 : 0);
    if (body < wantedrows && footer > 0) body += footer, footer = 0;
    int row = 15;
    if (v.status[0] != 0) {
        writewrapped(row, body + 1, v.status);
        row += body + 1;
    } else {
        char text[32];
        if (v.evaluating >= 0) {
            std::snprintf(text, sizeof text, "Line %d of %d", v.evaluating + 1, v.toevaluate);  // counted from 1
            writesides(row, text, "Esc");
        } else if (v.depth > 0 && linesgiven() == 1) {
            std::snprintf(text, sizeof text, "Depth %d", v.depth);
            writesides(row, text, v.score);
        } else if (v.depth > 0) {
            std::snprintf(text, sizeof text, "Depth %-4d %d lines", v.depth, linesgiven());
            writerow(row, text);
        } else {
            writerow(row, enginestate() == EngineState::none ? "" : "Searching");
        }
        ++row;
        if (linesgiven() == 1) {
            writewrapped(row, body, v.line);
        } else {
            // Each line as many rows as there are for all; the rows left over go to the best.
            const int each = body / wantedrows > 0 ? body / wantedrows : 1;
            int extra = body - each * wantedrows;
            int used = 0;
            for (int k = 0; k < linesgiven() && used < body; ++k) {
                const EngineLine& l = v.multi[k];
                if (l.depth == 0) continue;  // a line that has not come: the next moves up
                char both[sizeof l.text + sizeof l.score + 2];
                std::snprintf(both, sizeof both, "%s %s", l.score, l.text);
                int rows = each + (extra > 0 ? 1 : 0);
                if (extra > 0) --extra;
                if (used + rows > body) rows = body - used;
                writewrapped(row + used, rows, both);
                used += rows;
            }
            for (; used < body; ++used) writerow(row + used, "");
        }
        row += body;
    }
    if (threat) {
        const char* right = v.threatstatus[0] != 0 ? v.threatstatus
                            : v.threatscore[0] != 0 ? v.threatscore
                            : v.threatsearching     ? "searching"
                                                       : "";
        writesides(row, "Threat:", right);
        writewrapped(row + 1, 1, v.threat);
        row += 2;
    }
    if (graph) {
        drawgraph(row);  // covers its two rows whole
        row += 2;
    }
    if (footer == 2)
        writewrapped(row, 2, notice);
    else if (footer == 1)
        writerow(row, enginename());
}

// The panel as last drawn by the poll: the side panel's redraws between
// (the dispatcher draws it at every pass over the panel) show the same, so
// that the engine's lines change at most five times a second.
AnalysisView drawn;

// The panel's pixels (rows 5 to 21, columns 62 to 79) as last drawn: the
// side panel's redraw at each pass writes nothing while the screen still
// shows them, so a pass costs a comparison.
constexpr int PANELTOP = 4 * 8, PANELLINES = 17 * 8, PANELBYTES = WIDTH;
uint8_t panelpixels[PANELLINES][PANELBYTES];
bool panelkept = false;

bool panelshown(bool keep) {
    const uint8_t* screen = graphicsmemory();
    bool same = true;
    for (int y = 0; y < PANELLINES; ++y) {
        const uint8_t* row = screen + (PANELTOP + y) * (SCREENW / 8) + 61;
        if (keep)
            std::memcpy(panelpixels[y], row, PANELBYTES);
        else if (std::memcmp(panelpixels[y], row, PANELBYTES) != 0)
            same = false;
    }
    return same;
}

void drawanalysis() {
    if (gamespageshown()) {
        drawgamespage();
        return;
    }
    if (panelkept && currentmode() == GRAPHICSMODE && panelshown(false)) return;
    const AnalysisView& v = drawn;
    char text[64];
    // Rows 5 to 8: the opening.
    if (openingswait)
        writewrapped(5, 4, "");
    else if (openingsload() == OpeningsState::missing)
        writewrapped(5, 4, "No opening table:  install pgn-extract or set LINEWISE_ECO");
    else if (v.opening[0] != 0)
        writewrapped(5, 4, v.opening);
    else
        writewrapped(5, 4, "No opening known");
    // Rows 9 to 13: the other places; with a games file, rows 13 and 14 say
    // how often the games left the studies here.
    const int rows = v.mygames >= 0 ? 2 : 3;
    writerow(9, v.places == 0 ? "Also in: none" : "Also in:         J");
    for (int i = 0; i < rows; ++i) {
        text[0] = 0;
        if (i < v.places && v.placestudy[i][0] != 0)
            std::snprintf(text, sizeof text, "%s L%d N%d", v.placestudy[i], v.placeline[i], v.placenumber[i]);
        else if (i < v.places)
            std::snprintf(text, sizeof text, "line %d node %d", v.placeline[i], v.placenumber[i]);
        writerow(10 + i, text);
    }
    text[0] = 0;
    if (v.places > rows) std::snprintf(text, sizeof text, "and %d more", v.places - rows);
    writerow(10 + rows, text);
    if (rows == 3) {
        writerow(14, "");
    } else {
        text[0] = 0;
        if (v.mygames > 0)
            std::snprintf(text, sizeof text, "your games left here %d %s", v.mygames, v.mygames == 1 ? "time" : "times");
        writewrapped(13, 2, text);
    }
    drawengine(v);
    panelkept = currentmode() == GRAPHICSMODE && panelshown(true);
}

void drawnow() {
    if (analysisshown == 0) return;
    drawn = view;
    panelkept = false;
    drawanalysis();
    lastdraw = clockreading();
    // A new position's first evaluation is on the screen at once, not at the next frame.
    if (urgent) platform().showframe();
    dirty = urgent = false;
}

// ---------------------------------------------------------------- the engine's line into the study

char promoting = 0;  // the piece the engine's line promotes to

// The promotion of a move the engine gives: its piece, without the menu.
void enginepromotion(Code& piece) {
    const Code pawn = piece;
    const int t = curnode.tosquare;
    piece = Code{{board[t].first(), promoting}};
    togglepiece(pawn, t);
    togglepiece(piece, t);
}

// Which of the lines shown: the only one, or the one whose number is typed.
int chooseline() {
    const int n = shownlines(view);
    if (n <= 1) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "Add line 1-%d ? ", n);
    writerow(15, text);
    locate(15, 62 + static_cast<int>(std::strlen(text)));
    const Key k = waitkey();
    dirty = urgent = true;
    if (k.extended()) return -1;
    if (k.code() == 13) return 0;  // Enter: the best
    const int chosen = k.code() - '1';
    return chosen >= 0 && chosen < n ? chosen : -1;
}

// The moves of a line as a new line of the study from the position shown, as
// a new line by number (N) and drops would make it, then back at its start.
void addmoves(const Move* moves, int count) {
    if (highline >= LINES - 1) {
        panelnotice("All 100 lines used:", "line not added");
        return;
    }
    if (storefull()) {
        panelnotice("Move store full:", "line not added");
        return;
    }
    const int from = linenum;
    linenum = static_cast<int16_t>(highline + 1);
    createline(from);
    const PromotionChoice menu = promotionchoice;
    promotionchoice = enginepromotion;
    for (int i = 0; i < count && !storefull(); ++i) {
        promoting = moves[i].promo;
        showmove(moves[i].from, moves[i].to);
        recordmove(moves[i].from, moves[i].to);
        whiteturn = static_cast<int16_t>(~whiteturn);
    }
    promotionchoice = menu;
    forcegen = -1;
    gotoline(linenum);
}

}  // namespace

const AnalysisView& analysisview() { return view; }

// ---------------------------------------------------------------- the engine's calls

void analysisinfo(const EngineInfo& info) {
    switch (asking) {
    case Job::live: liveinfo(info); break;
    case Job::threat: threatinfo(info); break;
    case Job::line:
        if (info.line == 1) {
            job.scored = true;
            job.mate = info.mate;
            job.value = info.value;
            job.depth = info.depth;
        }
        break;
    case Job::none: break;
    }
}

void analysisdone(bool finished) {
    const Job was = asking;
    asking = Job::none;
    dirty = true;
    switch (was) {
    case Job::live:
        view.searching = false;
        if (finished && sent == wanted) livedone = true;
        break;
    case Job::threat:
        view.threatsearching = false;
        if (finished) threatdone = true;
        break;
    case Job::line:
        if (!finished || !job.active) break;
        if (job.scored) {
            const int i = job.next;
            keepevaluation(job.keys[i], job.mate, job.white[i] ? job.value : -job.value, job.depth);
            scoresunwritten = true;
            scoresfresh = false;
        }
        ++job.next;
        view.evaluating = job.next;
        if (job.next >= job.count) endjob();
        break;
    case Job::none: break;
    }
}

void analysischanged() {
    dirty = urgent = true;
    if (enginestate() != EngineState::none) return;
    // No engine: nothing is searched, and nothing waits for it.
    asking = Job::none;
    view.searching = view.threatsearching = false;
    if (job.active) endjob();
}

// ---------------------------------------------------------------- commands

void analysisload() {
    analysisshown = 0;
    repertoirereset();
    lastlook = -1;
    analysisrows = nullptr;
    engineload();
    shown = Shown{-3, {}, -1, -1};
    view = AnalysisView{};
    view.evaluating = -1;
    shownknown = false;
    wanted = sent = 0;
    livedone = false;
    lines = 0;
    asking = Job::none;
    clearthreat();
    job.active = false;
    forgetscores();
    enginenewgame();
}

void analysistoggle() {
    if (analysisshown != 0) {
        analysisoff();
        return;
    }
    analysisshown = -1;
    analysisrows = drawanalysis;
    enginestart();
    toggled = clockreading();
    openingswait = enginestate() == EngineState::starting && openingsstate() == OpeningsState::unread;
    lookatfolder(true);
    countmygames();
    shown.place = -3;  // worked out afresh
    int place = 0;
    positionchanged(place);
    newposition(place);
    view.lines = linesasked();
    drive();
    refreshstatus();
    drawnow();
}

void analysisoff() {
    if (analysisshown == 0) return;
    analysisshown = 0;
    analysisrows = nullptr;
    offsince = clockreading();
    if (job.active) endjob();
    if (enginestate() == EngineState::busy) enginestop();
    // The command list in place of the analysis at once (X's prompt stands
    // beside it); the line and node numbers above it stay.
    for (int row = 5; row <= 21; ++row) writerow(row, "");
    drawsidepanel();
}

void analysisnewstudy() {
    analysisoff();
    enginenewgame();
    shown.place = -3;
    shownknown = false;
    forgetscores();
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
    enginenewgame();
    shown.place = -3;
    shownknown = false;
    forgetscores();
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

namespace {

// The engine's keys work on what the engine's page shows: on the Games page,
// in its place, they would change what cannot be seen.
bool enginepageshown() { return analysisshown != 0 && !gamespageshown(); }

}  // namespace

void analysiscycle() {
    if (!enginepageshown()) return;
    static const int cycle[] = {1, 2, 3, 5};
    int next = 1;
    for (int i = 0; i < 4; ++i)
        if (cycle[i] == linesasked()) next = cycle[(i + 1) % 4];
    // Beyond what the engine gives: back to one line.
    if (enginestate() == EngineState::idle || enginestate() == EngineState::busy)
        if (next > enginelinesmost()) next = 1;
    lines = next;
    view.lines = next;
    char text[8];
    std::snprintf(text, sizeof text, "%d", next);
    hostsettingkeep("LINEWISE_ENGINE_LINES", text);
    // The position searched again for that many lines.
    livedone = false;
    ++wanted;
    clearlines();
    urgent = true;
}

void analysisaddline() {
    if (!enginepageshown()) return;
    const int k = chooseline();
    if (k < 0) return;
    int seen = -1;
    for (const EngineLine& l : view.multi) {
        if (l.depth > 0) ++seen;
        if (seen == k && l.depth > 0) {
            if (l.count > 0) {
                static EngineLine chosen;
                chosen = l;  // the search goes on and may change the line meanwhile
                addmoves(chosen.moves, chosen.count);
            }
            return;
        }
    }
}

void analysisthreat() {
    if (!enginepageshown()) return;
    clearthreat();
    dirty = urgent = true;
    if (!chesslegal) {
        std::snprintf(view.threatstatus, sizeof view.threatstatus, "not legal");
    } else if (incheck(shownchess)) {
        // The side to move cannot pass while in check.
        std::snprintf(view.threatstatus, sizeof view.threatstatus, "in check");
    } else {
        threatwanted = view.threatasked = true;
    }
}

void analysisevaluate() {
    if (!enginepageshown() || job.active || enginestate() == EngineState::none) return;
    placesround();
    static int16_t path[NODESLOTS + 1];
    const int n = linepath(path);
    job.count = n + 1;
    for (int i = 0; i <= n; ++i) {
        const int slot = i == 0 ? ROOTPLACE : path[i - 1];
        const Place& p = placeof(slot);
        if (i > 0) job.moves[i - 1] = moveofnode(slot);
        job.keys[i] = p.key;
        job.white[i] = p.chess.white;
        job.kind[i] = !p.known || !p.legal        ? NOTLEGAL
                      : haslegalmove(p.chess)     ? SEARCH
                      : incheck(p.chess)          ? MATED
                                                  : STALEMATE;
    }
    // A position chess forbids ends what can be sent: the rest of the line follows from it.
    for (int i = 0; i < job.count; ++i)
        if (job.kind[i] == NOTLEGAL) {
            for (int j = i; j < job.count; ++j) job.kind[j] = NOTLEGAL;
            break;
        }
    job.next = 0;
    job.active = true;
    view.evaluating = 0;
    view.toevaluate = job.count;
    dirty = urgent = true;
}

void analysisescape() {
    if (!job.active) return;
    endjob();  // what was found so far is kept
}

namespace {

// When the panel must look again with no word from the engine (a redraw held
// back, the opening's wait for a first evaluation, the engine off for long):
// the platform, which sleeps until input, wakes by then.
void lookagain(double every) {
    double due = -1;
    const auto at = [&due](double t) {
        if (due < 0 || t < due) due = t;
    };
    if (dirty && analysisshown != 0 && lastdraw >= 0) at(lastdraw + every);
    if (analysisshown != 0 && openingswait) at(toggled + 1);
    if (analysisshown == 0 && enginestate() != EngineState::none && enginestate() != EngineState::busy)
        at(offsince + enginesettings.offlong);
    if (due >= 0) lookagainat(due + 0.001);  // just past it: the checks are strict
}

void pollpanel(double every) {
    followstudy();
    gamespagepoll();
    if (enginestate() == EngineState::none && analysisshown == 0) return;
    enginepoll();
    if (analysisshown != 0) {
        int place = 0;
        if (positionchanged(place)) newposition(place);
        // Nothing to wait for where the engine is not asked (no engine, a position chess forbids, a finished game).
        const bool asks = enginestate() != EngineState::none && chesslegal && gameover == nullptr;
        if (openingswait && (drawn.depth > 0 || !asks || since(toggled) > 1)) {
            openingswait = false;
            describeopening(currentplace());
            dirty = true;
        }
    } else if (enginestate() != EngineState::none && enginestate() != EngineState::busy &&
               since(offsince) > enginesettings.offlong) {
        enginequit();  // off for long: the engine goes
        return;
    }
    drive();
    refreshstatus();
    if (dirty && analysisshown != 0 && (urgent || lastdraw < 0 || since(lastdraw) >= every)) drawnow();
}

}  // namespace

void analysispoll() {
    // A new position's first evaluation at once; later changes at most five
    // times a second, twice while a line is evaluated (its count goes up at
    // each position, and each frame costs more than the rest of the pass).
    const double every = job.active ? 0.5 : 0.2;
    pollpanel(every);
    lookagain(every);
}

// A score as the panel writes it ("+0.35", "-#5"), in words.
void scorewords(const char* score, char* out, size_t size) {
    const bool minus = score[0] == '-';
    const char* p = score + (score[0] == '-' || score[0] == '+' ? 1 : 0);
    if (*p == '#')
        std::snprintf(out, size, "%s mates in %s", minus ? "black" : "white", p + 1);
    else
        std::snprintf(out, size, "%s %s", minus ? "minus" : "plus", p);
}

void analysisspeak() {
    if (analysisshown == 0) {
        speak("analysis panel off: A shows it");
        return;
    }
    const char* opening = openingswait                                  ? "opening table not read yet"
                          : openingsstate() == OpeningsState::missing ? "no opening table"
                          : view.opening[0] != 0                      ? view.opening
                                                                      : "no opening known";
    char line[WORDSSIZE] = "searching";
    const EngineLine& best = view.multi[0];
    if (view.status[0] != 0) {
        std::snprintf(line, sizeof line, "%s", view.status);
    } else if (best.depth > 0) {
        char score[40];
        scorewords(best.score, score, sizeof score);
        const int n = std::snprintf(line, sizeof line, "depth %d, %s: ", best.depth, score);
        linewords(shownchess, best.moves, best.count, line + n, static_cast<int>(sizeof line) - n);
    }
    char words[WORDSSIZE];
    std::snprintf(words, sizeof words, "%s. %s", opening, line);
    speak(words);
}

void analysisend() { enginequit(); }

}  // namespace lw
