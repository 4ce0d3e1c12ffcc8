/*
 * Holds the fixed words and message texts of the PGN conversion, with the small functions that
 * match, write and strip them. Writers and readers come in pairs that must stay in step: evalmark
 * writes the form that takeevalmarks parses through readscore, and keepmarkword changes a leading
 * mark word in a way unkeptmarkword undoes. A refusal is an index into a table of texts, where "@"
 * gives way to the detail passed in. The functions share only constants, so they need no order of
 * calls once the program's globals are built.
 */
#include "files/pgntables.h"

#include <cctype>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <iterator>

#include "files/pgn.h"
#include "files/pgnlexer.h"
#include "tree/tree.h"

namespace lw {

const char* const NAGSYMBOLS[NAGSYMBOLCOUNT + 1] = {"", "!", "?", "!!", "??", "!?", "?!"};

// The search starts at 1, so an empty word does not match the empty entry 0 and gives 0.
int symbolnag(const std::string& word) {
    for (int k = 1; k <= NAGSYMBOLCOUNT; ++k)
        if (word == NAGSYMBOLS[k]) return k;
    return 0;
}

bool markword(const std::string& w) {
    if (symbolnag(w) != 0) return true;
    // At most three digits and no leading zero: "$14" goes on, "$014" and "$1000" do not, and atoi
    // below cannot overflow.
    if (w.size() < 2 || w.size() > 4 || w[0] != '$' || w[1] == '0') return false;
    for (size_t k = 1; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9') return false;
    const int n = std::atoi(w.c_str() + 1);
    // "$7" to "$255" are marks; "$3" is not, since its symbol "?!!"-style word form is matched
    // above instead.
    return n > NAGSYMBOLCOUNT && n <= 255;
}

std::string nagof(const std::string& mark) {
    const int k = symbolnag(mark);
    return k != 0 ? "$" + std::to_string(k) : mark;
}

// These strings are built at start-up, so a global in another source file must not use them in its
// initializer: the order between files is not fixed.
const std::string LINEMARK = "[%line ";
const std::string ENDMARK = "[%end]";
const std::string MOVESMARK = "[%moves ";
const std::string NOTEMARK = "[%note] ";
const std::string GAMEMARK = "[%game ";
const std::string GAMEBRACE = "\\x7d";
const std::string EVALMARK = "[%eval ";

bool readsasmark(const std::string& note) {
    // Compared without its final blank, so a note that is just "[%note]" counts too.
    const std::string notemark = NOTEMARK.substr(0, NOTEMARK.size() - 1);
    for (const std::string* m : {&LINEMARK, &ENDMARK, &MOVESMARK, &notemark, &GAMEMARK})
        if (note.rfind(*m, 0) == 0) return true;
    return note.find(EVALMARK) != std::string::npos;  // anywhere: the import takes scores out of every comment
}

std::string evalmark(bool mate, int value, int depth) {
    char text[48];
    // The sign is printed apart from the digits, because -40 / 100 is 0 and would lose it: -40
    // gives "-0.40". n is where the next piece is written.
    const int a = value < 0 ? -value : value;
    int n = mate ? std::snprintf(text, sizeof text, "%s#%d", EVALMARK.c_str(), value)
                 : std::snprintf(text, sizeof text, "%s%s%d.%02d", EVALMARK.c_str(), value < 0 ? "-" : "", a / 100, a % 100);
    // A depth of 0 is left out, and readscore gives 0 back when there is none.
    if (depth > 0) n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ",%d", depth);
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "]");
    return text;
}

namespace {

// What a score mark holds between "[%eval " and "]": "0.25", "-1.40", "#3",
// "#-3", with ",18" for the depth. Pawns become centipawns, at most 320 pawns.
bool readscore(const std::string& t, bool& mate, int& value, int& depth) {
    size_t i = 0;
    mate = i < t.size() && t[i] == '#';
    if (mate) ++i;
    const bool minus = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    long whole = 0, hundredths = 0;
    int digits = 0;
    // The number stops growing once it has six digits, so 100 * whole fits a long of 32 bits;
    // further digits are still passed over and counted.
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++digits)
        if (whole < 100000) whole = whole * 10 + (t[i] - '0');
    if (!mate && i < t.size() && t[i] == '.') {
        ++i;
        for (int k = 0; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++k, ++digits) {
            // The first decimal counts tens, the second ones: "0.5" is 50. A third only rounds, so
            // "0.255" is 26, and "1.999" carries to 200 when the whole pawns are added.
            if (k < 2) hundredths += (t[i] - '0') * (k == 0 ? 10 : 1);
            else if (k == 2 && t[i] >= '5') ++hundredths;  // rounded to the centipawn
        }
    }
    // Digits on either side of the point will do: ".5" reads as 50, while "#" or "-" alone is no
    // score.
    if (digits == 0) return false;
    depth = 0;
    if (i < t.size() && t[i] == ',') {
        ++i;
        // A comma needs a depth after it: "0.25," is refused.
        if (i == t.size()) return false;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            depth = depth * 10 + (t[i] - '0') < 255 ? depth * 10 + (t[i] - '0') : 255;
    }
    // Anything left over refuses the whole mark, so "0.25 x" is no score.
    if (i != t.size()) return false;
    long v = mate ? whole : 100 * whole + hundredths;
    // Capped before the sign is put on, so both sides get the same limit, and so do mate counts.
    if (v > 32000) v = 32000;
    value = static_cast<int>(minus ? -v : v);
    return true;
}

}  // namespace

