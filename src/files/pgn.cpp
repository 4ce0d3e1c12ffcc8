#include "files/pgn.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text.h"
#include "rules/chess.h"
#include "rules/movekinds.h"
#include "rules/san.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace lw {

namespace {

constexpr int ROW = 16;

char promoof(Code special) {
    return special.first() == 'P' && std::strchr("RNBQ", special.second()) != nullptr ? special.second() : 0;
}

const std::string NOTEMARK = "[%note] ";
const std::string GAMEMARK = "[%game ";  // after a line mark: the tag pairs of the game the line comes from

// Is the word a move's mark ("!", "?!", "$14"), as the import keeps a NAG?
bool markword(const std::string& w) {
    static const char* const symbols[] = {"!", "?", "!!", "??", "!?", "?!"};
    for (const char* s : symbols)
        if (w == s) return true;
    if (w.size() < 2 || w.size() > 4 || w[0] != '$' || w[1] == '0') return false;
    for (size_t k = 1; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9') return false;
    const int n = std::atoi(w.c_str() + 1);
    return n >= 7 && n <= 255;  // $1..$6 are kept as the six symbols
}

// The NAG of a mark: "!" is $1, "?!" $6, "$14" itself.
std::string nagof(const std::string& w) {
    static const char* const symbols[] = {"!", "?", "!!", "??", "!?", "?!"};
    for (int k = 0; k < 6; ++k)
        if (w == symbols[k]) return "$" + std::to_string(k + 1);
    return w;
}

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
        while (len > 0 && row[len - 1] == '*') --len;  // never typed: asterisks up to the row's end
        while (len > 0 && (row[len - 1] == ' ' || row[len - 1] == 0)) --len;
        if (len == 0) {
            gap = gap || !text.empty();
            continue;
        }
        if (gap) text += ' ';
        for (int i = 0; i < len; ++i) {
            const unsigned char c = static_cast<unsigned char>(row[i]);
            // Codes from 128 are the font's own characters; control codes show as "?".
            text += c == '}' ? ')' : (c == 0 ? ' ' : (c < 32 || c == 127 ? '?' : static_cast<char>(c)));
        }
        gap = len < ROW;
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

// Rows are chosen so that joining them gives the text back: a row either
// ends a word before a blank (the blank is not stored) and is padded with
// blanks, or is full and ends in a character that is not a blank or an
// asterisk (asterisks up to a row's end were never typed). Words are cut only where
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
        if (n - i < ROW && text[n - 1] != ' ') consider(n - i, 0);    // the last row, padded
        if (n - i == ROW && !filler(n - 1)) consider(ROW, 0);         // the last row, full
        if (i + ROW < n && !filler(i + ROW - 1)) consider(ROW, 0);    // a full row
        for (int t = ROW - 1; t >= 1; --t)                            // a row that ends a word
            if (i + t < n && text[i + t] == ' ' && text[i + t - 1] != ' ') consider(t, 1);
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

bool chessok[NODESLOTS];  // reached by moves chess allows

struct Writer {
    std::string out;
    int col = 0;
    bool neednumber = true;   // a Black move here shows its number ("12...")
    std::string pendingmoves;  // notebook moves waiting for their comment
    const Notes* notes = nullptr;
    std::map<int, std::string> gametags;  // by line: the tags of the game that line comes from
    bool plain = false;        // no marks in comments: what needs them is left out
    std::string leftout;       // what was left out, one line each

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
        if (plain) {
            pendingmoves.clear();
            return;
        }
        std::string text = "[%moves" + pendingmoves + "]";
        pendingmoves.clear();
        comment(text);
    }
    // The note of a position; after a move in SAN the marks it starts with are the move's NAGs.
    void note(int line, int number, bool aftersan) {
        const std::string* found = findnote(*notes, line, number);
        if (found == nullptr) return;
        std::string text = *found;
        while (aftersan && !text.empty()) {
            const size_t end = std::min(text.find(' '), text.size());
            const std::string word = text.substr(0, end);
            // A mark is followed by one blank and more text, or by nothing: what
            // follows goes to the comment, whose blanks at the start are not kept.
            if (!markword(word) || (end + 1 < text.size() && text[end + 1] == ' ')) break;
            token(nagof(word));
            text.erase(0, std::min(end + 1, text.size()));
        }
        if (text.empty()) return;
        // A note that reads like a mark is marked as a note.
        if (!plain && text.rfind("[%", 0) == 0) text = NOTEMARK + text;
        comment(utf8of437(text));
    }
    // A line's mark, with the tags of the game it comes from and its start's note.
    void mark(int line) {
        const std::string* text = findnote(*notes, line, 0);
        const auto game = gametags.find(line);
        if (plain) {
            if (game != gametags.end()) leftout += "line " + std::to_string(line) + ": the tags of its game\n";
            if (text != nullptr) comment(utf8of437(*text));
            return;
        }
        std::string note = text == nullptr ? std::string() : *text;
        if (game != gametags.end()) note = GAMEMARK + game->second + "]" + (note.empty() ? "" : " " + note);
        else if (note.rfind("[%", 0) == 0) note = NOTEMARK + note;  // not to be read as a mark
        comment(linemark(line, utf8of437(note)));
    }
    void end() {
        if (!plain) comment("[%end]");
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

const Chess& statebefore(int slot) { return placeof(slot < 0 ? ROOTPLACE : slot).chess; }

// Positions and legality of every node, as the tree's places have them.
void walkstudy() {
    placesround();
    for (int i = 0; i < ENDINDEX; ++i) chessok[i] = placeof(i).known && placeof(i).legal;
}

void emitsan(int i) {
    const NodeRecord& n = nodes[i];
    const int prev = n.previndex;
    char san[SANSIZE];
    writesan(statebefore(prev < ENDINDEX ? prev : -1), moveofnode(i), san);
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
    writer.note(nodes[i].line, nodes[i].number, chessok[i]);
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
        if (writer.plain) {
            writer.leftout += "line " + std::to_string(l) + ": its first move is one chess does not allow\n";
            continue;
        }
        writer.mark(l);
        emitline(l);
        writer.end();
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
        writer.end();
    }
    if (next >= 0 && writer.plain) {
        writer.leftout += "line " + std::to_string(line) + " from node " + std::to_string(int(nodes[next].number)) +
                          ": moves chess does not allow\n";
        return;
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

// The value of a tag pair line as the import writes it: [Name "value"].
std::string tagname(const std::string& pair) {
    const size_t end = pair.find(' ');
    return pair.size() > 2 && end != std::string::npos ? pair.substr(1, end - 1) : std::string();
}

// The export's tags: the roster of seven, from the first game imported where
// it had them, and that game's other tags after them.
std::string tagsection(const char* event, const std::string& tags, std::string& result) {
    static const char* const roster[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
    std::vector<std::string> pairs;
    for (size_t at = 0; at < tags.size();) {
        size_t end = tags.find('\n', at);
        if (end == std::string::npos) end = tags.size();
        if (end == at || tags.compare(at, 6, "%line ") == 0) break;  // the first game's tags end at a blank line
        pairs.push_back(tags.substr(at, end - at));
        at = end + 1;
    }
    std::string head;
    result = "*";
    for (const char* name : roster) {
        std::string pair;
        for (const std::string& p : pairs)
            if (tagname(p) == name) pair = p;
        if (std::strcmp(name, "Result") == 0) {
            const size_t q = pair.find('"');
            const std::string value = q == std::string::npos ? "*" : pair.substr(q + 1, pair.rfind('"') - q - 1);
            result = value == "1-0" || value == "0-1" || value == "1/2-1/2" ? value : "*";
            pair = "[Result \"" + result + "\"]";
        }
        if (pair.empty()) {
            if (std::strcmp(name, "Event") == 0) pair = "[Event \"" + tagvalue(event) + "\"]";
            else if (std::strcmp(name, "Date") == 0) pair = "[Date \"????.??.??\"]";
            else pair = std::string("[") + name + " \"?\"]";
        }
        head += pair + "\n";
    }
    for (const std::string& p : pairs) {
        const std::string name = tagname(p);
        if (name.empty() || std::find_if(std::begin(roster), std::end(roster), [&](const char* r) { return name == r; }) !=
                                std::end(roster))
            continue;
        head += p + "\n";
    }
    return head + "\n";
}

}  // namespace

std::string exportpgn(const char* event, const Notes& notes, const std::string& tags, bool plain, std::string* leftout) {
    for (int line = 0; line < LINES; ++line) {
        used[line] = line == 0 || (line <= highline && linebranch[line].inuse == -1);
        const int f = used[line] ? searchnode(-1, line) : NODESLOTS;
        firstnode[line] = f < ENDINDEX ? f : -1;
        startslot[line] = line == 0 ? NOPREV : branchslot(line);
    }
    walkstudy();
    writer = Writer{};
    writer.notes = &notes;
    writer.plain = plain;
    // Later games' tags, each in the mark of the line the game made: "%line N"
    // and the game's tag pairs, a blank line after them.
    for (size_t at = tags.find("%line "); at != std::string::npos; at = tags.find("\n%line ", at)) {
        if (tags[at] == '\n') ++at;
        const int line = std::atoi(tags.c_str() + at + 6);
        const size_t start = tags.find('\n', at);
        const size_t end = start == std::string::npos ? std::string::npos : tags.find("\n\n", start);
        if (start == std::string::npos || line < 1 || line >= LINES || !used[line]) continue;
        std::string game;
        for (size_t i = start + 1; i < (end == std::string::npos ? tags.size() : end); ++i) {
            const char c = tags[i];
            if (c == '[' && (i == start + 1 || tags[i - 1] == '\n')) continue;
            if (c == ']' && (i + 1 == tags.size() || tags[i + 1] == '\n')) continue;
            game += c == '\n' ? ' ' : (c == '}' ? ')' : c);
        }
        writer.gametags[line] = game;
    }
    std::string result;
    const std::string head = tagsection(event, tags, result);
    writer.note(0, 0, false);
    emitfrom(0, NOPREV, true);
    writer.flush();
    writer.token(result);
    writer.newline();
    if (leftout != nullptr) *leftout = writer.leftout;
    return head + writer.out + "\n";
}

// ================================================================ text

namespace {

bool validutf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int more = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
        if (more < 0 || i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += 1 + more;
    }
    return true;
}

int fontcode(uint32_t u) {
    for (int c = 128; c < 256; ++c)
        if (cp437unicode[c] == u) return c;
    return -1;
}

}  // namespace

std::string cp437of(const std::string& text, bool& unshown) {
    std::string out;
    const bool utf8 = validutf8(text);
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t u = c;
        ++i;
        if (utf8) {
            const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            u &= 0x3Fu >> more;
            for (int k = 0; k < more; ++k) u = (u << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
        }
        const int code = fontcode(u);
        if (code < 0) unshown = true;
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

std::string utf8of437(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        const uint32_t u = cp437unicode[c];
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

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

enum class Tok : uint8_t { tag, comment, open, close, nag, symbol, result, end };

struct Token {
    Tok kind = Tok::end;
    std::string text, value;  // tag name and value; comment text; symbol and the marks after it
    int line = 1;             // line of the file it starts on
};

// Tokens from a text read piece by piece: only the text from the start of
// the token being read stays in memory.
struct Lexer {
    const PgnSource& source;
    std::string s;
    size_t at = 0;
    int line = 1;
    bool linestart = true;
    bool ended = false, readfailed = false;
    std::string error;
    long calls = 0;  // tokens asked for: a reader that asks for none stands still

    explicit Lexer(const PgnSource& src) : source(src) {
        if (has(2) && s.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // the mark some programs put before UTF-8 text
    }

    bool more() {
        if (ended) return false;
        static char buffer[1 << 16];
        const long n = source(buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            readfailed = n < 0;
            return false;
        }
        s.append(buffer, static_cast<size_t>(n));
        return true;
    }
    bool has(size_t i) {
        while (i >= s.size())
            if (!more()) return false;
        return true;
    }
    size_t find(char c, size_t from) {
        for (;;) {
            const size_t f = s.find(c, from);
            if (f != std::string::npos) return f;
            from = std::max(from, s.size());
            if (!more()) return std::string::npos;
        }
    }
    static bool wordchar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_+#=:-/", c) != nullptr;
    }

    bool next(Token& t) {
        ++calls;
        if (at >= (1u << 16)) {  // what was read is dropped
            s.erase(0, at);
            at = 0;
        }
        for (;;) {
            if (!has(at)) {
                t = Token{Tok::end, "", "", line};
                return !readfailed || fail("the file cannot be read on");
            }
            const char c = s[at];
            if (linestart && c == '%') {  // an escaped line: ignored
                const size_t e = find('\n', at);
                at = e == std::string::npos ? s.size() : e;
                continue;
            }
            if (c == '\n') {
                ++line;
                linestart = true;
                ++at;
                continue;
            }
            linestart = false;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '.') {  // dots after a move number, or alone
                ++at;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(c))) {  // a move number, or a result
                size_t e = at;
                while (has(e) && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
                if (!has(e) || !wordchar(s[e])) {
                    at = e;
                    continue;
                }
            }
            break;
        }
        const char c = s[at];
        t = Token{Tok::end, "", "", line};
        if (c == '[') return tag(t);
        if (c == '{') {
            const size_t close = find('}', at + 1);
            if (close == std::string::npos) return fail("a comment that is never closed");
            t.kind = Tok::comment;
            t.text = s.substr(at + 1, close - at - 1);
            line += static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
            at = close + 1;
            return true;
        }
        if (c == ';') {
            size_t end = find('\n', at);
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
            while (has(e) && s[e] >= '0' && s[e] <= '9' && e - at < 9) ++e;
            if (e == at + 1) return fail("a \"$\" without a number");
            t.kind = Tok::nag;
            t.text = s.substr(at + 1, e - at - 1);
            at = e;
            return true;
        }
        if (c == '*') {
            t.kind = Tok::result;
            t.text = "*";
            ++at;
            return true;
        }
        if (c == '!' || c == '?') {
            size_t e = at;
            while (has(e) && (s[e] == '!' || s[e] == '?')) ++e;
            t.kind = Tok::nag;
            t.text = s.substr(at, e - at);
            at = e;
            return true;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && has(at + 1) && s[at + 1] == '-')) {
            size_t e = at;
            while (has(e) && wordchar(s[e])) ++e;
            t.text = s.substr(at, e - at);
            at = e;
            if (t.text == "1-0" || t.text == "0-1" || t.text == "1/2-1/2") {
                t.kind = Tok::result;
                return true;
            }
            t.kind = Tok::symbol;
            while (has(at) && (s[at] == '!' || s[at] == '?')) t.value += s[at++];
            return true;
        }
        char shown[8];
        const unsigned char u = static_cast<unsigned char>(c);
        std::snprintf(shown, sizeof shown, u < 32 || u > 126 ? "\\x%02x" : "%c", u);
        return fail(std::string("unreadable text \"") + shown + "\"");
    }

    bool tag(Token& t) {
        size_t i = at + 1;
        while (has(i) && s[i] == ' ') ++i;
        const size_t namestart = i;
        while (has(i) && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
        t.text = s.substr(namestart, i - namestart);
        while (has(i) && s[i] == ' ') ++i;
        if (t.text.empty() || !has(i) || s[i] != '"') return fail("a tag that is not [Name \"value\"]");
        ++i;
        while (has(i) && s[i] != '"') {
            if (s[i] == '\n') return fail("a tag value that runs past the end of its line");
            if (s[i] == '\\' && has(i + 1)) ++i;
            t.value += s[i++];
        }
        if (!has(i)) return fail("a tag value that is never closed");
        ++i;
        while (has(i) && s[i] == ' ') ++i;
        if (!has(i) || s[i] != ']') return fail("a tag that is not closed by \"]\"");
        t.kind = Tok::tag;
        at = i + 1;
        return true;
    }

    // After a refusal, reading goes on after the text refused (only where a game is skipped).
    void skipbad() {
        if (has(at) && s[at] == '{') at = s.size();  // a comment never closed runs to the end
        else if (has(at)) ++at;
        if (at >= s.size() && !ended) has(at);
    }

    bool fail(const std::string& what) {
        error = what;
        return false;
    }
};

// What the import builds before it knows the numbers of the lines.
struct INode {
    NodeRecord rec;  // line holds the line's order of creation; the links are next and prev
    int next = -1;   // next node of the same line
    int prev = -1;   // node played before this one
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
    bool sharing = false;  // on moves read before: a move not among them starts a line
    bool inravstart = false;  // in a variation before its first move
    int pendingmark = -1;     // a line mark for the line the next new move starts
    std::string pendingnote;  // a note for the start of that line
    std::string pendinggame;  // the tags of the game that line comes from
};

constexpr int MAXDEPTH = LINES;  // variations nested deeper cannot fit a study

const char* const SETUP = "the game starts from a set-up position (FEN); a study starts from the initial position";

bool initialfen(const std::string& fen) { return fen.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0) == 0; }

bool standardvariant(std::string v) {
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.empty() || v == "standard" || v == "chess" || v == "standard chess" || v == "normal";
}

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

struct Importer {
    enum class Mode : uint8_t { import, list };
    Mode mode = Mode::import;
    Lexer& lex;
    const GamePick* pick = nullptr;
    Token tok;
    std::vector<INode> nodes;
    std::vector<ILine> lines;
    Notes* notes = nullptr;
    std::map<std::pair<int, int>, std::string> noteorigin;  // where each note was first read
    std::string* tags = nullptr;
    std::vector<std::pair<int, std::string>> linetags;  // later games' tags by the line each made
    size_t linesbefore = 0;  // lines before the game being read
    bool unshown = false;
    std::string error;
    int game = 0;
    int imported = 0;   // games read into the study
    GameRow row;        // the game being read: its tags, and what list shows
    std::string gametags;
    std::string lastmove;  // the last move read, as the file has it
    int tokenline = 0;

    Chess initial;
    explicit Importer(Lexer& l) : lex(l) { chessstart(initial); }

    const Chess& state(int slot) const { return slot < 0 ? initial : nodes[slot].after; }
    bool chessat(int slot) const { return slot < 0 || nodes[slot].chess; }
    int numberat(int slot) const { return slot < 0 ? 0 : int(nodes[slot].rec.number); }

    std::string where() const {
        std::string w = "game " + std::to_string(game);
        if (!row.white.empty() || !row.black.empty()) w += " (" + row.white + " - " + row.black + ")";
        else if (!row.event.empty()) w += " (" + row.event + ")";
        return w + ", line " + std::to_string(tokenline);
    }
    bool fail(const std::string& what) {
        error = where() + ": " + what;
        row.unfit = what;
        return false;
    }
    bool advance() {
        if (lex.next(tok)) return true;
        tokenline = lex.line;
        return fail(lex.error + (lastmove.empty() ? std::string() : " after " + lastmove));
    }

    std::string cleantext(const std::string& raw) { return tidy(cp437of(raw, unshown)); }
    // Blanks for line ends and tabs, no control codes, no brace, no blanks at either end.
    static std::string tidy(const std::string& text) {
        std::string t;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CRLF is one line end
            if (c == '\n' || c == '\t' || c == '\r') t += ' ';
            else if (c == '}') t += ')';  // a rest-of-line comment may hold one; no brace comment can
            else if (c >= 32 && c != 127) t += static_cast<char>(c);
        }
        size_t a = 0, b = t.size();
        while (a < b && t[a] == ' ') ++a;
        while (b > a && t[b - 1] == ' ') --b;
        return t.substr(a, b - a);
    }

    int newline(int start) {
        lines.push_back(ILine{start, -1});
        return static_cast<int>(lines.size()) - 1;
    }

    std::pair<int, int> notekey(const Cursor& c) const {
        if (c.atstart) return {c.line, 0};
        return {nodes[c.slot].rec.line, nodes[c.slot].rec.number};
    }
    std::pair<int, int> positionkey(int slot) const {
        return slot < 0 ? std::make_pair(0, 0) : std::make_pair(int(nodes[slot].rec.line), int(nodes[slot].rec.number));
    }

    bool addnote(const std::pair<int, int>& key, const std::string& text) {
        if (text.empty() || mode == Mode::list) return true;
        std::string& note = (*notes)[key];
        if (note.empty()) {
            noteorigin[key] = where() + ": the note " + (lastmove.empty() || key.second == 0 ? std::string("at the start of a line")
                                                                                             : "after " + lastmove);
        } else {
            note += ' ';
        }
        note += text;
        if (note.size() > static_cast<size_t>(NOTEROWS) * ROW)
            return fail("the note " + (key.second == 0 ? std::string("at the start of a line") : "after " + lastmove) +
                        " is longer than " + std::to_string(NOTEROWS) + " rows");
        return true;
    }
    bool addnote(Cursor& c, const std::string& text) {
        if (text.empty()) return true;
        if (c.sharing) {  // the line this goes with is not known before the next move
            if (!c.pendingnote.empty()) c.pendingnote += ' ';
            c.pendingnote += text;
            if (c.pendingnote.size() > static_cast<size_t>(NOTEROWS) * ROW) return addnote(positionkey(c.slot), c.pendingnote);
            return true;
        }
        return addnote(notekey(c), text);
    }
    // A move's mark belongs to that move, wherever the game goes on.
    bool addmark(Cursor& c, const std::string& text) {
        return c.sharing ? addnote(positionkey(c.slot), text) : addnote(c, text);
    }
    // A variation's start that no move followed: what was said there belongs to its position.
    bool droppending(Cursor& c) {
        if (c.pendingnote.empty()) return true;
        const std::string text = c.pendingnote;
        c.pendingnote.clear();
        return addnote(positionkey(c.slot), text);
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
            const int n = nodes[c.slot].next;
            if (n >= 0 && same(n)) return n;
        }
        for (size_t l = 1; l < lines.size(); ++l)
            if (lines[l].start == c.slot && lines[l].first >= 0 && same(lines[l].first)) return lines[l].first;
        return -1;
    }

    bool play(Cursor& c, int from, int to, char promo, bool chess) {
        // A line given its number by a mark is a line of its own, as the study it came from had it.
        const int found = c.sharing && c.pendingmark < 0 ? existing(c, from, to, promo) : -1;
        if (found >= 0) {  // read before: the cursor goes on along it
            if (!c.pendingnote.empty()) {
                int l = 1;
                while (l < static_cast<int>(lines.size()) && !(lines[l].first == found && lines[l].start == c.slot)) ++l;
                const std::string text = c.pendingnote;
                c.pendingnote.clear();
                if (!addnote(l < static_cast<int>(lines.size()) ? std::make_pair(l, 0) : positionkey(c.slot), text)) return false;
            }
            c.slot = found;
            c.line = nodes[found].rec.line;
            c.atstart = false;
            c.lastmove = found;
            c.sharing = true;
            c.inravstart = false;
            c.pendingmark = -1;
            c.pendinggame.clear();
            return true;
        }
        if (c.sharing) {  // the game leaves the moves read before: the rest is a line of its own
            c.line = newline(c.slot);
            lines[c.line].mark = c.pendingmark;
            c.pendingmark = -1;
            if (!c.pendinggame.empty()) linetags.emplace_back(c.line, c.pendinggame);
            c.pendinggame.clear();
            c.atstart = true;
            c.sharing = false;
            const std::string text = c.pendingnote;
            c.pendingnote.clear();
            if (!addnote(c, text)) return false;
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
        n.prev = c.slot;
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(n);
        if (c.atstart)
            lines[c.line].first = index;
        else
            nodes[c.slot].next = index;
        c.slot = index;
        c.atstart = false;
        c.lastmove = index;
        c.inravstart = false;
        return true;
    }

    std::string numbered(int number, const std::string& text) const {
        return std::to_string((number + 1) / 2) + (number % 2 == 1 ? ". " : "... ") + text;
    }

    bool sanmove(Cursor& c, const Token& t) {
        const int number = numberat(c.slot) + 1;
        lastmove = numbered(number, t.text);
        if (t.text == "--" || t.text == "Z0") return fail(lastmove + " is a null move; a study holds none");
        const Chess& s = state(c.slot);
        if (!chessat(c.slot)) return fail(lastmove + " follows a move that chess does not allow");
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
                return fail(lastmove + " is a long algebraic move, give SAN" + hint);
            }
        }
        if (r == SanRead::unreadable) return fail(lastmove + " is not a move");
        if (r == SanRead::illegal) return fail(lastmove + " is not a legal move");
        if (r == SanRead::ambiguous) return fail(lastmove + " could be more than one move");
        if (!play(c, m.from, m.to, m.promo, true)) return false;
        if (!t.value.empty()) return addmark(c, t.value);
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
            lastmove = numbered(numberat(c.slot) + 1, word);
            if (!readnotebooktext(word.c_str(), static_cast<int>(word.size()), from, to, promo))
                return fail("\"" + word + "\" is not a move of the notebook");
            const Chess& s = state(c.slot);
            const int lastfrom = c.slot < 0 ? 0 : int(nodes[c.slot].rec.fromsquare);
            const int lastto = c.slot < 0 ? 0 : int(nodes[c.slot].rec.tosquare);
            if (!notebookallows(s.pos, s.white, lastfrom, lastto, from, to))
                return fail(word + " is not a move the notebook allows");
            if (!play(c, from, to, promo, false) || !fits()) return false;
            at = e;
        }
        return true;
    }

