#include "files/pgn.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rules/chess.h"
#include "rules/movekinds.h"
#include "rules/san.h"
#include "tree/lines.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr int ROW = 16;

char promoof(Code special) {
    return special.first() == 'P' && std::strchr("RNBQ", special.second()) != nullptr ? special.second() : 0;
}

const std::string NOTEMARK = "[%note] ";

std::string linemark(int line, const std::string& note) {
    std::string text = "[%line " + std::to_string(line) + "]";
    if (!note.empty()) text += " " + note;
    return text;
}

const std::string* findnote(const Notes& notes, int line, int number) {
    auto it = notes.find({line, number});
    return it == notes.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

// ================================================================ notes

std::string notefromrows(const char* rows, int count) {
    std::string text;
    bool gap = false;  // a row ended before its last column: the next one starts a new word
    for (int r = 0; r < count; ++r) {
        const char* row = rows + r * ROW;
        int len = ROW;
        while (len > 0 && (row[len - 1] == '*' || row[len - 1] == ' ' || row[len - 1] == 0)) --len;
        if (len == 0) {
            gap = gap || !text.empty();
            continue;
        }
        if (gap) text += ' ';
        for (int i = 0; i < len; ++i) {
            const unsigned char c = static_cast<unsigned char>(row[i]);
            text += c == '}' ? ')' : (c == 0 ? ' ' : (c < 32 || c > 126 ? '?' : static_cast<char>(c)));
        }
        gap = len < ROW;
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

// Rows are chosen so that joining them gives the text back: a row either
// ends a word before a blank (the blank is not stored), or is full and ends
// in a character that is not a blank or an asterisk. Words are cut only where
// no other choice gives the text back; then the fewest rows win.
bool notetorows(const std::string& text, std::string& rows) {
    rows.clear();
    const int n = static_cast<int>(text.size());
    auto filler = [&](int i) { return text[i] == ' ' || text[i] == '*'; };
    constexpr int NONE = 1 << 30, MIDWORD = 1 << 12;
    std::vector<int> best(n + 1, NONE), take(n + 1, 0), skip(n + 1, 0);
    best[n] = 0;
    for (int i = n - 1; i >= 0; --i) {
        auto consider = [&](int t, int k) {
            const int next = i + t + k;
            if (next > n || best[next] == NONE) return;
            // A word cut in two costs more than any number of rows.
            const int cost = 1 + (k == 0 && next < n && text[next] != ' ' ? MIDWORD : 0);
            if (best[next] + cost >= best[i]) return;
            best[i] = best[next] + cost;
            take[i] = t;
            skip[i] = k;
        };
        if (n - i <= ROW && !filler(n - 1)) consider(n - i, 0);      // the last row
        if (i + ROW <= n && !filler(i + ROW - 1)) consider(ROW, 0);  // a full row
        for (int t = ROW - 1; t >= 1; --t)                           // a row that ends a word
            if (i + t < n && text[i + t] == ' ' && !filler(i + t - 1)) consider(t, 1);
    }
    int at = 0, count = 0;
    while (at < n) {
        int t = take[at], k = skip[at];
        if (best[at] == NONE) {  // no rows give this text back exactly: fill them
            t = n - at < ROW ? n - at : ROW;
            k = 0;
        }
        if (++count > NOTEROWS) return false;
        std::string row = text.substr(at, t);
        row.resize(ROW, ' ');
        rows += row;
        at += t + k;
    }
    return true;
}

// ================================================================ export

namespace {

Chess states[NODESLOTS];
bool chessok[NODESLOTS];  // reached by moves chess allows

struct Writer {
    std::string out;
    int col = 0;
    bool neednumber = true;   // a Black move here shows its number ("12...")
    std::string pendingmoves;  // notebook moves waiting for their comment
    const Notes* notes = nullptr;

    void newline() {
        out += '\n';
        col = 0;
    }
    void token(const std::string& t) {
        if (col > 0 && col + 1 + static_cast<int>(t.size()) > PGNWIDTH) newline();
        if (col > 0) {
            out += ' ';
            ++col;
        }
        out += t;
        col += static_cast<int>(t.size());
    }
    // A comment, broken across lines at its blanks; no line may start with "%".
    void comment(const std::string& text) {
        flush();
        std::vector<std::string> words;
        size_t start = 0;
        // A line mark is never broken: "[%line 12]" is one word.
        const size_t unbroken = text.rfind("[%line ", 0) == 0 ? 7 : 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || (text[i] == ' ' && i + 1 != unbroken)) {
                words.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        words.front() = "{" + words.front();
        words.back() += "}";
        // Where the line may break: the blanks of this comment on this line,
        // and the blank before the comment when it shares its line with a move.
        std::vector<size_t> breaks;
        token(words[0]);
        if (col > static_cast<int>(words[0].size())) breaks.push_back(out.size() - words[0].size() - 1);
        auto fits = [&](const std::string& word) { return col + 1 + static_cast<int>(word.size()) <= PGNWIDTH; };
        for (size_t w = 1; w < words.size(); ++w) {
            const std::string& word = words[w];
            if (!fits(word)) {
                if (word.empty() || word[0] != '%') {
                    newline();
                    breaks.clear();
                    out += word;
                    col = static_cast<int>(word.size());
                    continue;
                }
                // A line starting with "%" would be skipped by every reader:
                // the line breaks at the last blank before a word that does
                // not start with "%", or, when there is none, it runs long.
                for (size_t k = breaks.size(); k-- > 0;) {
                    const size_t at = breaks[k];
                    if (out[at + 1] == '%') continue;
                    out[at] = '\n';
                    col = static_cast<int>(out.size() - at - 1);
                    breaks.erase(breaks.begin(), breaks.begin() + static_cast<long>(k) + 1);
                    break;
                }
            }
            breaks.push_back(out.size());
            out += ' ';
            out += word;
            col += 1 + static_cast<int>(word.size());
        }
        neednumber = true;
    }
    void flush() {
        if (pendingmoves.empty()) return;
        std::string text = "[%moves" + pendingmoves + "]";
        pendingmoves.clear();
        comment(text);
    }
    void note(int line, int number) {
        const std::string* text = findnote(*notes, line, number);
        if (text == nullptr) return;
        // A note that reads like a mark is marked as a note.
        comment(text->rfind("[%", 0) == 0 ? NOTEMARK + *text : *text);
    }
    void mark(int line) {
        const std::string* text = findnote(*notes, line, 0);
        comment(linemark(line, text == nullptr ? std::string() : *text));
    }
    void open() {
        flush();
        token("(");
        neednumber = true;
    }
    void close() {
        flush();
        token(")");
        neednumber = true;
    }
};

Writer writer;
int firstnode[LINES];
int startslot[LINES];  // the slot a line starts after, NOPREV for the initial position
bool used[LINES];

const Chess& statebefore(int slot) {
    static const Chess initial = [] {
        Chess c;
        chessstart(c);
        return c;
    }();
    return slot < 0 ? initial : states[slot];
}

bool beforeok(int slot) { return slot < 0 || chessok[slot]; }

Move moveof(const NodeRecord& n) {
    return Move{static_cast<int16_t>(n.fromsquare), static_cast<int16_t>(n.tosquare), promoof(n.special)};
}

// Positions and legality of every node, line after line (a line starts at a node of a lower line).
void walkstudy() {
    for (int line = 0; line < LINES; ++line) {
        if (!used[line]) continue;
        int prev = startslot[line];
        for (int i = firstnode[line], steps = 0; i >= 0 && i < ENDINDEX && steps < ENDINDEX; ++steps) {
            const Chess& before = statebefore(prev);
            const Move m = moveof(nodes[i]);
            chessok[i] = beforeok(prev) && islegal(before, m);
            if (chessok[i]) {
                states[i] = before;
                playmove(states[i], m);
            }
            prev = i;
            i = nodes[i].nextindex;
        }
    }
}

void emitsan(int i) {
    const NodeRecord& n = nodes[i];
    const int prev = n.previndex;
    char san[SANSIZE];
    writesan(statebefore(prev < ENDINDEX ? prev : -1), moveof(n), san);
    writer.flush();
    const int number = n.number;
    const std::string moveno = std::to_string((number + 1) / 2);
    // A move number stays on the line of its move.
    if (number % 2 == 1)
        writer.token(moveno + ". " + san);
    else if (writer.neednumber)
        writer.token(moveno + "... " + san);
    else
        writer.token(san);
    writer.neednumber = false;
}

void emitnotebook(int i) {
    char text[8];
    notebooktext(nodes[i].fromsquare, nodes[i].tosquare, promoof(nodes[i].special), text);
    writer.pendingmoves += ' ';
    writer.pendingmoves += text;
}

void emitmove(int i) {
    if (chessok[i])
        emitsan(i);
    else
        emitnotebook(i);
    writer.note(nodes[i].line, nodes[i].number);
}

void emitfrom(int line, int slot, bool atstart);

// A line from its start: a variation's or a mark's content.
void emitline(int line) {
    const int f = firstnode[line];
    if (f < 0) return;
    emitmove(f);
    emitfrom(line, f, false);
}

// What follows the position at `slot` in `line`: the lines that branch there
// and the line's own next move.
void emitfrom(int line, int slot, bool atstart) {
    std::vector<int> marked, variations;
    if (!atstart || line == 0) {
        for (int l = 1; l < LINES; ++l) {
            if (!used[l] || l == line || startslot[l] != slot) continue;
            const int f = firstnode[l];
            if (f >= 0 && chessok[f]) variations.push_back(l);
            else marked.push_back(l);
        }
    }
    const int next = atstart ? firstnode[line] : (nodes[slot].nextindex < ENDINDEX ? int(nodes[slot].nextindex) : -1);
    // Lines chess cannot show as variations: marked, and ended, before the line goes on.
    for (int l : marked) {
        writer.mark(l);
        emitline(l);
        writer.comment("[%end]");
    }
    if (next >= 0 && chessok[next]) {
        emitmove(next);
        for (int l : variations) {
            writer.open();
            writer.mark(l);
            emitline(l);
            writer.close();
        }
        emitfrom(line, next, false);
        return;
    }
    if (!variations.empty()) {
        // The line does not go on here as chess allows: the first variation
        // goes on in its place, the others branch from its first move.
        const int first = variations[0];
        writer.mark(first);
        const int f = firstnode[first];
        emitmove(f);
        for (size_t k = 1; k < variations.size(); ++k) {
            writer.open();
            writer.mark(variations[k]);
            emitline(variations[k]);
            writer.close();
        }
        emitfrom(first, f, false);
        writer.comment("[%end]");
    }
    if (next >= 0) {
        emitmove(next);
        emitfrom(line, next, false);
    }
}

std::string tagvalue(const char* text) {
    std::string v;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '"' || *p == '\\') v += '\\';
        v += *p;
    }
    return v;
}

}  // namespace

std::string exportpgn(const char* event, const Notes& notes) {
    for (int line = 0; line < LINES; ++line) {
        used[line] = line == 0 || (line <= highline && linebranch[line].inuse == -1);
        const int f = used[line] ? searchnode(-1, line) : NODESLOTS;
        firstnode[line] = f < ENDINDEX ? f : -1;
        startslot[line] = line == 0 ? NOPREV : branchslot(line);
    }
    walkstudy();
    writer = Writer{};
    writer.notes = &notes;
    std::string head;
    head += "[Event \"" + tagvalue(event) + "\"]\n";
    head += "[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n";
    writer.note(0, 0);
    emitfrom(0, NOPREV, true);
    writer.flush();
    writer.token("*");
    writer.newline();
    return head + writer.out + "\n";
}

// ================================================================ import

namespace {

enum class Tok : uint8_t { tag, comment, open, close, nag, symbol, result, end };

struct Token {
    Tok kind;
    std::string text, value;  // tag name and value; comment text; symbol
    int line;                 // line of the file it starts on
};

struct Lexer {
    const std::string& s;
    size_t at = 0;
    int line = 1;
    bool linestart = true;
    std::string error;

    explicit Lexer(const std::string& text) : s(text) {
        if (s.rfind("\xEF\xBB\xBF", 0) == 0) at = 3;  // the mark some programs put before UTF-8 text
    }

    bool next(Token& t) {
        for (;;) {
            if (at >= s.size()) {
                t = Token{Tok::end, "", "", line};
                return true;
            }
            const char c = s[at];
            if (linestart && c == '%') {  // an escaped line: ignored
                while (at < s.size() && s[at] != '\n') ++at;
                continue;
            }
            if (c == '\n') {
                ++line;
                linestart = true;
                ++at;
                continue;
            }
            linestart = false;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++at;
                continue;
            }
            break;
        }
        const char c = s[at];
        t = Token{Tok::end, "", "", line};
        if (c == '[') return tag(t);
        if (c == '{') {
            const size_t close = s.find('}', at + 1);
            if (close == std::string::npos) return fail("a comment that is never closed");
            t.kind = Tok::comment;
            t.text = s.substr(at + 1, close - at - 1);
            for (size_t i = at; i < close; ++i)
                if (s[i] == '\n') ++line;
            at = close + 1;
            return true;
        }
        if (c == ';') {
            size_t end = s.find('\n', at);
            if (end == std::string::npos) end = s.size();
            t.kind = Tok::comment;
            t.text = s.substr(at + 1, end - at - 1);
            at = end;
            return true;
        }
        if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::open : Tok::close;
            ++at;
            return true;
        }
        if (c == '$') {
            size_t e = at + 1;
            while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
            if (e == at + 1) return fail("a \"$\" without a number");
            t.kind = Tok::nag;
            t.text = s.substr(at + 1, e - at - 1);
            at = e;
            return true;
        }
        if (c == '.') {  // dots after a move number, or standing alone
            while (at < s.size() && s[at] == '.') ++at;
            return next(t);
        }
        if (c == '*') {
            t.kind = Tok::result;
            t.text = "*";
            ++at;
            return true;
        }
        if (c == '!' || c == '?') {
            size_t e = at;
            while (e < s.size() && (s[e] == '!' || s[e] == '?')) ++e;
            t.kind = Tok::nag;
            t.text = s.substr(at, e - at);
            at = e;
            return true;
        }
        if (std::isalnum(static_cast<unsigned char>(c))) {
            size_t e = at;
            while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || std::strchr("_+#=:-/", s[e]) != nullptr)) ++e;
            std::string word = s.substr(at, e - at);
            at = e;
            if (word == "1-0" || word == "0-1" || word == "1/2-1/2") {
                t.kind = Tok::result;
                t.text = word;
                return true;
            }
            size_t digits = 0;
            while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
            if (digits == word.size()) return next(t);  // a move number (its dots follow)
            t.kind = Tok::symbol;
            t.text = word;
            while (at < s.size() && (s[at] == '!' || s[at] == '?')) t.value += s[at++];
            return true;
        }
        char shown[8];
        const unsigned char u = static_cast<unsigned char>(c);
        std::snprintf(shown, sizeof shown, u < 32 || u > 126 ? "\\x%02x" : "%c", u);
        return fail(std::string("unreadable text \"") + shown + "\"");
    }

    bool tag(Token& t) {
        size_t i = at + 1;
        while (i < s.size() && s[i] == ' ') ++i;
        const size_t namestart = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
        t.text = s.substr(namestart, i - namestart);
        while (i < s.size() && s[i] == ' ') ++i;
        if (t.text.empty() || i >= s.size() || s[i] != '"') return fail("a tag that is not [Name \"value\"]");
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\n') return fail("a tag value that runs past the end of its line");
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            t.value += s[i++];
        }
        if (i >= s.size()) return fail("a tag value that is never closed");
        ++i;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size() || s[i] != ']') return fail("a tag that is not closed by \"]\"");
        t.kind = Tok::tag;
        at = i + 1;
        return true;
    }

    bool fail(const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
};

