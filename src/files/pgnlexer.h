// The PGN lexer: the tokens of a PGN text read a piece at a time from a
// source, so that a file of any size is read with only the token being read
// in memory. The converter's reader and the opening table read PGN through
// it; anything else that reads PGN should too.
//
// Memory stays bounded whatever the text: a token keeps at most TOKENMOST
// bytes of a comment or a tag, WORDMOST of a word, and says when it was cut.
//
// Use: make a Lexer on a source (which must outlive it) and call next()
// until it gives Tok::end.
// next() returns false on text that is not PGN, with the reason in `error`;
// a caller that passes over bad text calls skipbad() and goes on. A Token
// may be reused from call to call: its texts keep their room.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/pgntables.h"

namespace lw {

// What a PGN text is read from: up to `size` bytes into `buffer`; the count,
// 0 at the end, -1 when reading failed.
using PgnSource = std::function<long(char* buffer, long size)>;

enum class Tok : uint8_t {
    tag,      // text: the tag's name, value: its value (escapes undone)
    comment,  // text: the comment between its braces, or after ";" to the line's end
    open,     // "("
    close,    // ")"
    nag,      // text: the number after "$", or a run of "!" and "?"
    symbol,   // text: a move or other word; value: the "!" and "?" right after it
    result,   // text: "1-0", "0-1", "1/2-1/2" or "*"
    end       // the end of the text
};

constexpr size_t TOKENMOST = 1 << 16;  // bytes a comment or a tag pair keeps
constexpr size_t WORDMOST = 255;       // bytes a word or a run of marks keeps

struct Token {
    Tok kind = Tok::end;
    std::string text, value;
    int line = 1;           // line of the file the token starts on
    bool touching = false;  // nothing stands between it and the token before it
    bool cut = false;       // its text was longer than it keeps
};

struct Lexer {
    const PgnSource& source;
    std::string s;     // the text from what is being read on
    size_t at = 0;     // where the next token is looked for in s
    int line = 1;
    bool linestart = true;
    bool ended = false, readfailed = false;
    Refusal error = Refusal::none;  // why next() failed
    std::string detail;             // what the reason names
    long calls = 0;                 // tokens asked for: a reader that asks for none stands still

    explicit Lexer(const PgnSource& src);

    bool next(Token& t);
    // After a refusal, reading goes on after the text refused (only where a game is skipped).
    void skipbad();
    std::string errortext() const { return refusaltext(error, detail); }

private:
    bool more();
    bool has(size_t i);
    bool available();
    void keep(std::string& into, size_t from, size_t to, size_t most, Token& t);
    void skipline();
    bool skipspace();
    bool comment(Token& t);
    bool restofline(Token& t);
    bool nag(Token& t);
    bool marks(Token& t);
    bool word(Token& t);
    bool tag(Token& t);
    bool unreadable(char c);
    bool fail(Refusal why, const std::string& what = std::string());
};

}  // namespace lw