    // More than a study holds: refused at the move that needs it.
    bool fits() {
        if (mode == Mode::list && (static_cast<int>(lines.size()) > LINES || static_cast<int>(nodes.size()) > ENDINDEX)) {
            row.unfit = std::string("too big: more than ") +
                        (static_cast<int>(lines.size()) > LINES ? std::to_string(LINES) + " lines" : std::to_string(ENDINDEX) + " moves");
            return false;
        }
        if (static_cast<int>(lines.size()) > LINES)
            return fail((lastmove.empty() ? std::string() : lastmove + ": ") + "the games need more than " +
                        std::to_string(LINES) + " lines; a study holds " + std::to_string(LINES) + " lines and " +
                        std::to_string(ENDINDEX) + " moves" + (game > 1 ? "; choose games with --games" : ""));
        if (static_cast<int>(nodes.size()) > ENDINDEX)
            return fail((lastmove.empty() ? std::string() : lastmove + ": ") + "the games need more than " +
                        std::to_string(ENDINDEX) + " moves; a study holds " + std::to_string(LINES) + " lines and " +
                        std::to_string(ENDINDEX) + " moves" + (game > 1 ? "; choose games with --games" : ""));
        return true;
    }

    // A tag's value in UTF-8 (Latin-1 where it is not UTF-8).
    static std::string utf8value(const std::string& value) {
        if (validutf8(value)) return value;
        std::string u;
        for (const char ch : value) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                u += ch;
            } else {
                u += static_cast<char>(0xC0 | (c >> 6));
                u += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return u;
    }
    // The tag pair as a line of the tags kept: [Name "value"].
    static std::string tagline(const std::string& name, const std::string& value) {
        std::string line = "[" + name + " \"";
        for (const char c : value) {
            if (c == '"' || c == '\\') line += '\\';
            line += c;
        }
        return line + "\"]\n";
    }

