#include "files/pgnlexer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace lw {

namespace {

constexpr size_t CHUNK = 1 << 16;  // read at a time, and what is dropped once read

bool wordchar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_+#=:-/", c) != nullptr; }

void reset(Token& t, Tok kind, int line) {
    t.kind = kind;
    t.text.clear();
    t.value.clear();
    t.line = line;
}

}  // namespace

Lexer::Lexer(const PgnSource& src) : source(src) {
    if (has(2) && s.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // the mark some programs put before UTF-8 text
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

size_t Lexer::find(char c, size_t from) {
    for (;;) {
        const size_t f = s.find(c, from);
        if (f != std::string::npos) return f;
        from = std::max(from, s.size());
        if (!more()) return std::string::npos;
    }
}

bool Lexer::fail(Refusal why, const std::string& what) {
    error = why;
    detail = what;
    return false;
}

// Passes over what is no token: blanks, line ends, escaped lines, move
// numbers and their dots. False at the end of the text.
bool Lexer::skipspace() {
    for (;;) {
        if (!has(at)) return false;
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
        return true;
    }
}

bool Lexer::next(Token& t) {
    ++calls;
    if (at >= CHUNK) {  // what was read is dropped
        s.erase(0, at);
        at = 0;
    }
    if (!skipspace()) {
        reset(t, Tok::end, line);
        return !readfailed || fail(Refusal::cannotread);
    }
    const char c = s[at];
    reset(t, Tok::end, line);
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

bool Lexer::comment(Token& t) {
    const size_t close = find('}', at + 1);
    if (close == std::string::npos) return fail(Refusal::opencomment);
    t.kind = Tok::comment;
    t.text.assign(s, at + 1, close - at - 1);
    line += static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
    at = close + 1;
    return true;
}

bool Lexer::restofline(Token& t) {
    size_t end = find('\n', at);
    if (end == std::string::npos) end = s.size();
    t.kind = Tok::comment;
    t.text.assign(s, at + 1, end - at - 1);
    at = end;
    return true;
}

bool Lexer::nag(Token& t) {
    size_t e = at + 1;
    while (has(e) && s[e] >= '0' && s[e] <= '9' && e - at < 9) ++e;
    if (e == at + 1) return fail(Refusal::dollar);
    t.kind = Tok::nag;
    t.text.assign(s, at + 1, e - at - 1);
    at = e;
    return true;
}

// "!", "?!" and the like standing alone: a move's marks.
bool Lexer::marks(Token& t) {
    size_t e = at;
    while (has(e) && (s[e] == '!' || s[e] == '?')) ++e;
    t.kind = Tok::nag;
    t.text.assign(s, at, e - at);
    at = e;
    return true;
}

// A move, a result or another word, with the marks written right after it.
bool Lexer::word(Token& t) {
    size_t e = at;
    while (has(e) && wordchar(s[e])) ++e;
    t.text.assign(s, at, e - at);
    at = e;
    if (t.text == "1-0" || t.text == "0-1" || t.text == "1/2-1/2") {
        t.kind = Tok::result;
        return true;
    }
    t.kind = Tok::symbol;
    while (has(at) && (s[at] == '!' || s[at] == '?')) t.value += s[at++];
    return true;
}

bool Lexer::unreadable(char c) {
    char shown[8];
    const unsigned char u = static_cast<unsigned char>(c);
    std::snprintf(shown, sizeof shown, u < 32 || u > 126 ? "\\x%02x" : "%c", u);
    return fail(Refusal::unreadable, shown);
}

bool Lexer::tag(Token& t) {
    size_t i = at + 1;
    while (has(i) && s[i] == ' ') ++i;
    const size_t namestart = i;
    while (has(i) && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    t.text.assign(s, namestart, i - namestart);
    while (has(i) && s[i] == ' ') ++i;
    if (t.text.empty() || !has(i) || s[i] != '"') return fail(Refusal::badtag);
    ++i;
    while (has(i) && s[i] != '"') {
        if (s[i] == '\n') return fail(Refusal::tagline);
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
