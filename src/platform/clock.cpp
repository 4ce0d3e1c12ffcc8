// The time-of-day clock, the calendar day, the wait of whole seconds and the
// looks at the clock the program has asked the platform to wake for.
#include "platform/clock.h"

#include <cmath>
#include <ctime>

#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace lw {

namespace {

// A loop that polls timer() waits for the clock: the platform rests at most
// this long between its polls.
constexpr double CLOCKPOLL = 0.01;

double look = -1;  // the earliest look asked for, as a time of day; -1 none
unsigned asks = 0;  // looks asked for so far

// Seconds from the clock's reading `now` to the time of day `t`, the nearer
// way round midnight.
double ahead(double t, double now) {
    double d = std::fmod(t - now, 86400.0);
    if (d > 43200) d -= 86400;
    if (d <= -43200) d += 86400;
    return d;
}

}  // namespace

double timer() {
    lookagainat(platform().clock() + CLOCKPOLL);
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
    double offset = 0, last = clockreading();
    const long start = roundeven(last);
    // The rounded reading reaches start + seconds half a second before that
    // time (a little after, for the even neighbour of a half).
    const double due = static_cast<double>(start + seconds) - 0.5 + 0.001;
    for (;;) {
        lookagainat(due);
        platform().service();
        const double now = clockreading();
        if (now < last - 43200) offset += 86400;
        last = now;
        if (roundeven(now + offset) - start >= seconds) return;
    }
}

void lookagainat(double secondsofday) {
    ++asks;
    const double now = platform().clock();
    const double t = std::fmod(secondsofday, 86400.0);
    if (look < 0 || ahead(t, now) < ahead(look, now)) look = t < 0 ? t + 86400 : t;
}

unsigned looksasked() { return asks; }

double lookdue() {
    if (look < 0) return -1;
    const double d = ahead(look, platform().clock());
    if (d > 0) return d;
    look = -1;
    return 0;
}

}  // namespace lw