    void taketag(const Token& t) {
        const std::string value = utf8value(t.value);
        if (t.text == "White") row.white = value;
        else if (t.text == "Black") row.black = value;
        else if (t.text == "Event") row.event = value;
        else if (t.text == "Date") row.date = value;
        else if (t.text == "Result") row.result = value;
        else if (t.text == "FEN" && !initialfen(value) && row.unfit.empty()) row.unfit = "set-up position";
        else if (t.text == "Variant" && !standardvariant(value) && row.unfit.empty()) row.unfit = "variant " + value;
        if (tags != nullptr) gametags += tagline(t.text, value);
    }

    // The next token where a game is only looked at: text that is not PGN is passed over.
    void nexttolerant() {
        while (!lex.next(tok)) {
            if (lex.readfailed) {
                tok = Token{Tok::end, "", "", lex.line};
                return;
            }
            lex.skipbad();
        }
    }

    // The tags of the first game, and of every later one that adds a move:
    // as many as the study has lines at most, however long the file.
    void keeptags(bool agame, size_t nodesbefore) {
        if (tags == nullptr || !agame || (imported > 0 && nodes.size() <= nodesbefore)) return;
        if (imported > 0 && lines.size() > linesbefore && !gametags.empty())
            linetags.emplace_back(static_cast<int>(linesbefore), gametags);
        else
            *tags += gametags + "\n";
    }

