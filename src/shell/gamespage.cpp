/*
 * Keeps a side-panel page of the moves recorded from the current position, and a second view
 * listing the games that reached it. Keys and the regular poll change the shared `view`, `at` and
 * `state`; lookup() then queries the database and book, buildrows() turns the results into
 * fixed-width text rows, and drawgamespage() puts a window of those rows on the screen. Order
 * matters: the database is opened and positionchanged() has filled `at` before lookup() runs, and
 * rows are rebuilt after a change to the view or the selection. Taking a game replays it from the
 * position shown and plays its moves into a new line of the study.
 */
#include "shell/gamespage.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/book.h"
#include "files/gamesdb.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "rules/movegen.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "shell/analysis.h"
#include "shell/input.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

// Columns 62 to 79, as every other view of the side panel blanks them:
// nothing of the page is left in column 80.
constexpr int WIDTH = PANELWIDTH;
constexpr int FIRSTROW = 6, WINDOW = 14;  // the list's rows on the screen
constexpr int GAMESLISTED = 100;
// An upper bound for either view: the moves need two rows each plus a "Book:" row and the book's
// moves, the list two rows per game, so 200 for 100 games. The two views are never built together.
constexpr int MAXROWS = 2 * GAMESMOVES + BOOKMOVES + 2 * GAMESLISTED + 2;
constexpr double LOOKAGAIN = 1.0;  // seconds between looks at whether the database has changed

struct Row {
    char text[WIDTH + 1];
};

bool shown = false;
GamesState state = GamesState::closed;
std::string dberror;
double lastlook = 0;
// Taken from hoststamp(), which is negative when there is no file to open. The poll compares
// against it so that a refused file is tried again only after it has changed.
long long triedstamp = -1;  // the database's stamp when it was last opened

// The position the page shows.
struct Position {
    bool known = false;
    uint64_t key = 0;
    Chess chess;
    // These start values stand for no place taken yet, so the first positionchanged() after a
    // reset finds a difference and fills in the rest.
    int16_t index = -2, line = -1, high = -1, number = -1;
    NodeRecord record{};
};
Position at;

GamesMove moves[GAMESMOVES];
BookMove books[BOOKMOVES];
GamesGame games[GAMESLISTED];
Move held[NODESLOTS];
int heldcount = 0;
Move taken[NODESLOTS];  // a game's moves from the position shown
Row rows[MAXROWS];
int rowcount = 0;
uint64_t total = 0;
GamesPageView view;

const char* databasepath() {
    const char* setting = hostsetting("LINEWISE_GAMES");
    return setting != nullptr ? setting : GAMESDBNAME;
}

// The row is filled with blanks first, so drawing it also wipes whatever longer text stood there.
// Text beyond WIDTH is cut, which is what happens to long player names.
void setrow(Row& r, const char* text) {
    std::memset(r.text, ' ', WIDTH);
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(WIDTH));
    std::memcpy(r.text, text, n);
    r.text[WIDTH] = 0;
}

void addrow(const char* text) {
    if (rowcount < MAXROWS) setrow(rows[rowcount++], text);
}

void setstatus(const char* text) { std::snprintf(view.status, sizeof view.status, "%s", text); }
void setmessage(const char* text) { std::snprintf(view.message, sizeof view.message, "%s", text); }

// Rounds to the nearest whole percent, halves upward, in integers: 1 of 8 gives (200 + 8) / 16 =
// 13, and 1 of 3 gives 203 / 6 = 33. An empty whole gives 0 instead of dividing by zero.
int percent(uint64_t part, uint64_t whole) { return whole == 0 ? 0 : static_cast<int>((200 * part + whole) / (2 * whole)); }

bool isheld(Move m) {
    for (int i = 0; i < heldcount; ++i)
        if (held[i] == m) return true;
    return false;
}

// The moves the study plays from the position shown, wherever it stands in the study.
void findheld() {
    heldcount = 0;
    // Matches by position key, not by place in the tree, so a move also counts when the study
    // reaches this position by another order of moves. Unused slots and slots without a usable
    // place before them are passed over. A move may be entered twice, which does not matter to
    // isheld().
    for (int slot = 0; slot < ENDINDEX; ++slot) {
        if (nodes[slot].line < 0 || nodes[slot].fromsquare == 0) continue;
        const int before = placebefore(slot);
        if (before == -2) continue;
        const Place& p = placeof(before);
        if (p.known && p.key == at.key) held[heldcount++] = moveofnode(slot);
    }
}

