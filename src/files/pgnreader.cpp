// The import: PGN games read token by token into the import's tree, one game
// in memory at a time, and the listing of a file's games.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/notes.h"
#include "files/pgn.h"
#include "files/pgnlexer.h"
#include "files/pgnmerge.h"
#include "files/pgntables.h"
#include "files/pgntext.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "tree/tree.h"

namespace lw {

// ================================================================ games picked

bool GamePick::has(int game) const {
    if (ranges.empty()) return true;
    for (const auto& [first, last] : ranges)
        if (game >= first && game <= last) return true;
    return false;
}

bool readgamepick(const char* text, GamePick& pick) {
    pick.ranges.clear();
    const char* p = text;
    auto number = [&](int& n) {
        if (*p < '0' || *p > '9') return false;
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 100000000) return false;
        }
        n = static_cast<int>(v);
        return n >= 1;
    };
    for (;;) {
        int first = 0, last = 0;
        if (!number(first)) return false;
        last = first;
        if (*p == '-') {
            ++p;
            if (!number(last) || last < first) return false;
        }
        pick.ranges.emplace_back(first, last);
        if (*p == 0) return true;
        if (*p++ != ',') return false;
    }
}

// ================================================================ import

namespace {

constexpr size_t NOTECHARS = static_cast<size_t>(NOTEROWS) * NOTEWIDTH;  // the longest text a note's rows could hold

// Where the game being read stands.
struct Cursor {
    int line = 0;
    int slot = -1;       // node whose position this is, -1 for the initial position
    bool atstart = true;  // no move of the line yet
    int lastmove = -1;   // the move a variation here would replace
    bool sharing = false;  // on moves read before: a move not among them starts a line
    bool fresh = false;       // sharing, before the game's or the variation's first move
    bool inravstart = false;  // in a variation before its first move
    bool markopened = false;  // the line a mark opened outside a variation, before its first move
    int pendingmark = -1;     // a line mark for the line the next new move starts
    std::string pendingnote;  // a note for the start of that line
    std::string pendinggame;  // the tags of the game that line comes from
};

constexpr int MAXDEPTH = LINES;  // variations nested deeper cannot fit a study

// A move in the long algebraic notation of engines ("g1f3", "Ng1-f3", "e7e8q").
bool longalgebraic(const std::string& w, int& from, int& to, char& promo) {
    size_t i = 0;
    if (i < w.size() && std::strchr("KQRBN", w[i]) != nullptr) ++i;
    auto square = [&](int& sq) {
        if (i + 1 >= w.size() || w[i] < 'a' || w[i] > 'h' || w[i + 1] < '1' || w[i + 1] > '8') return false;
        sq = (w[i + 1] - '0') * 10 + (w[i] - 'a' + 1);
        i += 2;
        return true;
    };
    if (!square(from)) return false;
    if (i < w.size() && (w[i] == '-' || w[i] == 'x')) ++i;
    if (!square(to)) return false;
    promo = 0;
    if (i < w.size() && w[i] == '=') ++i;
    if (i < w.size() && std::strchr("QRBNqrbn", w[i]) != nullptr) promo = static_cast<char>(std::toupper(w[i++]));
    while (i < w.size() && (w[i] == '+' || w[i] == '#')) ++i;
    return i == w.size();
}

// Blanks for line ends and tabs, no control codes, no blanks at either end.
std::string tidy(const std::string& text) {
    std::string t;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CRLF is one line end
        if (c == '\n' || c == '\t' || c == '\r') t += ' ';
        else if (c >= 32 && c != 127) t += static_cast<char>(c);
    }
    size_t a = 0, b = t.size();
    while (a < b && t[a] == ' ') ++a;
    while (b > a && t[b - 1] == ' ') --b;
    return t.substr(a, b - a);
}

std::string numbered(int number, const std::string& text) {
    return std::to_string((number + 1) / 2) + (number % 2 == 1 ? ". " : "... ") + text;
}

// The tag pairs of a game in a line mark ("[%game White \"A\" Black \"B\"]"),
// from the comment as the file has it; `rest` is what follows them.
std::string readgametags(const std::string& raw, std::string& rest) {
    const std::string mark = GAMEMARK.substr(0, GAMEMARK.size() - 1);
    // "[%game" and a blank, or the line end where the export broke the comment.
    size_t at = raw.find(mark);
    while (at != std::string::npos && at + mark.size() < raw.size() &&
           !std::isspace(static_cast<unsigned char>(raw[at + mark.size()])))
        at = raw.find(mark, at + 1);
    std::string pairs, name, value;
    if (at == std::string::npos) {
        rest.clear();
        return pairs;
    }
    size_t i = at + mark.size();
    for (;;) {
        while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
        if (i >= raw.size() || raw[i] == ']') break;
        name.clear();
        value.clear();
        while (i < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i])) || raw[i] == '_')) name += raw[i++];
        while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;  // a line may end here
        if (name.empty() || i >= raw.size() || raw[i] != '"') break;
        for (++i; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw.compare(i, GAMEBRACE.size(), GAMEBRACE) == 0) {  // a "}" of the value
                value += '}';
                i += GAMEBRACE.size() - 1;
                continue;
            }
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            if (raw[i] == '\r') continue;
            value += raw[i] == '\n' ? ' ' : raw[i];  // the export broke the comment at a blank
        }
        ++i;
        pairs += tagpair(name, asutf8(value)) + "\n";
    }
    rest = i < raw.size() ? raw.substr(i + 1) : std::string();
    return pairs;
}