// Goes through the text from left to right and cuts out each mark that reads; a later score
// overwrites an earlier one.
bool takeevalmarks(std::string& text, bool& mate, int& value, int& depth) {
    bool found = false;
    for (size_t at = text.find(EVALMARK); at != std::string::npos; at = text.find(EVALMARK, at)) {
        const size_t end = text.find(']', at);
        // With no "]" from here on, no later mark can be closed either.
        if (end == std::string::npos) break;
        std::string inside = text.substr(at + EVALMARK.size(), end - at - EVALMARK.size());
        while (!inside.empty() && inside.front() == ' ') inside.erase(0, 1);
        while (!inside.empty() && inside.back() == ' ') inside.pop_back();
        if (!readscore(inside, mate, value, depth)) {
            // Searching on from the "]" keeps find from returning this same mark forever.
            at = end;  // not a score: it stays text
            continue;
        }
        found = true;
        // The range to cut. "good [%eval 0.25] move" loses the mark and the blank after it and
        // becomes "good move"; "good [%eval 0.25]" loses the blank before it and becomes "good".
        size_t from = at, to = end + 1;
        while (to < text.size() && text[to] == ' ') ++to;  // the blanks after it go with it
        if (to == text.size())
            while (from > 0 && text[from - 1] == ' ') --from;  // at the end: those before it
        // Text touching it before, and a blank then text after: one blank stays between.
        const bool between = from > 0 && text[from - 1] != ' ' && to > end + 1 && to < text.size();
        text.erase(from, to - from);
        if (between) text.insert(from, 1, ' ');
        // The text has closed up, so the search resumes where the mark began.
        at = from;
    }
    return found;
}

std::string linemark(int line, const std::string& note) {
    std::string text = LINEMARK + std::to_string(line) + "]";
    if (!note.empty()) text += " " + note;
    return text;
}

char promoof(Code special) {
    // strchr also finds a zero character, at the string's end; what is returned is then that zero,
    // the same as none.
    return special.first() == 'P' && std::strchr("RNBQ", special.second()) != nullptr ? special.second() : 0;
}

const std::string TAGSLINE = "%line ";

// "! good" has its blank replaced by MARKKEEP, and "!" alone gets one appended. Text whose first
// word is no mark comes back unchanged.
std::string keepmarkword(const std::string& text) {
    const size_t end = text.find(' ');
    if (!markword(text.substr(0, end))) return text;
    if (end == std::string::npos) return text + MARKKEEP;
    if (end + 1 < text.size() && text[end + 1] == ' ') return text;  // two blanks: no mark
    std::string kept = text;
    kept[end] = MARKKEEP;
    return kept;
}

std::string unkeptmarkword(const std::string& text) {
    // Only the first blank or MARKKEEP matters: if it is a blank, or the word before it is no
    // mark, the text stays as it is, with any later MARKKEEP.
    const size_t end = text.find_first_of(std::string(" ") + MARKKEEP);
    if (end == std::string::npos || text[end] != MARKKEEP || !markword(text.substr(0, end))) return text;
    std::string written = text;
    // At the end of the text it was appended by keepmarkword, so it goes; elsewhere it stood for a
    // blank.
    if (end + 1 == written.size()) written.erase(end);
    else written[end] = ' ';
    return written;
}

const char* const ROSTER[ROSTERSIZE] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

bool rostertag(const std::string& name) {
    for (const char* r : ROSTER)
        if (name == r) return true;
    return false;
}

