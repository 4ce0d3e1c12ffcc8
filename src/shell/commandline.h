// The program's command line: the options every desktop program answers,
// and the text that the study cycle reads its number from.
#pragma once

#include <cstddef>
#include <cstdio>

namespace lw {

enum class Start { run, help, version, refused };

// Reads argv: --help and --version (the first decisive argument wins), an
// unknown option (a word beginning with "-" that is not a number, before
// "--") refuses the start and `refused` names it. The other words, joined by
// blanks, go into commandline (cut to its room), whose leading number the
// study cycle reads: "7x" is 7, "abc" 0.
Start readoptions(int argc, const char* const* argv, char* commandline, size_t cap, const char** refused);

void printhelp(std::FILE* out);
void printversion(std::FILE* out);
void printusage(std::FILE* out, const char* refused);

}  // namespace lw