// What the import builds before it knows the numbers of the lines.
struct INode {
    NodeRecord rec;  // line holds the line's order of creation
    Chess after;
    bool chess;      // reached by moves chess allows
};
struct ILine {
    int start;   // node it starts after, -1 for the initial position
    int mark;    // number given by a line mark, -1 for none
    int first = -1;
};

struct Cursor {
    int line = 0;
    int slot = -1;       // node whose position this is, -1 for the initial position
    bool atstart = true;  // no move of the line yet
    int lastmove = -1;   // the move a variation here would replace
    bool sharing = false;  // following the moves of earlier games
    bool inravstart = false;  // in a variation before its first move
};

struct Importer {
    std::vector<INode> nodes;
    std::vector<ILine> lines;
    Notes* notes = nullptr;
    std::string error;
    int game = 0;
    std::string event;
    int tokenline = 0;

    Chess initial;
    Importer() { chessstart(initial); }

    const Chess& state(int slot) const { return slot < 0 ? initial : nodes[slot].after; }
    bool chessat(int slot) const { return slot < 0 || nodes[slot].chess; }
    int numberat(int slot) const { return slot < 0 ? 0 : int(nodes[slot].rec.number); }

    bool fail(const std::string& what) {
        error = "game " + std::to_string(game);
        if (!event.empty()) error += " (" + event + ")";
        error += ", line " + std::to_string(tokenline) + ": " + what;
        return false;
    }