struct Importer {
    enum class Mode : uint8_t { import, list };
    Mode mode = Mode::import;
    Lexer& lex;
    const GamePick* pick = nullptr;
    std::string choose;  // how games are chosen (PgnImport::choose)
    Token tok;
    ImportTree tree;
    std::string* tags = nullptr;
    std::vector<Evaluation>* evals = nullptr;  // the scores the comments give, by position
    bool keepgametags = false;  // each game's tags in gametags, also where none are kept for a study
    LineTags linetags;       // later games' tags by the line each made
    size_t linesbefore = 0;  // lines before the game being read
    bool unshown = false;
    bool nagbeforemove = false, nagtoolarge = false;  // NAGs left out
    bool tagsleftout = false;  // a game's tags beyond TOKENMOST bytes
    bool resulttag = false;  // the game has a Result tag
    std::string error;
    int game = 0;
    int imported = 0;   // games read into the study
    GameRow row;        // the game being read: its tags, and what list shows
    std::string variant;  // the variant the game names, when it is not chess
    std::string gametags;
    std::string lastmove;  // the last move read, as the file has it
    int tokenline = 0;
    // A tag the lexer refused where a game is only looked at: the rest of its
    // line, passed over, and why it was refused.
    int skipline = 0;
    Refusal brokentag = Refusal::none;
    std::string brokendetail;

    // The game being read: where it stands, the variations open around it and
    // the lines opened by marks.
    struct Frame {
        Cursor saved;
        size_t marks;
    };
    Cursor c;
    std::vector<Frame> ravs;
    std::vector<Cursor> marks;
    bool moved = false;    // a move, a variation or the result has been read
    size_t nodesbefore = 0;
    // Comments that are one text, read before the note takes them (below).
    std::string run;
    int runline = 0;
    bool inrun = false, runcut = false;

    explicit Importer(Lexer& l) : lex(l) {}

    std::string where() const {
        std::string w = "game " + std::to_string(game);
        if (!row.white.empty() || !row.black.empty()) w += " (" + row.white + " - " + row.black + ")";
        else if (!row.event.empty()) w += " (" + row.event + ")";
        return w + ", line " + std::to_string(tokenline);
    }
    bool fail(Refusal why, const std::string& detail = std::string(), const std::string& before = std::string(),
              const std::string& after = std::string()) {
        const std::string what = before + refusaltext(why, detail) + after;
        error = where() + ": " + what;
        row.refusal = why;
        row.unfit = what;
        return false;
    }
    bool advance() {
        if (lexnext()) return true;
        tokenline = lex.line;
        return fail(lex.error, lex.detail, "", lastmove.empty() ? std::string() : " after " + lastmove);
    }

    std::string cleantext(const std::string& raw) { return tidy(cp437of(raw, unshown)); }
    std::string wherenote(int number) const {
        return lastmove.empty() || number == 0 ? std::string("at the start of a line") : "after " + lastmove;
    }

    std::pair<int, int> notekey(const Cursor& k) const {
        if (k.atstart) return {k.line, 0};
        return {tree.nodes[k.slot].rec.line, tree.nodes[k.slot].rec.number};
    }
    std::pair<int, int> positionkey(int slot) const {
        return slot < 0 ? std::make_pair(0, 0)
                        : std::make_pair(int(tree.nodes[slot].rec.line), int(tree.nodes[slot].rec.number));
    }

    bool addnote(const NoteKey& key, const std::string& text, bool mark = false);
    bool addnote(Cursor& k, const std::string& text);
    bool addmark(Cursor& k, const std::string& text);
    bool droppending(Cursor& k);
    bool play(Cursor& k, int from, int to, char promo, bool chess);
    bool follow(Cursor& k, int found);
    bool branch(Cursor& k);
    bool ownmove(Cursor& k, int from, int to, char promo);
    bool step(Cursor& k, int node);
    bool notesfitted();
    bool sanmove(Cursor& k, const Token& t);
    bool notebookmoves(Cursor& k, const std::string& list);
    bool fits();
    void taketag(const Token& t);
    bool lexnext();
    void nexttolerant();
    bool tagstandin();
    void passbad();
    void keeptags(bool agame, size_t before);

