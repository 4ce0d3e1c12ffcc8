// Text as PGN has it and as the notebook has it: UTF-8 (or Latin-1) against
// the screen's code page 437. The conversions of notes are declared in pgn.h.
#pragma once

#include <string>

namespace lw {

constexpr int NOTEROWWIDTH = 16;  // characters in a row of a note file

bool validutf8(const std::string& text);
// The text as UTF-8: itself when it is UTF-8, else read as Latin-1.
std::string asutf8(const std::string& text);

}  // namespace lw
