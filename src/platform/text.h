// Number and character helpers of the text layer.
#pragma once

#include <cstdint>

namespace lw {

double numericvalue(const char* text);  // leading numeric part, 0 when none
long roundeven(double value);           // halves to the even neighbour
// The character each code of the screen's font (code page 437) shows, as a
// Unicode code point.
extern const uint16_t cp437unicode[256];

}  // namespace lw