void sanof(Move m, char* out) {
    // A move from the database or the book may not fit the position, so it is checked before
    // writesan() gets it; such a move shows as "?".
    if (islegal(at.chess, m))
        writesan(at.chess, m, out);
    else
        std::snprintf(out, SANSIZE, "?");
}

void moverows() {
    char text[64], san[SANSIZE];
    for (int i = 0; i < view.moves; ++i) {
        const GamesMove& g = moves[i];
        sanof(g.move, san);
        std::snprintf(text, sizeof text, "%c%-7s%10u", isheld(g.move) ? '*' : ' ', san, g.games);
        addrow(text);
        char rating[8] = "";
        // Adding half the divisor rounds the average to nearest: ratings summing to 7202 over 3
        // games give 7203 / 3 = 2401. Without rated games the field stays empty and the division
        // is not reached.
        if (g.rated > 0) std::snprintf(rating, sizeof rating, "%4llu", static_cast<unsigned long long>((g.ratingsum + g.rated / 2) / g.rated));
        // W is a score, not a share of wins: a draw counts half, so both sides are doubled to stay
        // in integers. With 3 wins and 2 draws in 10 games it is 8 of 20, or 40%.
        std::snprintf(text, sizeof text, "  W%3d%% D%3d%% %s", percent(2 * g.white + g.draws, 2 * static_cast<uint64_t>(g.games)),
                      percent(g.draws, g.games), rating);
        addrow(text);
    }
    // Book weights mean something only relative to each other, so each is shown as its share of
    // the sum over the moves listed.
    long weights = 0;
    for (int i = 0; i < view.books; ++i) weights += books[i].weight;
    if (view.books > 0) addrow("Book:");
    for (int i = 0; i < view.books; ++i) {
        sanof(books[i].move, san);
        std::snprintf(text, sizeof text, "%c%-7s %8d%%", isheld(books[i].move) ? '*' : ' ', san,
                      percent(books[i].weight, static_cast<uint64_t>(weights)));
        addrow(text);
    }
}

void gamerows() {
    char text[64];
    for (int i = 0; i < view.games; ++i) {
        const GamesGame& g = games[i];
        std::snprintf(text, sizeof text, "%c%s - %s", i == view.selected ? '>' : ' ', g.white, g.black);
        addrow(text);
        char year[16] = "", rating[16] = "";
        if (g.year > 0) std::snprintf(year, sizeof year, "%d", g.year);
        if (g.rating > 0) std::snprintf(rating, sizeof rating, "%d", g.rating);
        std::snprintf(text, sizeof text, " %-7s %4s %4s", g.result, year, rating);
        addrow(text);
    }
}

void buildrows() {
    rowcount = 0;
    if (view.listing)
        gamerows();
    else
        moverows();
    // The last window is kept full: 20 rows in a window of 14 allow a top of at most 6. Callers
    // may therefore move view.top freely and leave the limits to this function.
    const int most = rowcount > WINDOW ? rowcount - WINDOW : 0;
    if (view.top > most) view.top = most;
    if (view.top < 0) view.top = 0;
}

void opendatabase() {
    dberror.clear();
    const GamesState was = state;
    // The stamp is read before the file is opened. If the file changes in between, the stored
    // stamp is the older one and the poll still notices.
    triedstamp = hoststamp(databasepath());
    state = gamesopen(databasepath(), dberror);
    lastlook = clockreading();
    // Reported only on entering the refused state, so repeated failed attempts while the page
    // stays up do not fill stderr.
    if (state == GamesState::refused && was != GamesState::refused)
        std::fprintf(stderr, "linewise: games database %s: %s\n", databasepath(), dberror.c_str());
}

// Everything the page says of the position shown, looked up again.
void lookup() {
    view.moves = view.books = 0;
    total = 0;
    if (!at.known) {
        setstatus("Position not known");
    } else {
        if (state == GamesState::open) {
            view.moves = gamesmoves(at.chess, at.key, moves, GAMESMOVES);
            for (int i = 0; i < view.moves; ++i) total += moves[i].games;
        }
        // A negative result means the book could not be read. It counts as no moves here, and
        // below its message takes the place of the games total in the status.
        const int b = bookmoves(hostsetting("LINEWISE_BOOK"), at.chess, at.key, books, BOOKMOVES);
        view.books = b > 0 ? b : 0;
        char text[40];
        if (state == GamesState::open)
            std::snprintf(text, sizeof text, "Games: %llu", static_cast<unsigned long long>(total));
        else if (state == GamesState::missing)
            std::snprintf(text, sizeof text, "No games database");
        else
            std::snprintf(text, sizeof text, "Games: cannot read");
        setstatus(b < 0 ? "Book: cannot read" : text);
    }
    findheld();
    buildrows();
}