    // The tag pairs of a game in a line mark ("[%game White \"A\" Black \"B\"]"),
    // from the comment as the file has it; `rest` is what follows them.
    std::string readgametags(const std::string& raw, std::string& rest) {
        // "[%game" and a blank, or the line end where the export broke the comment.
        size_t at = raw.find("[%game");
        while (at != std::string::npos && at + 6 < raw.size() && !std::isspace(static_cast<unsigned char>(raw[at + 6])))
            at = raw.find("[%game", at + 1);
        std::string pairs, name, value;
        if (at == std::string::npos) {
            rest.clear();
            return pairs;
        }
        size_t i = at + 6;
        for (;;) {
            while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
            if (i >= raw.size() || raw[i] == ']') break;
            name.clear();
            value.clear();
            while (i < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i])) || raw[i] == '_')) name += raw[i++];
            while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;  // a line may end here
            if (name.empty() || i >= raw.size() || raw[i] != '"') break;
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
                if (raw[i] == '\r') continue;
                value += raw[i] == '\n' ? ' ' : raw[i];  // the export broke the comment at a blank
            }
            ++i;
            pairs += tagline(name, utf8value(value));
        }
        rest = i < raw.size() ? raw.substr(i + 1) : std::string();
        return pairs;
    }

    bool readgame();
    bool skipgame(bool moved, int depth);
};