    int newline(int start) {
        lines.push_back(ILine{start, -1});
        return static_cast<int>(lines.size()) - 1;
    }

    std::pair<int, int> notekey(const Cursor& c) const {
        if (c.atstart) return {c.line, 0};
        return {nodes[c.slot].rec.line, nodes[c.slot].rec.number};
    }

    void addnote(const Cursor& c, const std::string& text) {
        if (text.empty()) return;
        std::string& note = (*notes)[notekey(c)];
        if (!note.empty()) note += ' ';
        note += text;
    }

    // The continuation of a position that plays this move: the next move of
    // the position's line, or the first move of a line branching there.
    int existing(const Cursor& c, int from, int to, char promo) const {
        auto same = [&](int i) {
            const NodeRecord& r = nodes[i].rec;
            return r.fromsquare == from && r.tosquare == to && promoof(r.special) == promo;
        };
        if (c.slot < 0) {
            if (!lines.empty() && lines[0].first >= 0 && same(lines[0].first)) return lines[0].first;
        } else {
            const int n = nodes[c.slot].rec.nextindex;
            if (n != ENDINDEX && same(n)) return n;
        }
        for (size_t l = 1; l < lines.size(); ++l)
            if (lines[l].start == c.slot && lines[l].first >= 0 && same(lines[l].first)) return lines[l].first;
        return -1;
    }