// Worked out again only when where the user stands, or the move there, has changed.
bool positionchanged() {
    const NodeRecord none{};
    const NodeRecord& record = curindex >= 0 && curindex < NODESLOTS ? nodes[curindex] : none;
    // The node's record is compared as well as the indexes, because the move in the same slot can
    // be replaced while the numbers stay the same.
    if (curindex == at.index && linenum == at.line && highline == at.high && nodenum == at.number &&
        std::memcmp(&record, &at.record, sizeof record) == 0)
        return false;
    at.index = curindex;
    at.line = linenum;
    at.high = highline;
    at.number = nodenum;
    at.record = record;
    placesround();
    const Place& p = placeof(currentplace());
    at.known = p.known;
    at.key = p.key;
    at.chess = p.chess;
    return true;
}

void show(bool on) {
    shown = on;
    // Both are reset before anything is looked up, so nothing of an earlier showing remains and
    // positionchanged() is sure to fill `at`.
    view = GamesPageView{};
    at = Position{};
    if (on) {
        opendatabase();
        positionchanged();
        lookup();
    } else {
        gamesclose();
        state = GamesState::closed;
    }
}

// The game chosen, from the position shown to its end, as a new line.
void takegame() {
    if (view.selected < 0 || view.selected >= view.games) return;
    GamesRecord r;
    if (!gamesrecord(games[view.selected].id, r)) {
        setmessage("Game: cannot read");
        return;
    }
    struct From {
        uint64_t key;
        Move* out;
        int n = 0;
        bool here = false;
    } from{at.key, taken};
    // The replay callback captures nothing and gets its state through the context pointer. It
    // skips moves until the position before one has the key shown, then collects that move and the
    // rest; once found, later repeats of the position do not restart it.
    gamesreplay(r, [](const Chess& before, Move m, int, void* context) {
        From& f = *static_cast<From*>(context);
        if (!f.here) f.here = positionkey(before) == f.key;
        if (f.here && f.n < NODESLOTS) f.out[f.n++] = m;
        return true;
    }, &from);
    if (from.n == 0) {
        setmessage(from.here ? "Game ends here" : "Game not found");
        return;
    }
    // The new line will be highline + 1, which must stay below LINES. This and the store are
    // checked before createline() so that a refusal leaves the study untouched.
    if (highline >= LINES - 1) {
        setmessage("All 100 lines used");
        return;
    }
    if (storefull()) {
        setmessage("Move store full");
        return;
    }
    // A new line where the study stands, as N makes one.
    const int parent = linenum;
    const int line = highline + 1;
    linenum = static_cast<int16_t>(line);
    createline(parent);
    int made = 0;
    for (; made < from.n; ++made) {
        const Move m = from.out[made];
        // destinationcheck() and makemove() both read the move list, so it is generated afresh for
        // the position reached by the previous move.
        forcegen = -1;
        genmoves();
        if (storefull() || destinationcheck(m.from, m.to) != 0) break;
        const int before = nodenum;
        makemove(m.from, m.to, m.promo);
        // makemove() returns nothing, so an unchanged node number is the sign that the move was
        // not recorded. Stopping there keeps `made` equal to the moves really in the line.
        if (nodenum == before) break;
    }
    gotoline(line);
    char text[40];
    if (made == from.n)
        std::snprintf(text, sizeof text, "Line %d: %d moves", line, made);
    else
        std::snprintf(text, sizeof text, "Line %d: %d/%d", line, made, from.n);
    view.listing = false;
    view.top = 0;
    // Called for its effect on `at`. Otherwise the next poll would see the new place as a change
    // and erase the message set below.
    positionchanged();
    lookup();
    setmessage(storefull() && made < from.n ? "Store full: cut" : text);
}

void listgames() {
    // Without an open database or a known position the list counts as empty, so the listing view
    // is entered only with at least one game, as select() relies on.
    view.games = state == GamesState::open && at.known ? gamesgames(at.chess, at.key, games, GAMESLISTED) : 0;
    if (view.games == 0) {
        setmessage("No games here");
        return;
    }
    view.listing = true;
    view.selected = 0;
    view.top = 0;
    buildrows();
}

void select(int step) {
    view.selected += step;
    if (view.selected < 0) view.selected = 0;
    if (view.selected >= view.games) view.selected = view.games - 1;
    // The chosen game's two rows stay in the window.
    if (2 * view.selected < view.top) view.top = 2 * view.selected;
    // Game 7 has rows 14 and 15; with top at 0 the test is 16 > 14, so top becomes 2 and both rows
    // are the last in the window.
    if (2 * view.selected + 2 > view.top + WINDOW) view.top = 2 * view.selected + 2 - WINDOW;
    buildrows();
}

}  // namespace

