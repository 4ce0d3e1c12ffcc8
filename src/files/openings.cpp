#include "files/openings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "files/pgnlexer.h"
#include "platform/errors.h"
#include "platform/hostsettings.h"
#include "platform/platform.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

namespace {

std::vector<Opening> table;  // grown while the file is read, never after
int leftout = 0;  // openings the table could not hold
OpeningsState state = OpeningsState::unread;
char path[FOLDERPATHMAX];

constexpr int VALUESIZE = 96;

// One game of the file as it is read: its tags and the position its moves reach.
struct Game {
    char eco[4];
    char opening[VALUESIZE], variation[VALUESIZE], subvariation[VALUESIZE];
    Chess chess;
    int moves;
    bool spoilt;  // a move that cannot be read or played: the game is left out
};

Game game;

void startgame() {
    game = Game{};
    chessstart(game.chess);
}

void append(char* out, const char* text) {
    const size_t have = std::strlen(out);
    std::strncat(out, text, OPENINGNAMESIZE - 1 - have);
}

void finishgame() {
    if (!game.spoilt && game.moves > 0 && game.eco[0] != 0 && game.opening[0] != 0) {
        if (table.size() >= static_cast<size_t>(MAXOPENINGS)) {
            ++leftout;
            startgame();
            return;
        }
        table.emplace_back();
        Opening& o = table.back();
        o.key = positionkey(game.chess);
        std::memcpy(o.eco, game.eco, sizeof o.eco);
        o.name[0] = 0;
        append(o.name, game.opening);
        for (const char* part : {game.variation, game.subvariation}) {
            if (part[0] == 0) continue;
            append(o.name, ": ");
            append(o.name, part);
        }
    }
    startgame();
}

void tag(const char* name, const char* value) {
    if (std::strcmp(name, "ECO") == 0) {
        std::strncpy(game.eco, value, 3);
        game.eco[3] = 0;
    } else if (std::strcmp(name, "Opening") == 0) {
        // The copy stops one byte short of the buffer, and startgame has zeroed that last byte, so
        // a cut value still ends in 0.
        std::strncpy(game.opening, value, VALUESIZE - 1);
    } else if (std::strcmp(name, "Variation") == 0) {
        std::strncpy(game.variation, value, VALUESIZE - 1);
    } else if (std::strcmp(name, "SubVariation") == 0) {
        std::strncpy(game.subvariation, value, VALUESIZE - 1);
    }
}

// A move of the game's main line; its variations are not the opening's.
void movetoken(const Token& t) {
    if (game.spoilt) return;
    Move m;
    if (readsan(game.chess, t.text.c_str(), m) != SanRead::ok) {
        game.spoilt = true;
        return;
    }
    playmove(game.chess, m);
    ++game.moves;
}

// One token of the file; `depth` counts the variations open around it.
void taketoken(const Token& t, int& depth) {
    switch (t.kind) {
    case Tok::open: ++depth; return;
    case Tok::close:
        if (depth > 0) --depth;
        return;
    default: break;
    }
    if (depth > 0) return;
    switch (t.kind) {
    case Tok::tag:
        // A tag after moves begins the next game (its result was missing).
        if (game.moves > 0 || game.spoilt) finishgame();
        tag(t.text.c_str(), t.value.c_str());
        return;
    case Tok::symbol: movetoken(t); return;
    case Tok::result: finishgame(); return;
    default: return;  // comments and annotations
    }
}

bool keyless(const Opening& a, const Opening& b) { return a.key < b.key; }

// A full table, said once a reading.
void sayleftout(const char* file) {
    if (leftout == 0) return;
    char text[FOLDERPATHMAX + 128];
    std::snprintf(text, sizeof text, "linewise: %s: the opening table holds %d openings; the rest of the file is left out",
                  file, MAXOPENINGS);
    reporterror(text);
}

void readtable(const char* file) {
    table.clear();
    leftout = 0;
    startgame();
    long offset = 0;
    bool unreadable = false;
    const PgnSource source = [&](char* buffer, long size) {
        const long got = readhostfile(file, offset, buffer, size);
        unreadable = unreadable || (got < 0 && offset == 0);
        if (got > 0) offset += got;
        return got;
    };
    Lexer lex(source);
    if (unreadable) {
        state = OpeningsState::missing;
        return;
    }
    Token t;
    int depth = 0;
    for (;;) {
        if (!lex.next(t)) {  // text that is not PGN spoils the game it stands in
            if (lex.readfailed) break;
            if (depth == 0) game.spoilt = true;
            lex.skipbad();
            continue;
        }
        if (t.kind == Tok::end || leftout > 0) break;  // full: the rest would be left out too
        taketoken(t, depth);
    }
    finishgame();
    sayleftout(file);
    // By position; of two openings reaching one position the first in the file stays.
    std::stable_sort(table.begin(), table.end(), keyless);
    size_t kept = 0;
    for (size_t i = 0; i < table.size(); ++i)
        if (kept == 0 || table[kept - 1].key != table[i].key) table[kept++] = table[i];
    table.resize(kept);
    table.shrink_to_fit();
    state = OpeningsState::ready;
}

}  // namespace

OpeningsState openingsload() {
    // A missing file is remembered too and is not tried again until openingsforget.
    if (state != OpeningsState::unread) return state;
    const char* setting = hostsetting("LINEWISE_ECO");
    std::strncpy(path, setting != nullptr ? setting : DEFAULTOPENINGS, sizeof path - 1);
    path[sizeof path - 1] = 0;
    readtable(path);
    return state;
}

OpeningsState openingsstate() { return state; }

const char* openingspath() { return path; }
int openingcount() { return static_cast<int>(table.size()); }
bool openingsfull() { return leftout > 0; }

const Opening* openingof(uint64_t key) {
    if (state != OpeningsState::ready) return nullptr;
    const int count = openingcount();
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (table[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && table[lo].key == key ? &table[lo] : nullptr;
}

void openingsforget() {
    state = OpeningsState::unread;
    table.clear();
    leftout = 0;
}

}  // namespace lw
