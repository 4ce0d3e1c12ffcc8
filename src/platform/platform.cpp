// The machine's small services: error hand-off, keyboard buffer, clock, bell,
// memory claims and the number helpers of the text layer.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {

// Borrowed, not owned: setplatform only stores the pointer, so the object has to outlive every
// call that reaches platform(), including the printerclose in endprogram.
Platform* current = nullptr;
ErrorHandler handler = nullptr;

constexpr int KEYBUFFER = 64;
Key keys[KEYBUFFER];
// The keys form a ring: keyhead is the oldest key and the next free slot is (keyhead + keycount) %
// KEYBUFFER. With keyhead 62 and keycount 3, slots 62, 63 and 0 are in use.
int keyhead = 0, keycount = 0;

}  // namespace

void setplatform(Platform* p) { current = p; }

Platform& platform() {
    if (current == nullptr) {
        std::fputs("linewise: no platform is set\n", stderr);
        std::abort();
    }
    return *current;
}

namespace {
bool closeguard = false, closepending = false;
}

void guardclose(bool on) { closeguard = on; }
bool closeguarded() { return closeguard; }
bool closerequested() { return closepending; }
void clearcloserequest() { closepending = false; }

void requestclose() {
    // endprogram throws and does not return, so the request is recorded only while the guard is
    // on.
    if (!closeguard) endprogram(0);
    closepending = true;
}

void machinereset() {
    closeguard = closepending = false;
    displayreset();
    mousereset();
    keyboardreset();
    filesreset();
}

// ---------------------------------------------------------------- errors

void seterrorhandler(ErrorHandler h) { handler = h; }

int16_t notfoundflag = 0;
int16_t badnameflag = 0;
int16_t unavailableflag = 0;
int16_t accessflag = 0;
int16_t nopathflag = 0;

FileFlags fileflags() { return FileFlags{notfoundflag, badnameflag, unavailableflag, accessflag, nopathflag}; }

void restorefileflags(const FileFlags& f) {
    notfoundflag = f.notfound;
    badnameflag = f.badname;
    unavailableflag = f.unavailable;
    accessflag = f.access;
    nopathflag = f.nopath;
}

// Without a handler this does not return: the error is reported and endprogram throws ProgramEnd
// with status 1.
Resume raiseerror(int errnum) {
    if (handler != nullptr) return handler(errnum);
    char text[64];
    std::snprintf(text, sizeof text, "linewise: error %d with no handler installed", errnum);
    reporterror(text);
    endprogram(1);
}

// Resume::retry gives false, so a caller loops around its step until it succeeds or this returns
// true, as claimmemory does.
bool givesup(int errnum) { return raiseerror(errnum) == Resume::next; }

void endprogram(int status) {
    closeallfiles();
    platform().printerclose();
    throw ProgramEnd{status};
}

void reporterror(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// ---------------------------------------------------------------- keyboard

void keyboardreset() { keyhead = keycount = 0; }

void keyevent(Key key) {
    if (key.none() || keycount == KEYBUFFER) return;  // a full buffer drops the key, as the BIOS does
    keys[(keyhead + keycount) % KEYBUFFER] = key;
    ++keycount;
}

bool keyqueued() { return keycount > 0; }

Key inkey() {
    // Polling first lets host keys that have just arrived enter the buffer before it is found
    // empty.
    platform().service();
    if (keycount == 0) return Key{};
    const Key k = keys[keyhead];
    keyhead = (keyhead + 1) % KEYBUFFER;
    --keycount;
    return k;
}

bool takeescape() {
    platform().service();
    for (int i = 0; i < keycount; ++i) {
        const Key k = keys[(keyhead + i) % KEYBUFFER];
        if (k.extended() || k.code() != 27) continue;
        // Closes the gap by moving each later key one slot towards the head, so the others keep
        // their order. With A, Esc, B queued, B moves into the slot of Esc and keycount drops to
        // 2.
        for (int j = i; j + 1 < keycount; ++j) keys[(keyhead + j) % KEYBUFFER] = keys[(keyhead + j + 1) % KEYBUFFER];
        --keycount;
        return true;
    }
    return false;
}

Key waitkey() {
    for (;;) {
        const Key k = inkey();
        if (!k.none()) return k;
    }
}

// The capacity must be at least 1, since the closing zero is always stored; at most capacity - 1
// characters are accepted and further ones are neither kept nor echoed.
int readline(char* buffer, int capacity) {
    int len = 0;
    const bool wasshown = cursorshown();
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;
        const uint8_t c = k.code();
        if (c == 13) break;
        if (c == 8) {
            if (len == 0) continue;
            --len;
            int row = cursorrow(), col = cursorcol() - 1;
            // Column 0 means the erased character ended the row above, so the cursor goes to
            // column 80 there. After a character in column 80 the cursor column is 81, and 81 - 1
            // needs no such step.
            if (col < 1) row = row > 1 ? row - 1 : 1, col = TEXTCOLS;
            locate(row, col);
            writechar(' ');
            // Writing the blank moved the cursor on, so it is put back for the next character.
            locate(row, col);
            continue;
        }
        if (c < 32 || c == 127 || len >= capacity - 1) continue;
        buffer[len++] = static_cast<char>(c);
        writechar(c);
    }
    buffer[len] = 0;
    showcursor(wasshown);
    return len;
}

// ---------------------------------------------------------------- clock, bell, memory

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
    // Only year, month and day were copied, so timegm sees midnight UTC of the local date and the
    // division is exact: 2 January 1970 gives 86400 / 86400 = 1.
    return static_cast<long>(::timegm(&day) / 86400);
}
double clockreading() { return platform().clock(); }

void beep() { platform().bell(); }

// Nothing is reserved and the size is ignored; failure comes only from the platform's fault hook,
// asked again after each retry.
bool claimmemory(size_t bytes) {
    (void)bytes;
    for (;;) {
        const int err = platform().fault(Device::memory, "");
        if (err == 0) return true;
        if (givesup(err)) return false;
    }
}

// ---------------------------------------------------------------- text helpers

double numericvalue(const char* text) {
    // Blanks and tabs are ignored anywhere in the number, so " 1 2" reads as 12.
    char clean[64];
    int n = 0;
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
    if (clean[i] == 'E' || clean[i] == 'e' || clean[i] == 'D' || clean[i] == 'd') {
        int j = i + 1, esign = 1, exponent = 0;
        if (clean[j] == '+' || clean[j] == '-') esign = clean[j++] == '-' ? -1 : 1;
        while (clean[j] >= '0' && clean[j] <= '9' && exponent < 400) exponent = exponent * 10 + (clean[j++] - '0');
        value *= std::pow(10.0, esign * exponent);
    }
    return sign * value;
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN is handled first because it
// would pass both range tests and has no valid conversion to long; the caller's rounding mode is
// restored afterwards.
long roundeven(double value) {
    if (std::isnan(value)) return 0;
    if (value > 2e9) return 2000000000L;
    if (value < -2e9) return -2000000000L;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    return static_cast<long>(r);
}

void waitseconds(long seconds) {
    double offset = 0, last = timer();
    const long start = roundeven(last);
    for (;;) {
        const double now = timer();
        // A drop of more than half a day is taken as midnight, a smaller one as a clock set back.
        // Waiting 3 seconds from 86399, a reading of 2 counts as 86402, and 86402 - 86399 ends the
        // wait.
        if (now < last - 43200) offset += 86400;
        last = now;
        if (roundeven(now + offset) - start >= seconds) return;
    }
}

}  // namespace lw