    void play(Cursor& c, int from, int to, char promo, bool chess) {
        if (c.sharing) {
            const int found = existing(c, from, to, promo);
            if (found >= 0) {
                c.slot = found;
                c.line = nodes[found].rec.line;
                c.atstart = false;
                c.lastmove = found;
                return;
            }
            // The game leaves the earlier ones here: the rest is a line of its own.
            c.line = newline(c.slot);
            c.atstart = true;
            c.sharing = false;
        }
        INode n;
        n.after = state(c.slot);
        n.chess = chess && chessat(c.slot);
        const int lastfrom = c.slot < 0 ? 0 : int(nodes[c.slot].rec.fromsquare);
        const int lastto = c.slot < 0 ? 0 : int(nodes[c.slot].rec.tosquare);
        Code material = MT;
        Code before[100];
        std::memcpy(before, n.after.pos, sizeof before);
        const Code special = notebookplay(before, from, to, promo, lastfrom, lastto, material);
        if (n.chess)
            playmove(n.after, Move{static_cast<int16_t>(from), static_cast<int16_t>(to), promo});
        else {
            std::memcpy(n.after.pos, before, sizeof before);
            n.after.white = !n.after.white;
        }
        NodeRecord& r = n.rec;
        r.number = numberat(c.slot) + 1;
        r.line = c.line;
        r.fromsquare = from;
        r.tosquare = to;
        r.material = material;
        r.special = special;
        r.nextindex = ENDINDEX;
        r.previndex = c.slot;
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(n);
        if (c.atstart)
            lines[c.line].first = index;
        else
            nodes[c.slot].rec.nextindex = index;
        c.slot = index;
        c.atstart = false;
        c.lastmove = index;
        c.inravstart = false;
    }

