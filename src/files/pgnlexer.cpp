#include "files/pgnlexer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace lw {

namespace {

constexpr size_t CHUNK = 1 << 16;  // read at a time, and what is dropped once read

// What a word is made of: letters, digits, "_+#=:-/" (and the NUL byte, as
// strchr finds it in that list). Looked up a byte at a time.
struct WordChars {
    bool in[256] = {};
    WordChars() {
        for (int c = 0; c < 256; ++c) in[c] = std::isalnum(c) || std::strchr("_+#=:-/", c) != nullptr;
    }
};
const WordChars wordchars;

bool wordchar(char c) { return wordchars.in[static_cast<unsigned char>(c)]; }

void reset(Token& t, Tok kind, int line) {
    t.kind = kind;
    t.text.clear();
    t.value.clear();
    t.line = line;
    t.cut = false;
}

}  // namespace

Lexer::Lexer(const PgnSource& src) : source(src) {
    has(2);  // the first piece read at once: whoever made the lexer learns whether its source reads at all
}

bool Lexer::more() {
    if (ended) return false;
    const size_t old = s.size();
    s.resize(old + CHUNK);
    const long n = source(s.data() + old, static_cast<long>(CHUNK));
    s.resize(old + static_cast<size_t>(n > 0 ? n : 0));
    if (n <= 0) {
        ended = true;
        readfailed = n < 0;
        return false;
    }
    return true;
}

bool Lexer::has(size_t i) {
    while (i >= s.size())
        if (!more()) return false;
    return true;
}

bool Lexer::fail(Refusal why, const std::string& what) {
    error = why;
    detail = what;
    return false;
}

// Makes s hold the character at `at`, reading on; what lies before `at` is
// dropped once all of s is read. False at the end of the text.
bool Lexer::available() {
    while (at >= s.size()) {
        s.clear();
        at = 0;
        if (!more()) return false;
    }
    return true;
}

// What a token keeps of its text: at most `keep` bytes, `cut` when there was more.
void Lexer::keep(std::string& into, size_t from, size_t to, size_t most, Token& t) {
    const size_t room = most > into.size() ? most - into.size() : 0;
    if (to - from > room) t.cut = true;
    into.append(s, from, std::min(to - from, room));
}

// Passes over the rest of a line (an escaped line), to its line end.
void Lexer::skipline() {
    while (available()) {
        const size_t e = s.find('\n', at);
        at = e == std::string::npos ? s.size() : e;
        if (e != std::string::npos) return;
    }
}

// Passes over what is no token: blanks, line ends, escaped lines, move
// numbers and their dots. False at the end of the text.
bool Lexer::skipspace() {
    constexpr size_t NUMBERMOST = 32;  // digits looked at ahead for a result such as "1-0"
    for (;;) {
        if (at >= CHUNK) {  // what was passed over is dropped
            s.erase(0, at);
            at = 0;
        }
        if (!available()) return false;
        const char c = s[at];
        if (linestart && c == '%') {  // an escaped line: ignored
            skipline();
            continue;
        }
        if (c == '\n') {
            ++line;
            linestart = true;
            ++at;
            continue;
        }
        // The mark some programs put before UTF-8 text, here where files were
        // joined (cat a.pgn b.pgn): no more than a blank. It leaves the line's
        // start as it was, so that an escaped line after it is still one.
        if (c == '\xEF' && has(at + 2) && s[at + 1] == '\xBB' && s[at + 2] == '\xBF') {
            at += 3;
            continue;
        }
        linestart = false;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '.') {  // dots after a move number, or alone
            ++at;
            while (at < s.size() && s[at] == ' ') ++at;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {  // a move number, or a result
            size_t e = at;
            while (e - at < NUMBERMOST && has(e) && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
            if (e - at == NUMBERMOST || !has(e) || !wordchar(s[e])) {
                at = e;
                continue;
            }
        }
        return true;
    }
}

bool Lexer::next(Token& t) {
    ++calls;
    if (at >= CHUNK) {  // what was read is dropped
        s.erase(0, at);
        at = 0;
    }
    const size_t after = at;  // the end of the token before
    if (!skipspace()) {
        reset(t, Tok::end, line);
        return !readfailed || fail(Refusal::cannotread);
    }
    const char c = s[at];
    reset(t, Tok::end, line);
    t.touching = at == after;
    switch (c) {
    case '[': return tag(t);
    case '{': return comment(t);
    case ';': return restofline(t);
    case '(':
    case ')':
        t.kind = c == '(' ? Tok::open : Tok::close;
        ++at;
        return true;
    case '$': return nag(t);
    case '*':
        t.kind = Tok::result;
        t.text = "*";
        ++at;
        return true;
    case '!':
    case '?': return marks(t);
    default: break;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && has(at + 1) && s[at + 1] == '-')) return word(t);
    return unreadable(c);
}

