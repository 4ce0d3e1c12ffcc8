/*
 * Turns typed text into a number and rounds numbers to whole ones, keeping no state between calls.
 * Text without digits gives 0 rather than an error.
 */
#include "platform/text.h"

#include <cfenv>
#include <cmath>

namespace lw {

double numericvalue(const char* text) {
    // Blanks and tabs are ignored anywhere in the number, so " 1 2" reads as 12.
    char clean[64];
    int n = 0;
    // At most 63 characters are kept, leaving room for the closing zero; the rest is ignored.
    for (const char* p = text; *p != 0 && n < 63; ++p)
        if (*p != ' ' && *p != '\t') clean[n++] = *p;
    clean[n] = 0;
    int i = 0;
    double sign = 1;
    if (clean[i] == '+' || clean[i] == '-') sign = clean[i++] == '-' ? -1 : 1;
    double value = 0;
    bool digits = false;
    while (clean[i] >= '0' && clean[i] <= '9') value = value * 10 + (clean[i++] - '0'), digits = true;
    if (clean[i] == '.') {
        ++i;
        double scale = 0.1;
        while (clean[i] >= '0' && clean[i] <= '9') value += (clean[i++] - '0') * scale, scale /= 10, digits = true;
    }
    if (!digits) return 0;
    // A letter without digits after it leaves exponent 0, so "2E" stays 2, while "1.5D2" gives
    // 150.
    if (clean[i] == 'E' || clean[i] == 'e' || clean[i] == 'D' || clean[i] == 'd') {
        int j = i + 1, esign = 1, exponent = 0;
        if (clean[j] == '+' || clean[j] == '-') esign = clean[j++] == '-' ? -1 : 1;
        while (clean[j] >= '0' && clean[j] <= '9' && exponent < 400) exponent = exponent * 10 + (clean[j++] - '0');
        value *= std::pow(10.0, esign * exponent);
    }
    return sign * value;
}

// 2.5 gives 2 and 3.5 gives 4. Clamping first keeps the cast within a 32-bit long.
long roundeven(double value) {
    if (std::isnan(value)) return 0;
    if (value > 2e9) return 2000000000L;
    if (value < -2e9) return -2000000000L;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    // The caller's rounding mode is put back.
    std::fesetround(mode);
    return static_cast<long>(r);
}

}  // namespace lw
