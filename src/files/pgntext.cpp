// Notes as PGN comments: a note file's rows as one text and back, and the
// screen's code page 437 as UTF-8 and back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/notes.h"
#include "files/pgn.h"
#include "files/pgntext.h"
#include "platform/text.h"

namespace lw {

std::string notefromrows(const char* rows, int count) {
    std::string text(static_cast<size_t>(count) * (NOTEWIDTH + 1) + 1, '\0');
    text.resize(static_cast<size_t>(joinnoterows(rows, count, &text[0], nullptr, static_cast<int>(text.size()))));
    for (char& ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Codes from 128 are the font's own characters; control codes show as "?".
        if (c == '}') ch = BRACEFOR;
        else if (c < 32 || c == 127) ch = '?';
    }
    return text;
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
        if (n - i < NOTEWIDTH && text[n - 1] != ' ') consider(n - i, 0);    // the last row, padded
        if (n - i == NOTEWIDTH && !filler(n - 1)) consider(NOTEWIDTH, 0);         // the last row, full
        if (i + NOTEWIDTH < n && !filler(i + NOTEWIDTH - 1)) consider(NOTEWIDTH, 0);    // a full row
        for (int t = NOTEWIDTH - 1; t >= 1; --t)                            // a row that ends a word
            if (i + t < n && text[i + t] == ' ' && text[i + t - 1] != ' ') consider(t, 1);
    }
    int at = 0, count = 0;
    while (at < n) {
        int t = take[at], k = skip[at];
        if (best[at] == NONE) {  // no rows give this text back exactly: fill them
            t = n - at < NOTEWIDTH ? n - at : NOTEWIDTH;
            k = 0;
        }
        if (++count > NOTEROWS) return false;
        std::string row = text.substr(at, t);
        row.resize(NOTEWIDTH, ' ');
        rows += row;
        at += t + k;
    }
    return true;
}

std::string braceable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '}') c = BRACEFOR;
    return out;
}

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

std::string asutf8(const std::string& text) {
    if (validutf8(text)) return text;
    std::string u;
    for (const char ch : text) {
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

namespace {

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

}  // namespace lw