    bool readgame();
    bool taketoken(bool& ended, bool& read);
    void startgame();
    bool readtags(bool picked);
    bool refusegame();
    void beginmoves();
    bool endgame(bool withresult);
    bool move();
    bool nag();
    bool openvariation();
    bool closevariation();
    bool comment(const std::string& raw);
    bool linemark(int number, const std::string& text, const std::string& raw);
    bool joins(const Token& t) const;
    void startrun();
    void extendrun();
    bool endrun();
    bool skipgame(bool moved, int depth);
};

bool Importer::addnote(const NoteKey& key, const std::string& text, bool mark) {
    if (text.empty()) return true;
    INote& note = tree.notes[key];
    if (note.origin.empty()) {
        note.origin = where() + ": ";
        note.what = wherenote(key.second);
    }
    if (mark ? tree.addmark(key, text) : tree.addtext(key, text)) return true;
    return fail(Refusal::longnote, key.second == 0 ? std::string("at the start of a line") : "after " + lastmove);
}

// A comment where the game stands. Where it shares moves read before, the
// comment is the position's, unless no move has been read yet: then it goes
// with the line the next move may start.
bool Importer::addnote(Cursor& k, const std::string& text) {
    if (text.empty()) return true;
    if (k.sharing && k.fresh) {
        if (!k.pendingnote.empty()) k.pendingnote += ' ';
        k.pendingnote += text;
        if (k.pendingnote.size() > NOTECHARS) return addnote(positionkey(k.slot), k.pendingnote);
        return true;
    }
    return addnote(k.sharing ? positionkey(k.slot) : notekey(k), text);
}

// A move's mark belongs to that move, wherever the game goes on.
bool Importer::addmark(Cursor& k, const std::string& text) {
    return addnote(k.sharing ? positionkey(k.slot) : notekey(k), text, true);
}

// A variation's start that no move followed: what was said there belongs
// to its position. A line a mark opened is a line even with no move.
bool Importer::droppending(Cursor& k) {
    if (k.markopened) {
        k.markopened = false;
        int l = tree.markedline(k.slot, k.pendingmark, 0, 0, 0);
        if (l < 0) {
            l = tree.newline(k.slot, k.pendingmark, game);
            if (!k.pendinggame.empty()) linetags.emplace_back(l, k.pendinggame);
        }
        k.line = l;
        k.atstart = true;
        k.sharing = k.fresh = false;
        k.pendingmark = -1;
        k.pendinggame.clear();
        const std::string text = k.pendingnote;
        k.pendingnote.clear();
        return addnote(NoteKey{l, 0}, text) && fits();
    }
    if (k.pendingnote.empty()) return true;
    const std::string text = k.pendingnote;
    k.pendingnote.clear();
    return addnote(positionkey(k.slot), text);
}

// A move read before: the cursor goes on along it.
bool Importer::follow(Cursor& k, int found) {
    if (!k.pendingnote.empty()) {
        const std::vector<ILine>& lines = tree.lines;
        int l = 1;
        while (l < static_cast<int>(lines.size()) && !(lines[l].first == found && lines[l].start == k.slot)) ++l;
        const std::string text = k.pendingnote;
        k.pendingnote.clear();
        if (!addnote(l < static_cast<int>(lines.size()) ? NoteKey{l, 0} : positionkey(k.slot), text)) return false;
    }
    k.slot = found;
    k.line = tree.nodes[found].rec.line;
    k.atstart = false;
    k.lastmove = found;
    k.sharing = true;
    k.fresh = k.inravstart = k.markopened = false;
    k.pendingmark = -1;
    k.pendinggame.clear();
    return true;
}

// The game leaves the moves read before: the rest is a line of its own.
bool Importer::branch(Cursor& k) {
    k.line = tree.newline(k.slot, k.pendingmark, game);
    k.pendingmark = -1;
    if (!k.pendinggame.empty()) linetags.emplace_back(k.line, k.pendinggame);
    k.pendinggame.clear();
    k.atstart = true;
    k.sharing = k.fresh = k.markopened = false;
    const std::string text = k.pendingnote;
    k.pendingnote.clear();
    return addnote(k, text);
}

// A move on the cursor's own line. Where the line goes on already (a line
// joined into it, below), the move steps along it, or the rest becomes a
// line of its own. Where a variation read before in this game starts with
// the move (one that played the move this line now plays), that variation
// goes on as this line: no position holds one move twice. False when the
// move is a new one, for the caller to add.
bool Importer::ownmove(Cursor& k, int from, int to, char promo) {
    const int next = k.atstart ? tree.lines[k.line].first : tree.nodes[k.slot].next;
    if (next >= 0 && tree.same(next, from, to, promo)) return step(k, next);
    const int other = tree.variationline(k.slot, game, from, to, promo);
    if (next >= 0) tree.splitline(k.line, k.slot, k.atstart, game);
    if (other < 0) return false;
    const int first = tree.lines[other].first;
    tree.joinline(k.line, k.slot, k.atstart, other);
    return step(k, first);
}