bool gamespageshown() { return shown && analysisshown != 0; }

void gamespagetab() {
    if (analysisshown == 0) {
        // With nothing the page could show, Tab stays a key that does nothing.
        if (hoststamp(databasepath()) < 0 && hostsetting("LINEWISE_BOOK") == nullptr) return;
        analysistoggle();
        show(true);
    } else if (shown && view.listing) {
        // From the games back to the moves.
        view.listing = false;
        view.top = 0;
        view.message[0] = 0;
        buildrows();
    } else {
        show(!shown);
    }
}

void gamespagekey(char key) {
    if (!gamespageshown()) return;
    view.message[0] = 0;
    if (key == 13) {
        if (view.listing)
            takegame();
        else
            listgames();
    } else if (view.listing) {
        select(key == '.' ? 1 : -1);
    } else {
        // Scrolls by two because a database move takes two rows. buildrows() brings the result
        // back into range.
        view.top += key == '.' ? 2 : -2;
        buildrows();
    }
    drawgamespage();
}

void gamespagepoll() {
    if (shown && analysisshown == 0) show(false);
    if (!shown) return;
    bool again = false;
    // A reading below lastlook means the clock has gone back; without that test the looks would
    // stop until it caught up.
    if (clockreading() - lastlook >= LOOKAGAIN || clockreading() < lastlook) {
        lastlook = clockreading();
        // Games added meanwhile, or a database made since the page was shown.
        const long long stamp = state == GamesState::open ? -1 : hoststamp(databasepath());
        // An open database is asked whether it changed. Otherwise a file must exist, and one
        // refused before must carry a different stamp, so a bad file is not reopened every second.
        if ((state == GamesState::open && gameschanged()) ||
            (stamp >= 0 && (state != GamesState::refused || stamp != triedstamp))) {
            opendatabase();
            again = true;
        }
    }
    // The platform, which sleeps until input, wakes for the next look (asked
    // after the look just taken, or it would wake again at once for it).
    lookagainat(lastlook + LOOKAGAIN);
    if (positionchanged()) {
        view.listing = false;
        view.top = 0;
        view.message[0] = 0;
        again = true;
    }
    if (again) {
        lookup();
        drawgamespage();
    }
}

void drawgamespage() {
    if (!gamespageshown()) return;
    Row r;
    setrow(r, view.listing ? "Games from here:" : view.status);
    locate(5, 62);
    writetext(r.text, WIDTH);
    // The explanations use the list's rows only when there are none; book moves, if found, are
    // shown instead.
    if (state == GamesState::refused && !view.listing && rowcount == 0) {
        // Why the database cannot be read, in the list's rows.
        panelwrapped(FIRSTROW, WINDOW, dberror.c_str());
    } else if (state == GamesState::missing && !view.listing && rowcount == 0) {
        // How to make one.
        char text[PATH_MAX + 64];
        std::snprintf(text, sizeof text, "Make one with linewise-pgn games add %s FILE.pgn", databasepath());
        panelwrapped(FIRSTROW, WINDOW, text);
    } else {
        for (int i = 0; i < WINDOW; ++i) {
            const int row = view.top + i;
            // Rows past the end are drawn blank, so a shorter list wipes what a longer one left.
            setrow(r, row < rowcount ? rows[row].text : "");
            locate(FIRSTROW + i, 62);
            writetext(r.text, WIDTH);
        }
    }
    char text[40];
    const char* hint = view.listing ? ", . choose  Enter" : (rowcount > WINDOW ? ", . more  Enter" : "Enter: the games");
    if (rowcount == 0 && !view.listing) hint = "";
    std::snprintf(text, sizeof text, "%s", hint);
    setrow(r, text);
    locate(20, 62);
    writetext(r.text, WIDTH);
    setrow(r, view.message);
    locate(21, 62);
    writetext(r.text, WIDTH);
}

void gamespageload() {
    // The database is open only while the page is shown, so it is closed before the flag is
    // cleared.
    if (shown) gamesclose();
    shown = false;
    state = GamesState::closed;
    view = GamesPageView{};
    at = Position{};
}

const GamesPageView& gamespageview() { return view; }

const char* gamespagerow(int row) {
    // Screen row 6 is the first in the window: with top at 2 it gives rows[2]. Rows outside the
    // window or past the list give an empty string.
    const int i = view.top + row - FIRSTROW;
    return i >= 0 && i < rowcount && row >= FIRSTROW && row < FIRSTROW + WINDOW ? rows[i].text : "";
}

}  // namespace lw