// The rest of a game not read into the study: to its result, or to the tags of the next game.
bool Importer::skipgame(bool moved, int depth) {
    for (;;) {
        switch (tok.kind) {
        case Tok::end: return true;
        case Tok::tag:
            if (moved) return true;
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
        if (tok.kind != Tok::comment && tok.kind != Tok::tag) moved = true;
        if (tok.kind == Tok::open) ++row.variations;
        nexttolerant();
    }
}

// One game from its tags to its result; the tokens from `tok` on.
bool Importer::readgame() {
    ++game;
    row = GameRow{};
    row.number = game;
    gametags.clear();
    lastmove.clear();
    const bool picked = mode == Mode::list || pick->has(game);
    while (tok.kind == Tok::tag) {
        tokenline = tok.line;
        taketag(tok);
        if (!advance()) {
            if (mode == Mode::import && picked) return false;
            lex.skipbad();
            nexttolerant();
        }
    }
    tokenline = tok.line;
    if (!picked) return skipgame(false, 0);
    if (!row.unfit.empty()) {
        const std::string why = row.unfit == "set-up position" ? std::string(SETUP)
                                                               : "the game is of the " + row.unfit.substr(8) +
                                                                     " variant; a study holds standard chess";
        if (mode == Mode::list) return skipgame(false, 0);
        return fail(why + (pick->all() ? "; choose the other games with --games" : ""));
    }
    Cursor c;
    if (lines.empty()) {
        lines.push_back(ILine{-1, 0});
    } else {
        c.sharing = true;
    }
    linesbefore = lines.size();
    struct Frame {
        Cursor saved;
        size_t marks;
    };
    std::vector<Frame> ravs;
    std::vector<Cursor> marks;
    bool moved = false;  // a move, a variation or the result has been read
    const size_t before = nodes.size();
    for (;;) {
        const Token& t = tok;
        tokenline = t.line;
        bool ok = true;
        switch (t.kind) {
        case Tok::tag:
            if (!moved) {  // comments before the tags belong to the game that follows them
                taketag(t);
                if (row.unfit == "set-up position") return mode == Mode::list ? skipgame(false, 0) : fail(SETUP);
                break;
            }
            [[fallthrough]];
        case Tok::end:
            if (!ravs.empty()) return fail("a variation that is never closed");
            ok = droppending(c);
            if (ok) keeptags(moved || !gametags.empty(), before);
            ++imported;
            return ok;  // a game without a result ends where the next one starts
        case Tok::result:
            if (!ravs.empty()) {
                ok = fail("the game ends inside a variation");
                break;
            }
            if (row.result.empty()) row.result = t.text;
            ok = droppending(c);
            if (ok) keeptags(true, before);
            ++imported;
            return ok && advance();
        case Tok::symbol:
            ok = sanmove(c, t) && fits();
            if (ravs.empty()) ++row.halfmoves;
            moved = true;
            break;
        case Tok::nag: {
            static const char* const symbols[] = {"", "!", "?", "!!", "??", "!?", "?!"};
            if (t.text[0] == '!' || t.text[0] == '?') {
                ok = addmark(c, t.text);
            } else {
                const int n = std::atoi(t.text.c_str());
                if (n >= 1 && n <= 6) ok = addmark(c, symbols[n]);
                else if (n >= 7 && n <= 255) ok = addmark(c, "$" + std::to_string(n));
            }
            break;
        }
        case Tok::open: {
            if (c.lastmove < 0 || ravs.size() >= MAXDEPTH) {
                ok = fail(c.lastmove < 0 ? std::string("a variation with no move before it")
                                         : "variations nested deeper than " + std::to_string(MAXDEPTH));
                break;
            }
            moved = true;
            ++row.variations;
            ravs.push_back(Frame{c, marks.size()});
            Cursor v;
            v.slot = nodes[c.lastmove].prev;
            v.line = v.slot < 0 ? 0 : int(nodes[v.slot].rec.line);
            v.atstart = false;
            v.sharing = true;
            v.inravstart = true;
            c = v;
            break;
        }
        case Tok::close:
            if (ravs.empty()) {
                ok = fail("\")\" with no variation open");
                break;
            }
            ok = droppending(c);
            while (marks.size() > ravs.back().marks) {
                c = marks.back();
                marks.pop_back();
            }
            c = ravs.back().saved;
            ravs.pop_back();
            break;
        case Tok::comment: {
            if (mode == Mode::list) break;
            const std::string text = cleantext(t.text);
            int number = 0, used = 0;
            if (std::sscanf(text.c_str(), "[%%line %d]%n", &number, &used) == 1 && used > 0 &&
                (used == static_cast<int>(text.size()) || text[used] == ' ')) {
                std::string rest = tidy(text.substr(used)), game;
                if (rest.rfind(GAMEMARK, 0) == 0) {
                    std::string after;
                    game = readgametags(t.text, after);
                    if (!game.empty()) rest = cleantext(after);  // else no tags: all of it is the note
                } else if (rest.rfind(NOTEMARK, 0) == 0) {
                    rest = tidy(rest.substr(NOTEMARK.size()));
                }
                if (c.inravstart && c.pendingmark < 0) {
                    c.pendingmark = number;
                    c.pendinggame = game;
                } else {
                    ok = droppending(c);
                    marks.push_back(c);
                    Cursor m;
                    m.line = newline(c.slot);
                    m.slot = c.slot;
                    lines[m.line].mark = number;
                    if (!game.empty()) linetags.emplace_back(m.line, game);
                    c = m;
                    ok = ok && fits();
                }
                c.inravstart = false;
                ok = ok && addnote(c, rest);
            } else if (text.rfind(NOTEMARK, 0) == 0) {
                c.inravstart = false;
                ok = addnote(c, tidy(text.substr(NOTEMARK.size())));
            } else if (text == "[%end]") {
                const size_t floor = ravs.empty() ? 0 : ravs.back().marks;
                if (marks.size() > floor) {
                    ok = droppending(c);
                    c = marks.back();
                    marks.pop_back();
                }
            } else if (text.rfind("[%moves ", 0) == 0 && text.back() == ']') {
                ok = notebookmoves(c, text.substr(8, text.size() - 9));
                moved = true;
            } else {
                c.inravstart = false;
                ok = addnote(c, text);
            }
            break;
        }
        }
        if (!ok) {
            if (mode == Mode::list) return skipgame(true, static_cast<int>(ravs.size()));
            return false;
        }
        if (!advance()) {
            if (mode != Mode::list) return false;
            lex.skipbad();
            nexttolerant();
            return skipgame(true, static_cast<int>(ravs.size()));
        }
    }
}

// The games read as the study's tables.
bool putstudytables(Importer& im) {
    const int moves = static_cast<int>(im.nodes.size());
    const int linecount = static_cast<int>(im.lines.size());
    const bool rootneeded = im.lines[0].first < 0;
    if (moves + (rootneeded ? 1 : 0) > ENDINDEX) {
        im.error = "the games need " + std::to_string(moves) + " moves and, since their main line has none, a slot for "
                   "the initial position; a study holds " + std::to_string(ENDINDEX) + " moves";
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
        r.nextindex = im.nodes[k].next >= 0 ? slot[im.nodes[k].next] : ENDINDEX;
        r.previndex = im.nodes[k].prev >= 0 ? slot[im.nodes[k].prev] : NOPREV;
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
    // Every note must fit its rows.
    for (const auto& [key, text] : *im.notes) {
        std::string rows;
        if (!text.empty() && !notetorows(text, rows)) {
            im.error = im.noteorigin[key] + " is longer than " + std::to_string(NOTEROWS) + " rows";
            return false;
        }
    }
    // Later games' tags go with the line each one made, by its number in the study.
    if (im.tags != nullptr)
        for (const auto& [line, pairs] : im.linetags) *im.tags += "%line " + std::to_string(number[line]) + "\n" + pairs + "\n";
    Notes renumbered;
    for (const auto& [key, text] : *im.notes)
        if (!text.empty()) renumbered[{number[key.first], key.second}] = text;
    im.notes->swap(renumbered);
    return true;
}

}  // namespace

bool importpgn(const PgnSource& source, const GamePick& pick, PgnImport& result) {
    Lexer lex(source);
    Importer im(lex);
    im.pick = &pick;
    im.notes = &result.notes;
    im.tags = &result.tags;
    result.notes.clear();
    result.tags.clear();
    bool any = false;
    if (!im.advance()) {
        result.error = im.error;
        return false;
    }
    while (im.tok.kind != Tok::end) {
        const bool hastags = im.tok.kind == Tok::tag;
        if (!im.readgame()) {
            result.error = im.error;
            return false;
        }
        any = any || hastags || !im.nodes.empty();
    }
    result.unshown = im.unshown;
    if (lex.readfailed) {
        result.error = "the file cannot be read on after game " + std::to_string(im.game);
        return false;
    }
    if (!any) {
        result.error = "no game in the file: it is not PGN";
        return false;
    }
    if (im.imported == 0 || im.lines.empty()) {
        result.error = "no game of the file is among the games chosen";
        return false;
    }
    if (!putstudytables(im)) {
        result.error = im.error;
        return false;
    }
    return true;
}

bool importpgn(const std::string& text, Notes& notes, std::string& error) {
    size_t at = 0;
    const PgnSource source = [&](char* buffer, long size) {
        const size_t n = std::min(static_cast<size_t>(size), text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
    };
    PgnImport result;
    const bool ok = importpgn(source, GamePick{}, result);
    notes.swap(result.notes);
    error = result.error;
    return ok;
}

bool listpgn(const PgnSource& source, const std::function<void(const GameRow&)>& row, std::string& error) {
    Lexer lex(source);
    Importer im(lex);
    im.mode = Importer::Mode::list;
    Notes scratch;
    im.notes = &scratch;
    im.nexttolerant();
    while (im.tok.kind != Tok::end) {
        im.nodes.clear();
        im.lines.clear();
        const long calls = lex.calls;
        im.readgame();
        if (lex.calls == calls) im.nexttolerant();  // every game moves the reading on
        if (lex.readfailed) {
            error = "the file cannot be read on after game " + std::to_string(im.game);
            return false;
        }
        if (im.row.unfit.empty() && im.nodes.empty() && im.row.halfmoves == 0 && im.row.white.empty() &&
            im.row.black.empty() && im.row.event.empty())
            continue;  // no game: text between games
        row(im.row);
    }
    return true;
}

}  // namespace lw