bool Importer::step(Cursor& k, int node) {
    k.slot = node;
    k.atstart = false;
    k.lastmove = node;
    k.inravstart = false;
    return true;
}

bool Importer::play(Cursor& k, int from, int to, char promo, bool chess) {
    if (k.sharing) {
        // A line a mark numbers is its own line, as the study it came from had it: read
        // again (the same file twice), it is found by its mark.
        const int marked = k.pendingmark < 0 ? -1 : tree.markedline(k.slot, k.pendingmark, from, to, promo);
        const int found = k.pendingmark < 0 ? tree.continuation(k.slot, from, to, promo)
                          : marked >= 0     ? tree.lines[marked].first
                                            : -1;
        if (found >= 0) return follow(k, found);
        if (!branch(k)) return false;
    } else if (ownmove(k, from, to, promo)) {
        return true;
    }
    return step(k, tree.addmove(k.slot, k.line, k.atstart, from, to, promo, chess));
}

bool Importer::sanmove(Cursor& k, const Token& t) {
    const int number = tree.numberat(k.slot) + 1;
    lastmove = numbered(number, t.text);
    if (t.text == "--" || t.text == "Z0") return fail(Refusal::nullmove, lastmove);
    const Chess& s = tree.state(k.slot);
    if (!tree.chessat(k.slot)) return fail(Refusal::afternotebook, lastmove);
    Move m;
    const SanRead r = readsan(s, t.text.c_str(), m);
    if (r != SanRead::ok) {
        int from = 0, to = 0;
        char promo = 0;
        if (longalgebraic(t.text, from, to, promo)) {
            const Move lm{static_cast<int16_t>(from), static_cast<int16_t>(to), promo};
            std::string hint;
            if (islegal(s, lm)) {
                char san[SANSIZE];
                writesan(s, lm, san);
                hint = std::string(": ") + san;
            }
            return fail(Refusal::longalgebraic, lastmove, "", hint);
        }
    }
    if (r == SanRead::unreadable) return fail(Refusal::notamove, lastmove);
    if (r == SanRead::illegal) return fail(Refusal::illegal, lastmove);
    if (r == SanRead::ambiguous) return fail(Refusal::ambiguous, lastmove);
    if (!play(k, m.from, m.to, m.promo, true)) return false;
    if (!t.value.empty()) return addmark(k, t.value);
    return true;
}

bool Importer::notebookmoves(Cursor& k, const std::string& list) {
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && list[at] == ' ') ++at;
        size_t e = at;
        while (e < list.size() && list[e] != ' ') ++e;
        if (e == at) break;
        int from = 0, to = 0;
        char promo = 0;
        const std::string word = list.substr(at, e - at);
        lastmove = numbered(tree.numberat(k.slot) + 1, word);
        if (!readnotebooktext(word.c_str(), static_cast<int>(word.size()), from, to, promo))
            return fail(Refusal::notnotebook, word);
        const Chess& s = tree.state(k.slot);
        const int lastfrom = k.slot < 0 ? 0 : int(tree.nodes[k.slot].rec.fromsquare);
        const int lastto = k.slot < 0 ? 0 : int(tree.nodes[k.slot].rec.tosquare);
        if (!notebookallows(s.pos, s.white, lastfrom, lastto, from, to)) return fail(Refusal::notebookrefuses, word);
        if (!play(k, from, to, promo, false) || !fits()) return false;
        at = e;
    }
    return true;
}

// More than a study holds: refused at the move that needs it.
bool Importer::fits() {
    const bool toomanylines = tree.live > LINES;
    const bool toomanymoves = static_cast<int>(tree.nodes.size()) > ENDINDEX;
    if (!toomanylines && !toomanymoves) return true;
    const Refusal why = toomanylines ? Refusal::lines : Refusal::moves;
    if (mode == Mode::list) {
        row.refusal = why;
        row.unfit = listedtext(why);
        return false;
    }
    // Games chosen already are too many: fewer, not how to choose them.
    const std::string fewer = pick->all() ? "; choose games" + choose : std::string("; choose fewer games");
    return fail(why, "", lastmove.empty() ? std::string() : lastmove + ": ", game > 1 ? fewer : "");
}