// A comment in braces, read a piece at a time: it keeps TOKENMOST bytes of
// its text, and its line ends are counted.
bool Lexer::comment(Token& t) {
    t.kind = Tok::comment;
    ++at;
    for (;;) {
        if (!available()) return fail(Refusal::opencomment);
        const size_t close = s.find('}', at);
        const size_t end = close == std::string::npos ? s.size() : close;
        line += static_cast<int>(std::count(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(end), '\n'));
        keep(t.text, at, end, TOKENMOST, t);
        at = end;
        if (close != std::string::npos) {
            ++at;
            return true;
        }
    }
}

bool Lexer::restofline(Token& t) {
    t.kind = Tok::comment;
    ++at;
    while (available()) {
        const size_t e = s.find('\n', at);
        const size_t end = e == std::string::npos ? s.size() : e;
        keep(t.text, at, end, TOKENMOST, t);
        at = end;
        if (e != std::string::npos) break;
    }
    return true;
}

// "$" and its number; a number of more than nine digits keeps nine (it is
// no NAG either way).
bool Lexer::nag(Token& t) {
    ++at;
    while (available() && std::isdigit(static_cast<unsigned char>(s[at]))) {
        if (t.text.size() < 9) t.text += s[at];
        ++at;
    }
    if (t.text.empty()) return fail(Refusal::dollar);
    t.kind = Tok::nag;
    return true;
}

// "!", "?!" and the like standing alone: a move's marks.
bool Lexer::marks(Token& t) {
    t.kind = Tok::nag;
    while (available() && (s[at] == '!' || s[at] == '?')) {
        if (t.text.size() < WORDMOST) t.text += s[at];
        else t.cut = true;
        ++at;
    }
    return true;
}

// A move, a result or another word, with the marks written right after it.
bool Lexer::word(Token& t) {
    while (available()) {  // a run of the text read at a time
        size_t e = at;
        while (e < s.size() && wordchar(s[e])) ++e;
        keep(t.text, at, e, WORDMOST, t);
        at = e;
        if (e < s.size()) break;
    }
    if (t.text == "1-0" || t.text == "0-1" || t.text == "1/2-1/2") {
        t.kind = Tok::result;
        return true;
    }
    t.kind = Tok::symbol;
    while (available() && (s[at] == '!' || s[at] == '?')) {
        if (t.value.size() < WORDMOST) t.value += s[at];
        ++at;
    }
    return true;
}

bool Lexer::unreadable(char c) {
    char shown[8];
    const unsigned char u = static_cast<unsigned char>(c);
    std::snprintf(shown, sizeof shown, u < 32 || u > 126 ? "\\x%02x" : "%c", u);
    return fail(Refusal::unreadable, shown);
}

// A tag pair, looked at ahead of `at` until it is whole (at most TOKENMOST
// bytes), so that reading can go on after the "[" of one that is broken.
bool Lexer::tag(Token& t) {
    size_t i = at + 1;
    while (has(i) && s[i] == ' ') ++i;
    const size_t namestart = i;
    while (has(i) && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_') && i - at <= WORDMOST) ++i;
    t.text.assign(s, namestart, i - namestart);
    while (has(i) && s[i] == ' ') ++i;
    if (t.text.empty() || !has(i) || s[i] != '"') return fail(Refusal::badtag);
    ++i;
    while (has(i) && s[i] != '"') {
        size_t e = i;  // a run of plain characters, taken at once
        while (e < s.size() && e - at <= TOKENMOST && s[e] != '"' && s[e] != '\n' && s[e] != '\\') ++e;
        t.value.append(s, i, e - i);
        i = e;
        if (!has(i) || s[i] == '"') break;
        if (s[i] == '\n') return fail(Refusal::tagline);
        if (i - at > TOKENMOST) return fail(Refusal::taglong);
        if (s[i] == '\\' && has(i + 1)) ++i;
        t.value += s[i++];
    }
    if (!has(i)) return fail(Refusal::tagopen);
    ++i;
    while (has(i) && s[i] == ' ') ++i;
    if (!has(i) || s[i] != ']') return fail(Refusal::tagclose);
    t.kind = Tok::tag;
    at = i + 1;
    return true;
}

void Lexer::skipbad() {
    if (has(at) && s[at] == '{') at = s.size();  // a comment never closed runs to the end
    else if (has(at)) ++at;
    if (at >= s.size() && !ended) has(at);
}

}  // namespace lw
