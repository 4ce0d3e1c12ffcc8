// The time-of-day clock, the calendar day and the wait of whole seconds.
#include "platform/clock.h"

#include <ctime>

#include "platform/platform.h"
#include "platform/text.h"

namespace lw {

double timer() {
    platform().service();
    return platform().clock();
}

long today() { return platform().date(); }

// The local calendar date counted as days, whatever the time zone's offset.
long Platform::date() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    tm day{};
    day.tm_year = local.tm_year;
    day.tm_mon = local.tm_mon;
    day.tm_mday = local.tm_mday;
    return static_cast<long>(::timegm(&day) / 86400);
}
double clockreading() { return platform().clock(); }

void waitseconds(long seconds) {
    double offset = 0, last = timer();
    const long start = roundeven(last);
    for (;;) {
        const double now = timer();
        if (now < last - 43200) offset += 86400;
        last = now;
        if (roundeven(now + offset) - start >= seconds) return;
    }
}

}  // namespace lw