void Importer::taketag(const Token& t) {
    if (t.text.empty()) {  // a tag the lexer refused (tagstandin)
        if (row.refusal == Refusal::none) {
            tokenline = t.line;
            fail(brokentag, brokendetail);
        }
        return;
    }
    // UTF-8, and no control codes: a tab is a blank, the others are dropped.
    std::string value;
    for (const char ch : asutf8(t.value)) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (u == '\t') value += ' ';
        else if (u >= 32 && u != 127) value += ch;
    }
    if (t.text == "Result") resulttag = true;
    if (t.text == "White") row.white = value;
    else if (t.text == "Black") row.black = value;
    else if (t.text == "Event") row.event = value;
    else if (t.text == "Date") row.date = value;
    else if (t.text == "Result") row.result = value;
    else if (t.text == "FEN" && !value.empty() && !initialfen(value) && row.refusal == Refusal::none) {
        row.refusal = Refusal::setup;
        row.unfit = listedtext(Refusal::setup);
    } else if (t.text == "Variant" && !standardvariant(value) && row.refusal == Refusal::none) {
        row.refusal = Refusal::variant;
        row.unfit = listedtext(Refusal::variant, value);
        variant = value;
    }
    if (tags == nullptr && !keepgametags) return;
    const std::string pair = tagpair(t.text, value) + "\n";
    if (gametags.size() + pair.size() > TOKENMOST) tagsleftout = true;
    else gametags += pair;
}

// The lexer's next token, past what is left of a line whose tag was refused.
bool Importer::lexnext() {
    for (;;) {
        const bool read = lex.next(tok);
        if (skipline == 0 || tok.line != skipline || (read && tok.kind == Tok::end) || lex.readfailed) {
            if (!read) return false;
            break;
        }
        if (!read) lex.skipbad();
    }
    skipline = 0;
    return true;
}

// The next token where a game is only looked at: text that is not PGN is passed over.
void Importer::nexttolerant() {
    while (!lexnext()) {
        if (lex.readfailed) {
            tok = Token{Tok::end, "", "", lex.line};
            return;
        }
        if (tagstandin()) return;
        lex.skipbad();
    }
}

// After the lexer refused a tag, where a game is only looked at: the rest of
// the tag's line is passed over and a tag without a name stands in its place,
// so that the game's tag section goes on (a tag pair takes one line) and the
// game is refused for it, as the import would refuse it.
bool Importer::tagstandin() {
    const Refusal why = lex.error;
    if (!tagrefusal(why) || tok.line == skipline) return false;
    lex.skipbad();
    skipline = tok.line;
    brokentag = why;
    brokendetail = lex.detail;
    tok = Token{Tok::tag, "", "", skipline};
    return true;
}

// Past text the lexer refused, where a game is only looked at.
void Importer::passbad() {
    if (tagstandin()) return;
    lex.skipbad();
    nexttolerant();
}

// The tags of the first game, and of every later one that adds a move:
// as many as the study has lines at most, however long the file.
void Importer::keeptags(bool agame, size_t before) {
    if (tags == nullptr || !agame || (imported > 0 && tree.nodes.size() <= before)) return;
    // The result the move text ends with stands for a missing Result tag (the
    // first game always has one then, so that the study's tags are the game's).
    const std::string result = row.result.empty() ? std::string("*") : row.result;
    if (!resulttag && (imported == 0 || result != "*")) gametags += tagpair("Result", result) + "\n";
    size_t made = linesbefore;  // the first line this game made
    while (made < tree.lines.size() && tree.lines[made].gone) ++made;
    if (imported > 0 && made < tree.lines.size() && !gametags.empty())
        linetags.emplace_back(static_cast<int>(made), gametags);
    else
        *tags += gametags + "\n";
}

// The rest of a game not read into the study: to its result, or to the tags of the next game.
bool Importer::skipgame(bool movedyet, int depth) {
    for (;;) {
        switch (tok.kind) {
        case Tok::end: return true;
        case Tok::tag:
            if (movedyet) return true;
            break;
        case Tok::result:
            if (depth <= 0 && row.result.empty() && mode == Mode::list) row.result = tok.text;
            if (depth <= 0) {
                nexttolerant();
                return true;
            }
            break;
        case Tok::open: ++depth; break;
        case Tok::close: --depth; break;
        case Tok::symbol:
            if (depth == 0) ++row.halfmoves;
            break;
        default: break;
        }
        if (tok.kind != Tok::comment && tok.kind != Tok::tag) movedyet = true;
        if (tok.kind == Tok::open) ++row.variations;
        nexttolerant();
    }
}

void Importer::startgame() {
    ++game;
    row = GameRow{};
    row.number = game;
    resulttag = false;
    variant.clear();
    gametags.clear();
    lastmove.clear();
}

// The tag section: false when an import must stop at a tag it cannot read.
bool Importer::readtags(bool picked) {
    while (tok.kind == Tok::tag) {
        tokenline = tok.line;
        taketag(tok);
        if (!advance()) {
            if (mode == Mode::import && picked) return false;
            passbad();
        }
    }
    return true;
}