std::string tagpair(const std::string& name, const std::string& value) {
    std::string pair = "[" + name + " \"";
    for (const char c : value) {
        // Quotes and backslashes in the value get a backslash, so a"b is written a\"b. The name is
        // written as given.
        if (c == '"' || c == '\\') pair += '\\';
        pair += c;
    }
    return pair + "\"]";
}

std::string tagnameof(const std::string& pair) {
    const size_t end = pair.find(' ');
    // For [Event "x"] the blank is at 6 and the five characters from 1 are the name. The bracket
    // itself is not checked.
    return pair.size() > 2 && end != std::string::npos ? pair.substr(1, end - 1) : std::string();
}

namespace {

static_assert(LINES == 100 && ENDINDEX == 1000 && NOTEROWS == 124 && TOKENMOST == 65536,
              "the refusals' texts name these sizes");

struct RefusalText {
    const char* refused;
    const char* listed;  // null: as refused
};

// By Refusal, in its order.
const RefusalText TEXTS[] = {
    {"", nullptr},
    {"the file cannot be read on", nullptr},
    {"a comment that is never closed", nullptr},
    {"a \"$\" without a number", nullptr},
    {"unreadable text \"@\"", nullptr},
    {"a tag that is not [Name \"value\"]", nullptr},
    {"a tag value that runs past the end of its line", nullptr},
    {"a tag value that is never closed", nullptr},
    {"a tag that is not closed by \"]\"", nullptr},
    {"a tag pair longer than 65536 characters", nullptr},
    {"the game starts from a set-up position (FEN); a study's files keep no start for line 0 but the initial "
     "position, and no side to move, castling rights or en passant square of it",
     "set-up position"},
    {"the game is of the @ variant; a study holds standard chess", "variant @"},
    {"@ is a null move; a study holds none", nullptr},
    {"@ follows a move that chess does not allow", nullptr},
    {"@ is a long algebraic move, give SAN", nullptr},
    {"@ is not a move", nullptr},
    {"@ is not a legal move", nullptr},
    {"@ could be more than one move", nullptr},
    {"\"@\" is not a move of the notebook", nullptr},
    {"@ is not a move the notebook allows", nullptr},
    {"the games need more than 100 lines; a study holds 100 lines and 1000 moves", "too big: more than 100 lines"},
    {"the games need more than 1000 moves; a study holds 100 lines and 1000 moves", "too big: more than 1000 moves"},
    {"the note @ is longer than 124 rows", nullptr},
    {"a variation that is never closed", nullptr},
    {"the game ends inside a variation", nullptr},
    {"a variation with no move before it", nullptr},
    {"variations nested deeper than 100", nullptr},
    {"\")\" with no variation open", nullptr},
    {"the games need @ moves and, since their main line has none, a slot for the initial position; a study holds "
     "1000 moves",
     nullptr},
    {"no game in the file: it is not PGN", nullptr},
    {"no game of the file is among the games chosen: it holds @", nullptr},
    {"the file cannot be read on after game @", nullptr},
};
// Relies on readafter being the last refusal. Only the count is checked: a new refusal needs its
// text at the same position, or the messages shift.
static_assert(std::size(TEXTS) == static_cast<size_t>(Refusal::readafter) + 1, "a text for every refusal");

// Each "@" of the text is replaced; the detail is not scanned again, so an "@" inside it stays.
std::string filled(const char* text, const std::string& detail) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '@') out += detail;
        else out += *p;
    }
    return out;
}

}  // namespace

std::string refusaltext(Refusal why, const std::string& detail) {
    return filled(TEXTS[static_cast<size_t>(why)].refused, detail);
}

std::string listedtext(Refusal why, const std::string& detail) {
    const RefusalText& t = TEXTS[static_cast<size_t>(why)];
    // For the variant refusal with the detail "Atomic" this gives "variant Atomic"; a refusal
    // without a listed text shows its full one.
    return filled(t.listed != nullptr ? t.listed : t.refused, detail);
}

bool tagrefusal(Refusal why) {
    // The setup and variant refusals are not here: their tags were read well, and it is the value
    // that does not suit.
    return why == Refusal::badtag || why == Refusal::tagline || why == Refusal::tagopen || why == Refusal::tagclose ||
           why == Refusal::taglong;
}

// Only the start is compared, so the move counters after the en passant field may be anything or
// absent.
bool initialfen(const std::string& fen) { return fen.rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0) == 0; }

bool standardvariant(std::string v) {
    // tolower needs a value in unsigned char's range; a negative char would be undefined.
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.empty() || v == "standard" || v == "chess" || v == "standard chess" || v == "normal";
}

}  // namespace lw
