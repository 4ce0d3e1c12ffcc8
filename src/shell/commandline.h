// The program's command line: the options every desktop program answers,
// and the text that the study cycle reads its number from.
#pragma once

#include <cstddef>
#include <cstdio>

namespace lw {

enum class Start { run, help, version, refused };

// Reads argv: --help and --version (the first decisive argument wins), an
// unknown option refuses the start; so does an argument that is not a
// number, or a second one. The number, "-1" say, goes into commandline.
// refused names the offending argument.
Start readoptions(int argc, const char* const* argv, char* commandline, size_t cap, const char** refused);

void printhelp(std::FILE* out);
void printversion(std::FILE* out);
void printusage(std::FILE* out, const char* refused);

}  // namespace lw