    bool sanmove(Cursor& c, const Token& t) {
        const Chess& s = state(c.slot);
        if (!chessat(c.slot)) return fail(t.text + " follows a move that chess does not allow");
        Move m;
        const SanRead r = readsan(s, t.text.c_str(), m);
        const int number = numberat(c.slot) + 1;
        const std::string where = std::to_string((number + 1) / 2) + (number % 2 == 1 ? ". " : "... ") + t.text;
        if (r == SanRead::unreadable) return fail(where + " is not a move");
        if (r == SanRead::illegal) return fail(where + " is not a legal move");
        if (r == SanRead::ambiguous) return fail(where + " could be more than one move");
        play(c, m.from, m.to, m.promo, true);
        if (!t.value.empty()) addnote(c, t.value);
        return true;
    }

    bool notebookmoves(Cursor& c, const std::string& list) {
        size_t at = 0;
        while (at < list.size()) {
            while (at < list.size() && list[at] == ' ') ++at;
            size_t e = at;
            while (e < list.size() && list[e] != ' ') ++e;
            if (e == at) break;
            int from = 0, to = 0;
            char promo = 0;
            const std::string word = list.substr(at, e - at);
            if (!readnotebooktext(word.c_str(), static_cast<int>(word.size()), from, to, promo))
                return fail("\"" + word + "\" is not a move of the notebook");
            const Chess& s = state(c.slot);
            const int lastfrom = c.slot < 0 ? 0 : int(nodes[c.slot].rec.fromsquare);
            const int lastto = c.slot < 0 ? 0 : int(nodes[c.slot].rec.tosquare);
            if (!notebookallows(s.pos, s.white, lastfrom, lastto, from, to))
                return fail(word + " is not a move the notebook allows");
            play(c, from, to, promo, false);
            at = e;
        }
        return true;
    }