// A game its tags make unfit: passed over by the listing, refused by the import.
bool Importer::refusegame() {
    if (mode == Mode::list) return skipgame(false, 0);
    const std::string other = pick->all() ? "; choose the other games" + choose : "";
    if (row.refusal == Refusal::setup) return fail(Refusal::setup, "", "", other);
    return fail(Refusal::variant, variant, "", other);
}

// The first game begins line 0; a later one shares the moves read before.
void Importer::beginmoves() {
    c = Cursor{};
    if (tree.lines.empty()) tree.newline(-1, 0, game);
    else c.sharing = c.fresh = true;
    linesbefore = tree.lines.size();
    ravs.clear();
    marks.clear();
    moved = false;
    inrun = false;
    nodesbefore = tree.nodes.size();
}

// The game's end: at its result, or where the next game's tags begin.
bool Importer::endgame(bool withresult) {
    const bool ok = droppending(c) && (mode == Mode::import || notesfitted());
    if (ok) keeptags(withresult || moved || !gametags.empty(), nodesbefore);
    ++imported;
    if (!withresult) return ok;
    if (mode == Mode::list) {
        nexttolerant();
        return ok;
    }
    if (!ok) return false;
    if (lexnext()) return true;
    // What cannot be read after the result is the next game's: it is refused
    // with that game, when that game is one of those chosen.
    if (lex.readfailed || pick->has(game + 1)) {
        startgame();
        tokenline = lex.line;
        return fail(lex.error, lex.detail);
    }
    passbad();
    return true;
}

// The listing's check of a game's notes, as the import makes it at its end.
bool Importer::notesfitted() {
    NoteKey unfit;
    if (notesfit(tree, unfit)) return true;
    const INote& note = tree.notes.at(unfit);
    row.refusal = Refusal::longnote;
    row.unfit = refusaltext(Refusal::longnote, note.what);
    return false;
}

bool Importer::move() {
    const bool ok = sanmove(c, tok) && fits();
    if (ok && ravs.empty()) ++row.halfmoves;  // else the game is passed over from this move on, and it is counted there
    moved = true;
    return ok;
}

// A NAG is its move's: one that follows no move, or is no NAG ($0 is the
// null annotation, none is above $255), is left out; said once.
bool Importer::nag() {
    const std::string& t = tok.text;
    const bool symbol = t[0] == '!' || t[0] == '?';
    const int n = symbol ? 0 : std::atoi(t.c_str());
    if (n > 255) nagtoolarge = true;
    if (n > 255 || (!symbol && n < 1)) return true;
    if (c.lastmove < 0) {
        nagbeforemove = true;
        return true;
    }
    if (symbol) return addmark(c, t);
    return addmark(c, n <= NAGSYMBOLCOUNT ? std::string(NAGSYMBOLS[n]) : "$" + std::to_string(n));
}

bool Importer::openvariation() {
    if (c.lastmove < 0) return fail(Refusal::novariationmove);
    if (ravs.size() >= MAXDEPTH) return fail(Refusal::toodeep);
    moved = true;
    ++row.variations;
    ravs.push_back(Frame{c, marks.size()});
    Cursor v;
    v.slot = tree.nodes[c.lastmove].prev;
    v.line = v.slot < 0 ? 0 : int(tree.nodes[v.slot].rec.line);
    v.atstart = false;
    v.sharing = v.fresh = true;
    v.inravstart = true;
    c = v;
    return true;
}

bool Importer::closevariation() {
    if (ravs.empty()) return fail(Refusal::noopen);
    const bool ok = droppending(c);
    while (marks.size() > ravs.back().marks) {
        c = marks.back();
        marks.pop_back();
    }
    c = ravs.back().saved;
    ravs.pop_back();
    return ok;
}

// A line mark: the variation, or the rest of the move text from here, is
// line `number`; what follows the mark is the note of the line's start.
bool Importer::linemark(int number, const std::string& text, const std::string& raw) {
    std::string rest = tidy(text), gamepairs;
    if (rest.rfind(GAMEMARK, 0) == 0) {
        std::string after;
        gamepairs = readgametags(raw, after);
        if (!gamepairs.empty()) rest = cleantext(after);  // else no tags: all of it is the note
    } else if (rest.rfind(NOTEMARK, 0) == 0) {
        rest = tidy(rest.substr(NOTEMARK.size()));
    }
    bool ok = true;
    if (c.inravstart && c.pendingmark < 0) {
        c.pendingmark = number;
        c.pendinggame = gamepairs;
    } else {  // the line, made at its first move: read again, it is found by its mark
        ok = droppending(c);
        marks.push_back(c);
        Cursor m;
        m.slot = c.slot;
        m.line = c.line;
        m.atstart = false;
        m.sharing = m.fresh = m.markopened = true;
        m.pendingmark = number;
        m.pendinggame = gamepairs;
        c = m;
    }
    c.inravstart = false;
    return ok && addnote(c, rest);
}

