// Text as PGN has it and as the notebook has it: UTF-8 (or Latin-1) against
// the screen's code page 437. The conversions of notes are declared in pgn.h.
#pragma once

#include <string>

namespace lw {

// A brace comment cannot hold "}", and strict readers take no comment to the
// line's end, which could: in the text of a comment "}" is written as ")".
constexpr char BRACEFOR = ')';
std::string braceable(const std::string& text);

bool validutf8(const std::string& text);
// The text as UTF-8: itself when it is UTF-8, else read as Latin-1.
std::string asutf8(const std::string& text);

}  // namespace lw