    static std::string cleantext(const std::string& raw) {
        std::string t;
        for (size_t i = 0; i < raw.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == '\n' || c == '\t' || c == '\r') {
                t += ' ';
            } else if (c >= 0x80) {
                if ((c & 0xC0) != 0x80) t += '?';  // one mark for each character beyond plain text
            } else if (c == '}') {
                t += ')';  // a rest-of-line comment may hold one; no brace comment can
            } else if (c >= 32 && c < 127) {
                t += static_cast<char>(c);
            }
        }
        size_t a = 0, b = t.size();
        while (a < b && t[a] == ' ') ++a;
        while (b > a && t[b - 1] == ' ') --b;
        return t.substr(a, b - a);
    }

    bool readgame(std::vector<Token>& toks, size_t& i);
};

const char* const SETUP = "the game starts from a set-up position (FEN); a study starts from the initial position";

bool initialfen(const std::string& fen) { return fen.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0) == 0; }

// One game from its tags to its result.
bool Importer::readgame(std::vector<Token>& toks, size_t& i) {
    ++game;
    event.clear();
    std::string fen;
    bool moved = false;  // a move, a variation or the result has been read
    while (toks[i].kind == Tok::tag) {
        tokenline = toks[i].line;
        if (toks[i].text == "Event") event = toks[i].value;
        if (toks[i].text == "FEN") fen = toks[i].value;
        ++i;
    }
    if (!fen.empty() && !initialfen(fen)) return fail(SETUP);
    Cursor c;
    if (game == 1) {
        lines.push_back(ILine{-1, 0});
    } else {
        c.sharing = true;
    }
    struct Frame {
        Cursor saved;
        size_t marks;
    };
    std::vector<Frame> ravs;
    std::vector<Cursor> marks;
    auto closemarks = [&](size_t down) {
        while (marks.size() > down) {
            c = marks.back();
            marks.pop_back();
        }
    };
    for (;; ++i) {
        const Token& t = toks[i];
        tokenline = t.line;
        switch (t.kind) {
        case Tok::tag:
            if (!moved) {  // comments before the tags belong to the game that follows them
                if (t.text == "Event") event = t.value;
                if (t.text == "FEN" && !initialfen(t.value)) return fail(SETUP);
                break;
            }
            [[fallthrough]];
        case Tok::end:
            if (!ravs.empty()) return fail("a variation that is never closed");
            return true;  // a game without a result ends where the next one starts
        case Tok::result:
            if (!ravs.empty()) return fail("the game ends inside a variation");
            ++i;
            return true;
        case Tok::symbol:
            if (!sanmove(c, t)) return false;
            moved = true;
            break;
        case Tok::nag: {
            static const char* const symbols[] = {"", "!", "?", "!!", "??", "!?", "?!"};
            if (t.text[0] == '!' || t.text[0] == '?') {
                addnote(c, t.text);
            } else {
                const int n = std::atoi(t.text.c_str());
                if (n >= 1 && n <= 6) addnote(c, symbols[n]);
            }
            break;
        }
        case Tok::open: {
            if (c.lastmove < 0) return fail("a variation with no move before it");
            moved = true;
            ravs.push_back(Frame{c, marks.size()});
            const int start = nodes[c.lastmove].rec.previndex;
            Cursor v;
            v.line = newline(start);
            v.slot = start;
            v.inravstart = true;
            c = v;
            break;
        }
        case Tok::close:
            if (ravs.empty()) return fail("\")\" with no variation open");
            closemarks(ravs.back().marks);
            c = ravs.back().saved;
            ravs.pop_back();
            break;
        case Tok::comment: {
            const std::string text = cleantext(t.text);
            int number = 0, used = 0;
            if (std::sscanf(text.c_str(), "[%%line %d]%n", &number, &used) == 1 && used > 0 &&
                (used == static_cast<int>(text.size()) || text[used] == ' ')) {
                const std::string rest = cleantext(text.substr(used));
                if (c.inravstart && lines[c.line].mark < 0) {
                    lines[c.line].mark = number;
                } else {
                    marks.push_back(c);
                    Cursor m;
                    m.line = newline(c.slot);
                    m.slot = c.slot;
                    lines[m.line].mark = number;
                    c = m;
                }
                c.inravstart = false;
                addnote(c, rest);
            } else if (text.rfind(NOTEMARK, 0) == 0) {
                c.inravstart = false;
                addnote(c, cleantext(text.substr(NOTEMARK.size())));
            } else if (text == "[%end]") {
                const size_t floor = ravs.empty() ? 0 : ravs.back().marks;
                if (marks.size() > floor) {
                    c = marks.back();
                    marks.pop_back();
                }
            } else if (text.rfind("[%moves ", 0) == 0 && text.back() == ']') {
                if (!notebookmoves(c, text.substr(8, text.size() - 9))) return false;
                moved = true;
            } else {
                c.inravstart = false;
                addnote(c, text);
            }
            break;
        }
        }
    }
}

}  // namespace