bool Importer::comment(const std::string& raw) {
    std::string text = cleantext(raw);
    // A score is the position's, not a note: taken out of any comment but our
    // own marks of a note (where a note that holds such a mark is written).
    bool mate = false;
    int value = 0, depth = 0;
    const bool ours = text.rfind(NOTEMARK, 0) == 0 || text.rfind(LINEMARK, 0) == 0;
    if (!ours && takeevalmarks(text, mate, value, depth)) {
        if (evals != nullptr && tree.chessat(c.slot))
            evals->push_back(Evaluation{lw::positionkey(tree.state(c.slot)), static_cast<int16_t>(value), mate,
                                        static_cast<uint8_t>(depth)});
        if (text.empty()) return true;
    }
    int number = 0, used = 0;
    if (std::sscanf(text.c_str(), "[%%line %d]%n", &number, &used) == 1 && used > 0 &&
        (used == static_cast<int>(text.size()) || text[used] == ' '))
        return linemark(number, text.substr(used), raw);
    if (text.rfind(NOTEMARK, 0) == 0) {
        c.inravstart = false;
        return addnote(c, tidy(text.substr(NOTEMARK.size())));
    }
    if (text == ENDMARK) {
        const size_t floor = ravs.empty() ? 0 : ravs.back().marks;
        if (marks.size() <= floor) return true;
        const bool ok = droppending(c);
        c = marks.back();
        marks.pop_back();
        return ok;
    }
    if (text.rfind(MOVESMARK, 0) == 0 && text.back() == ']') {
        moved = true;
        return notebookmoves(c, text.substr(MOVESMARK.size(), text.size() - MOVESMARK.size() - 1));
    }
    c.inravstart = false;
    return addnote(c, text);
}

// Comments that are one text: a comment that touches the one before it and
// begins with a line end goes on with its text, without a blank (the export
// cut a word longer than a line there).
constexpr size_t RUNMAX = 1 << 16;

bool Importer::joins(const Token& t) const {
    return inrun && t.kind == Tok::comment && run.size() <= RUNMAX && t.touching &&
           (t.text.rfind("\n", 0) == 0 || t.text.rfind("\r\n", 0) == 0);
}

void Importer::startrun() {
    run = tok.text;
    runline = tok.line;
    runcut = tok.cut;
    inrun = true;
}

void Importer::extendrun() {
    run.append(tok.text, tok.text[0] == '\r' ? 2 : 1, std::string::npos);
    runcut = runcut || tok.cut;
}

// A comment the lexer cut is longer than any note: refused as one.
bool Importer::endrun() {
    inrun = false;
    const int line = tokenline;
    tokenline = runline;
    const bool ok = runcut ? fail(Refusal::longnote, lastmove.empty() ? std::string("at the start of a line")
                                                                       : "after " + lastmove)
                           : comment(run);
    tokenline = line;
    return ok;
}

// One token of a game's moves: false when the game is refused there. When
// the game ends at it, `ended` is set and `read` says whether it was read.
bool Importer::taketoken(bool& ended, bool& read) {
    switch (tok.kind) {
    case Tok::tag:
        if (!moved) {  // comments before the tags belong to the game that follows them
            taketag(tok);
            if (row.refusal != Refusal::setup) return true;
            ended = true;
            read = mode == Mode::list ? skipgame(false, 0) : fail(Refusal::setup);
            return true;
        }
        [[fallthrough]];
    case Tok::end:  // a game without a result ends where the next one starts
        ended = true;
        read = ravs.empty() ? endgame(false) : fail(Refusal::openvariation);
        return true;
    case Tok::result:
        if (!ravs.empty()) return fail(Refusal::endsinvariation);
        if (row.result.empty()) row.result = tok.text;
        ended = true;
        read = endgame(true);
        return true;
    case Tok::symbol: return move();
    case Tok::nag: return nag();
    case Tok::open: return openvariation();
    case Tok::close: return closevariation();
    case Tok::comment: startrun(); return true;
    }
    return true;
}

// One game from its tags to its result; the tokens from `tok` on.
bool Importer::readgame() {
    startgame();
    const bool picked = mode == Mode::list || pick->has(game);
    if (!readtags(picked)) return false;
    tokenline = tok.line;
    if (!picked) return skipgame(false, 0);
    if (row.refusal != Refusal::none) return refusegame();
    beginmoves();
    for (;;) {
        tokenline = tok.line;
        bool ok = true;
        if (joins(tok)) {
            extendrun();
        } else {
            bool ended = false, read = false;
            ok = (!inrun || endrun()) && taketoken(ended, read);
            if (ended) return read;
        }
        if (!ok) return mode == Mode::list ? skipgame(true, static_cast<int>(ravs.size())) : false;
        if (!advance()) {
            if (mode != Mode::list) return false;
            lex.skipbad();
            nexttolerant();
            return skipgame(true, static_cast<int>(ravs.size()));
        }
    }
}

}  // namespace

