// The export: the study in the node store and line tables as one PGN game,
// line 0 its main line and every other line a variation where it branches.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/pgn.h"
#include "files/pgntables.h"
#include "files/pgntext.h"
#include "rules/chess.h"
#include "rules/movekinds.h"
#include "rules/san.h"
#include "tree/evals.h"
#include "tree/lines.h"
#include "tree/places.h"
#include "tree/tree.h"

namespace lw {

namespace {

const std::string* findnote(const Notes& notes, int line, int number) {
    auto it = notes.find({line, number});
    return it == notes.end() || it->second.empty() ? nullptr : &it->second;
}

bool chessok[NODESLOTS];  // reached by moves chess allows

// Where a word may be cut at or before `at`: not inside a character of UTF-8.
size_t cutpoint(const std::string& word, size_t at) {
    while (at > 0 && at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80) --at;
    return at;
}

struct Writer {
    std::string out;
    int col = 0;
    bool neednumber = true;   // a Black move here shows its number ("12...")
    std::string pendingmoves;  // notebook moves waiting for their comment
    const Notes* notes = nullptr;
    std::map<int, std::string> gametags;  // by line: the tags of the game that line comes from
    bool plain = false;        // no marks in comments: what needs them is left out
    bool scores = false;       // the engine's scores of the positions, as other programs write them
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
    // Appends a word where the line stands, after a blank when `blank`;
    // `breaks` keeps the blanks of a comment where its line may break.
    void put(const std::string& word, std::vector<size_t>& breaks, bool blank) {
        if (blank) {
            breaks.push_back(out.size());
            out += ' ';
            ++col;
        }
        out += word;
        col += static_cast<int>(word.size());
    }
    void hardnewline(std::vector<size_t>& breaks) {
        newline();
        breaks.clear();
    }
    // A line starting with "%" would be skipped by every reader: the line
    // breaks at the last blank before a word that does not start with "%".
    bool breakbefore(std::vector<size_t>& breaks) {
        for (size_t k = breaks.size(); k-- > 0;) {
            const size_t at = breaks[k];
            if (out[at + 1] == '%') continue;
            out[at] = '\n';
            col = static_cast<int>(out.size() - at - 1);
            breaks.erase(breaks.begin(), breaks.begin() + static_cast<long>(k) + 1);
            return true;
        }
        return false;
    }
    // A word longer than the line has room for goes on over lines as comments
    // that touch: "}{" ends the line, and the next one goes on with the word
    // (the import joins such comments without a blank). No piece begins with
    // "%"; a word that cannot be cut so runs long.
    void cutword(std::string word, std::vector<size_t>& breaks, bool blank) {
        constexpr int LEAST = 4;  // fewer characters than this before "}{": a new line first
        while (col + (blank ? 1 : 0) + static_cast<int>(word.size()) > PGNWIDTH) {
            size_t cut = cutpoint(word, static_cast<size_t>(std::max(PGNWIDTH - col - (blank ? 1 : 0) - 2, 0)));
            while (cut > 0 && word[cut] == '%') cut = cutpoint(word, cut - 1);
            if (static_cast<int>(cut) < LEAST) {
                if (col == 0 || word[0] == '%') break;
                hardnewline(breaks);
                blank = false;
                continue;
            }
            put(word.substr(0, cut) + "}{", breaks, blank);
            hardnewline(breaks);
            blank = false;
            word.erase(0, cut);
        }
        put(word, breaks, blank);
    }
    // A comment, broken across lines at its blanks; no line may start with "%",
    // and none is longer than PGNWIDTH.
    void comment(const std::string& given) {
        flush();
        const std::string text = braceable(given);
        std::vector<std::string> words;
        size_t start = 0;
        // A line mark is never broken: "[%line 12]" is one word.
        const size_t unbroken = text.rfind(LINEMARK, 0) == 0 ? LINEMARK.size() : 0;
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
        for (size_t w = 0; w < words.size(); ++w) {
            const std::string& word = words[w];
            // A blank before every word but a first one that starts its line
            // (two blanks in a row are an empty word, then a blank).
            bool blank = w > 0 || col > 0;
            const bool fits = col + (blank ? 1 : 0) + static_cast<int>(word.size()) <= PGNWIDTH;
            if (!fits && col > 0 && (word.empty() || word[0] != '%')) {
                hardnewline(breaks);
                blank = false;
            } else if (!fits && col > 0) {
                breakbefore(breaks);
            }
            cutword(word, breaks, blank);
        }
        neednumber = true;
    }
    void flush() {
        if (pendingmoves.empty()) return;
        if (plain) {
            pendingmoves.clear();
            return;
        }
        std::string text = MOVESMARK + pendingmoves.substr(1) + "]";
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
        if (aftersan) text = unkeptmarkword(text);
        if (text.empty()) return;
        // A note that reads like a mark is marked as a note.
        if (!plain && readsasmark(text)) text = NOTEMARK + text;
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
        else if (readsasmark(note)) note = NOTEMARK + note;  // not to be read as a mark
        comment(linemark(line, utf8of437(note)));
    }
    void end() {
        if (!plain) comment(ENDMARK);
    }
    // The score of the position at a slot (ROOTPLACE for the initial one), when there is one.
    void score(int slot) {
        if (!scores) return;
        const Place& p = placeof(slot);
        const Evaluation* e = p.known && p.legal ? evaluationof(p.key) : nullptr;
        if (e != nullptr) comment(evalmark(e->mate, e->value, e->depth));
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
    if (chessok[i]) writer.score(i);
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

// The export's tags: the roster of seven, from the first game imported where
// it had them, and that game's other tags after them.
std::string tagsection(const char* event, const std::string& tags, std::string& result) {
    std::vector<std::string> pairs;
    for (size_t at = 0; at < tags.size();) {
        size_t end = tags.find('\n', at);
        if (end == std::string::npos) end = tags.size();
        if (end == at || tags.compare(at, TAGSLINE.size(), TAGSLINE) == 0) break;  // the first game's tags end at a blank line
        pairs.push_back(tags.substr(at, end - at));
        at = end + 1;
    }
    std::string head;
    result = "*";
    for (const char* name : ROSTER) {
        std::string pair;
        for (const std::string& p : pairs)
            if (tagnameof(p) == name) pair = p;
        if (std::strcmp(name, "Result") == 0) {
            const size_t q = pair.find('"');
            const std::string value = q == std::string::npos ? "*" : pair.substr(q + 1, pair.rfind('"') - q - 1);
            result = value == "1-0" || value == "0-1" || value == "1/2-1/2" ? value : "*";
            pair = tagpair("Result", result);
        }
        if (pair.empty()) {
            // A study made in the notebook is named by its Event; a game without one has "?".
            if (std::strcmp(name, "Event") == 0) pair = tagpair(name, pairs.empty() ? event : "?");
            else if (std::strcmp(name, "Date") == 0) pair = tagpair(name, "????.??.??");
            else pair = tagpair(name, "?");
        }
        head += pair + "\n";
    }
    for (const std::string& p : pairs) {
        const std::string name = tagnameof(p);
        if (name.empty() || rostertag(name)) continue;
        head += p + "\n";
    }
    return head + "\n";
}

// The lines of the study, each with its first node and the slot it starts after.
void findlines() {
    for (int line = 0; line < LINES; ++line) {
        used[line] = line == 0 || (line <= highline && linebranch[line].inuse == -1);
        const int f = used[line] ? searchnode(-1, line) : NODESLOTS;
        firstnode[line] = f < ENDINDEX ? f : -1;
        startslot[line] = line == 0 ? NOPREV : branchslot(line);
    }
}

// Later games' tags, each for the mark of the line the game made: in the tags
// kept, TAGSLINE and the line's number, the game's tag pairs, a blank line.
void readlinetags(const std::string& tags) {
    const std::string after = "\n" + TAGSLINE;
    for (size_t at = tags.find(TAGSLINE); at != std::string::npos; at = tags.find(after, at)) {
        if (tags[at] == '\n') ++at;
        const int line = std::atoi(tags.c_str() + at + TAGSLINE.size());
        const size_t start = tags.find('\n', at);
        const size_t end = start == std::string::npos ? std::string::npos : tags.find("\n\n", start);
        if (start == std::string::npos || line < 1 || line >= LINES || !used[line]) continue;
        std::string game;
        for (size_t i = start + 1; i < (end == std::string::npos ? tags.size() : end); ++i) {
            const char c = tags[i];
            if (c == '[' && (i == start + 1 || tags[i - 1] == '\n')) continue;
            if (c == ']' && (i + 1 == tags.size() || tags[i + 1] == '\n')) continue;
            // No comment can hold "}": the mark's own escape stands for it.
            if (c == '}') game += GAMEBRACE;
            else game += c == '\n' ? ' ' : c;
        }
        writer.gametags[line] = game;
    }
}

}  // namespace

std::string exportpgn(const char* event, const Notes& notes, const std::string& tags, bool plain, std::string* leftout,
                      bool scores) {
    findlines();
    walkstudy();
    writer = Writer{};
    writer.notes = &notes;
    writer.plain = plain;
    writer.scores = scores;
    readlinetags(tags);
    std::string result;
    const std::string head = tagsection(event, tags, result);
    writer.note(0, 0, false);
    writer.score(ROOTPLACE);
    emitfrom(0, NOPREV, true);
    writer.flush();
    writer.token(result);
    writer.newline();
    if (leftout != nullptr) *leftout = writer.leftout;
    return head + writer.out + "\n";
}

}  // namespace lw