bool importpgn(const std::string& text, Notes& notes, std::string& error) {
    Lexer lex(text);
    std::vector<Token> toks;
    for (;;) {
        Token t;
        if (!lex.next(t)) {
            error = lex.error;
            return false;
        }
        toks.push_back(t);
        if (t.kind == Tok::end) break;
    }
    Importer im;
    im.notes = &notes;
    notes.clear();
    size_t i = 0;
    bool any = false;
    while (toks[i].kind != Tok::end) {
        const bool hastags = toks[i].kind == Tok::tag;
        if (!im.readgame(toks, i)) {
            error = im.error;
            return false;
        }
        any = any || hastags || !im.nodes.empty();
    }
    if (!any) {
        error = "no game in the file: it is not PGN";
        return false;
    }
    // Does it fit?
    const int moves = static_cast<int>(im.nodes.size());
    const int linecount = static_cast<int>(im.lines.size());
    const bool rootneeded = im.lines[0].first < 0;
    if (linecount > LINES || moves + (rootneeded ? 1 : 0) > ENDINDEX) {
        error = "the games need " + std::to_string(linecount) + " lines and " + std::to_string(moves) +
                " moves; a study holds " + std::to_string(LINES) + " lines and " + std::to_string(ENDINDEX) + " moves";
        if (linecount > LINES && moves + (rootneeded ? 1 : 0) <= ENDINDEX) error += ": too many lines";
        else if (linecount <= LINES) error += ": too many moves";
        else error += ": too many lines and moves";
        return false;
    }
    // Line numbers: the marks when every line has a sound one, else the order of reading.
    std::vector<int> number(linecount);
    bool marksok = true;
    std::vector<bool> taken(LINES, false);
    taken[0] = true;
    for (int l = 1; l < linecount && marksok; ++l) {
        const int m = im.lines[l].mark;
        marksok = m >= 1 && m < LINES && !taken[m];
        if (marksok) taken[m] = true;
    }
    for (int l = 0; l < linecount; ++l) number[l] = l == 0 ? 0 : (marksok ? im.lines[l].mark : l);
    auto parentof = [&](int l) { return im.lines[l].start < 0 ? 0 : int(im.nodes[im.lines[l].start].rec.line); };
    for (int l = 1; l < linecount && marksok; ++l) marksok = number[parentof(l)] < number[l];
    if (!marksok)
        for (int l = 0; l < linecount; ++l) number[l] = l;
    // Slots: line 0's first move in slot 0 (or the root there), the others in reading order.
    std::vector<int> slot(moves);
    int nextslot = rootneeded ? 1 : 0;
    if (!rootneeded) slot[im.lines[0].first] = nextslot++;
    for (int k = 0; k < moves; ++k)
        if (rootneeded || k != im.lines[0].first) slot[k] = nextslot++;
    for (NodeRecord& n : lw::nodes) {
        n = NodeRecord{};
        n.line = -1;
        n.material = MT;
        n.special = code("RM");
        n.nextindex = ENDINDEX;
        n.previndex = NOPREV;
    }
    if (rootneeded) {
        NodeRecord& root = lw::nodes[0];
        root.number = 0;
        root.line = 0;
    }
    for (int k = 0; k < moves; ++k) {
        NodeRecord r = im.nodes[k].rec;
        r.line = number[r.line];
        if (r.nextindex != ENDINDEX) r.nextindex = slot[r.nextindex];
        if (r.previndex != NOPREV) r.previndex = slot[r.previndex];
        lw::nodes[slot[k]] = r;
    }
    highline = 0;
    for (int l = 0; l < LINES; ++l) {
        linebranch[l] = BranchRecord{0, 0, 0};
        for (int cell = 11; cell <= 88; ++cell) linestart[l][cell] = onboard(cell) ? MT : KO;
        linestart[l][89] = linestart[l][90] = code("  ");
    }
    for (int l = 0; l < linecount; ++l) {
        const int n = number[l];
        const int start = im.lines[l].start;
        if (n > highline) highline = static_cast<int16_t>(n);
        const Chess& s = im.state(start);
        for (int cell = 11; cell <= 88; ++cell) linestart[n][cell] = s.pos[cell];
        if (l == 0) {
            linebranch[0] = BranchRecord{-1, -1, -1};
            linestart[0][89] = linestart[0][90] = code("00");
        } else {
            linebranch[n] = BranchRecord{-1, static_cast<int16_t>(im.numberat(start)),
                                         static_cast<int16_t>(number[parentof(l)])};
            encodebranch(n, im.numberat(start));
        }
    }
    Notes renumbered;
    for (const auto& [key, text] : notes)
        if (!text.empty()) renumbered[{number[key.first], key.second}] = text;
    notes.swap(renumbered);
    return true;
}

}  // namespace lw