bool importpgn(const PgnSource& source, const GamePick& pick, PgnImport& result) {
    Lexer lex(source);
    Importer im(lex);
    im.pick = &pick;
    im.choose = result.choose;
    im.tags = &result.tags;
    im.evals = &result.evals;
    result.notes.clear();
    result.tags.clear();
    result.evals.clear();
    bool any = false;
    if (!im.lexnext()) {  // the first game's text
        if (!lex.readfailed && !pick.has(1)) {
            im.passbad();
        } else {
            im.startgame();
            im.tokenline = lex.line;
            im.fail(lex.error, lex.detail);
            result.error = im.error;
            return false;
        }
    }
    while (im.tok.kind != Tok::end) {
        const bool hastags = im.tok.kind == Tok::tag;
        if (!im.readgame()) {
            result.error = im.error;
            return false;
        }
        any = any || hastags || !im.tree.nodes.empty() || im.row.halfmoves > 0;  // a game passed over has its moves counted
    }
    result.unshown = im.unshown;
    result.nagbeforemove = im.nagbeforemove;
    result.nagtoolarge = im.nagtoolarge;
    result.tagsleftout = im.tagsleftout;
    if (lex.readfailed) {
        result.error = refusaltext(Refusal::readafter, std::to_string(im.game));
        return false;
    }
    if (!any) {
        result.error = refusaltext(Refusal::notpgn);
        return false;
    }
    if (im.imported == 0 || im.tree.lines.empty()) {
        result.error = refusaltext(Refusal::nonechosen, std::to_string(im.game) + (im.game == 1 ? " game" : " games"));
        return false;
    }
    return putstudytables(im.tree, result.notes, im.linetags, &result.tags, result.error);
}

PgnSource textsource(const std::string& text) {
    return [&text, at = size_t{0}](char* buffer, long size) mutable {
        const size_t n = std::min(static_cast<size_t>(size), text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
    };
}

bool importpgn(const std::string& text, Notes& notes, std::string& error) {
    PgnImport result;
    const bool ok = importpgn(textsource(text), GamePick{}, result);
    notes.swap(result.notes);
    error = result.error;
    return ok;
}

struct PgnGames::Reading {
    PgnSource source;  // its own: the lexer reads through it
    Lexer lex;
    Importer im;
    std::vector<Move> moves;
    std::string error;
    bool started = false;
    explicit Reading(const PgnSource& from) : source(from), lex(source), im(lex) {
        im.mode = Importer::Mode::list;
        im.keepgametags = true;
    }
};

PgnGames::PgnGames(const PgnSource& source) : reading(std::make_unique<Reading>(source)) {}
PgnGames::~PgnGames() = default;

bool PgnGames::next() {
    Reading& r = *reading;
    Importer& im = r.im;
    if (!r.started) {
        r.started = true;
        im.nexttolerant();
    }
    while (im.tok.kind != Tok::end) {
        im.tree.clear();
        const long calls = r.lex.calls;
        im.readgame();
        if (r.lex.calls == calls) im.nexttolerant();  // every game moves the reading on
        if (r.lex.readfailed) {
            r.error = refusaltext(Refusal::readafter, std::to_string(im.game));
            return false;
        }
        if (im.row.unfit.empty() && im.tree.nodes.empty() && im.row.halfmoves == 0 && im.row.white.empty() &&
            im.row.black.empty() && im.row.event.empty())
            continue;  // no game: text between games
        r.moves.clear();
        if (im.row.refusal == Refusal::none && !im.tree.lines.empty())
            for (int i = im.tree.lines[0].first; i >= 0 && im.tree.nodes[i].chess; i = im.tree.nodes[i].next) {
                const NodeRecord& n = im.tree.nodes[i].rec;
                r.moves.push_back(Move{n.fromsquare, n.tosquare, promoof(n.special)});
            }
        return true;
    }
    if (r.lex.readfailed && r.error.empty()) r.error = refusaltext(Refusal::readafter, std::to_string(im.game));
    return false;
}

const GameRow& PgnGames::row() const { return reading->im.row; }
const std::string& PgnGames::tags() const { return reading->im.gametags; }
const std::vector<Move>& PgnGames::mainline() const { return reading->moves; }
const std::string& PgnGames::error() const { return reading->error; }

bool listpgn(const PgnSource& source, const std::function<void(const GameRow&)>& row, std::string& error) {
    PgnGames games(source);
    while (games.next()) row(games.row());
    error = games.error();
    return error.empty();
}

}  // namespace lw
