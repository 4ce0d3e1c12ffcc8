#include "files/openings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/hostsettings.h"
#include "platform/platform.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

namespace {

Opening table[MAXOPENINGS];
int count = 0;
OpeningsState state = OpeningsState::unread;
char path[FOLDERPATHMAX];

constexpr int TOKENSIZE = 64, VALUESIZE = 96;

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
    if (!game.spoilt && game.moves > 0 && game.eco[0] != 0 && game.opening[0] != 0 && count < MAXOPENINGS) {
        Opening& o = table[count++];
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
        std::strncpy(game.opening, value, VALUESIZE - 1);
    } else if (std::strcmp(name, "Variation") == 0) {
        std::strncpy(game.variation, value, VALUESIZE - 1);
    } else if (std::strcmp(name, "SubVariation") == 0) {
        std::strncpy(game.subvariation, value, VALUESIZE - 1);
    }
}

bool isresult(const char* t) {
    return std::strcmp(t, "*") == 0 || std::strcmp(t, "1-0") == 0 || std::strcmp(t, "0-1") == 0 ||
           std::strcmp(t, "1/2-1/2") == 0;
}

void movetoken(char* t) {
    if (isresult(t)) {
        finishgame();
        return;
    }
    // A move number, "12." or "12...", may stand before its move without a blank.
    char* p = t;
    while (*p >= '0' && *p <= '9') ++p;
    if (p != t && (*p == '.' || *p == 0)) {
        while (*p == '.') ++p;
        if (*p == 0) return;
        t = p;
    }
    if (t[0] == '$') return;  // an annotation glyph
    if (game.spoilt) return;
    Move m;
    if (readsan(game.chess, t, m) != SanRead::ok) {
        game.spoilt = true;
        return;
    }
    playmove(game.chess, m);
    ++game.moves;
}

// The reader's state between the chunks of the file.
enum class In : uint8_t { text, tag, tagvalue, comment, linecomment };
struct Reader {
    In in = In::text;
    int variation = 0;  // depth of ( ... ): their moves are not the opening's
    char token[TOKENSIZE];
    int tokenlen = 0;
    bool toolong = false;
    char tagname[TOKENSIZE];
    int tagnamelen = 0;
    char tagvalue[VALUESIZE];
    int tagvaluelen = 0;
    bool escaped = false;
    bool linestart = true;
};

void endtoken(Reader& r) {
    if (r.tokenlen > 0 && !r.toolong && r.variation == 0) {
        r.token[r.tokenlen] = 0;
        movetoken(r.token);
    } else if (r.tokenlen > 0 && r.toolong && r.variation == 0) {
        game.spoilt = true;
    }
    r.tokenlen = 0;
    r.toolong = false;
}

void feed(Reader& r, char c) {
    const bool atlinestart = r.linestart;
    r.linestart = c == '\n';
    switch (r.in) {
    case In::linecomment:
        if (c == '\n') r.in = In::text;
        return;
    case In::comment:
        if (c == '}') r.in = In::text;
        return;
    case In::tagvalue:
        if (r.escaped) {
            r.escaped = false;
        } else if (c == '\\') {
            r.escaped = true;
            return;
        } else if (c == '"') {
            r.tagvalue[r.tagvaluelen] = 0;
            r.tagname[r.tagnamelen] = 0;
            tag(r.tagname, r.tagvalue);
            r.in = In::tag;
            return;
        }
        if (c == '\n') {  // a value never spans lines: the tag is broken
            r.in = In::text;
            return;
        }
        if (r.tagvaluelen < VALUESIZE - 1) r.tagvalue[r.tagvaluelen++] = c;
        return;
    case In::tag:
        if (c == ']' || c == '\n') {
            r.in = In::text;
        } else if (c == '"') {
            r.in = In::tagvalue;
            r.tagvaluelen = 0;
        } else if (c != ' ' && c != '\t' && r.tagvaluelen == 0 && r.tagnamelen < TOKENSIZE - 1) {
            r.tagname[r.tagnamelen++] = c;
        }
        return;
    case In::text: break;
    }
    if (c == '%' && atlinestart) {
        r.in = In::linecomment;
        return;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (blank || c == '{' || c == ';' || c == '[' || c == '(' || c == ')') endtoken(r);
    if (blank) return;
    switch (c) {
    case '{': r.in = In::comment; return;
    case ';': r.in = In::linecomment; return;
    case '(': ++r.variation; return;
    case ')':
        if (r.variation > 0) --r.variation;
        return;
    case '[':
        if (r.variation > 0) return;
        // A tag after moves begins the next game (its result was missing).
        if (game.moves > 0 || game.spoilt) finishgame();
        r.in = In::tag;
        r.tagnamelen = 0;
        r.tagvaluelen = 0;
        return;
    default: break;
    }
    if (r.tokenlen < TOKENSIZE - 1)
        r.token[r.tokenlen++] = c;
    else
        r.toolong = true;
}

bool keyless(const Opening& a, const Opening& b) { return a.key < b.key; }

void readtable(const char* file) {
    static char chunk[16384];
    static Reader r;
    r = Reader{};
    count = 0;
    startgame();
    long offset = 0;
    long got = readhostfile(file, 0, chunk, sizeof chunk);
    if (got < 0) {
        state = OpeningsState::missing;
        return;
    }
    while (got > 0) {
        for (long i = 0; i < got; ++i) feed(r, chunk[i]);
        offset += got;
        got = readhostfile(file, offset, chunk, sizeof chunk);
    }
    endtoken(r);
    finishgame();
    // By position; of two openings reaching one position the first in the file stays.
    std::stable_sort(table, table + count, keyless);
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (kept == 0 || table[kept - 1].key != table[i].key) table[kept++] = table[i];
    count = kept;
    state = OpeningsState::ready;
}

}  // namespace

OpeningsState openingsload() {
    if (state != OpeningsState::unread) return state;
    const char* setting = hostsetting("LINEWISE_ECO");
    std::strncpy(path, setting != nullptr ? setting : DEFAULTOPENINGS, sizeof path - 1);
    path[sizeof path - 1] = 0;
    readtable(path);
    return state;
}

OpeningsState openingsstate() { return state; }

const char* openingspath() { return path; }
int openingcount() { return count; }

const Opening* openingof(uint64_t key) {
    if (state != OpeningsState::ready) return nullptr;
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
    count = 0;
}

}  // namespace lw
