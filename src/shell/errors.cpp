#include "shell/errors.h"

#include <cstdio>

#include "files/noteeditor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "shell/program.h"
#include "tree/tree.h"

namespace lw {

namespace {

bool handling = false;

constexpr int SCREENCOPY = 4045 * 4;
uint8_t screencopy[SCREENCOPY];
uint8_t textcopy[TEXTROWS * TEXTCOLS * 2];

[[noreturn]] void textscreen(const char* text) {
    cls();
    screenmode(TEXTMODE);
    locate(12, 20);
    writetext(text);
    lineend();
    waitseconds(5);
    endprogram(1);
}

[[noreturn]] void unhandled(int errnum) {
    char text[80];
    std::snprintf(text, sizeof text, "Unhandled error %d - exiting program.", errnum);
    char report[96];
    std::snprintf(report, sizeof report, "linewise: unhandled run-time error %d", errnum);
    reporterror(report);
    textscreen(text);
}

constexpr uint8_t ESCAPE = 27;
// Written under the message of a step that is tried again.
const char* const GIVEUP = "Press Esc to give up";

bool isescape(const Key& k) { return !k.extended() && k.code() == ESCAPE; }

bool exitkey(const Key& k) { return !k.extended() && (k.code() == 'X' || k.code() == 'x'); }

// The 5 seconds before a step is tried again; Esc, typed then or while the
// message showed, gives the step up. Other keys stay for later.
bool waitorescape(long seconds) {
    const double start = timer();
    for (;;) {
        if (takeescape()) return true;
        double now = timer();
        if (now < start) now += 86400;
        if (roundeven(now) - roundeven(start) >= seconds) return false;
    }
}

// What the handler does for one error: what it shows, what it waits for, how
// the failed step goes on, and which file-error flag it sets.
enum class Shows : uint8_t { nothing, message, textscreen };
enum class Waits : uint8_t { nothing, seconds, key, escapeseconds };  // 5 seconds each
enum class Then : uint8_t { next, retry, end };  // retry: unless Esc gave the step up

struct Handling {
    int errnum;
    Shows shows;
    const char* text;
    const char* hint;  // under the message, or null
    Waits waits;
    bool xexits;    // 'X' for the key ends the program
    Then then;
    int16_t* flag;  // set to -1, or null
};

const Handling handlings[] = {
    {5, Shows::nothing, nullptr, nullptr, Waits::nothing, false, Then::next, nullptr},
    {7, Shows::textscreen, "You are out of memory - exiting program.", nullptr, Waits::nothing, false, Then::end,
     nullptr},
    {14, Shows::textscreen, "You are out of string space - exiting program.", nullptr, Waits::nothing, false, Then::end,
     nullptr},
    {24, Shows::message, "Device Timeout - power up device, put it on line, etc.  Press 'X' to exit program", GIVEUP,
     Waits::key, true, Then::retry, nullptr},
    {25, Shows::message, "Device Fault...", GIVEUP, Waits::key, false, Then::retry, nullptr},
    {27, Shows::message, "Printer Out Of Paper.", GIVEUP, Waits::key, false, Then::retry, nullptr},
    {52, Shows::message, "Bad File Name", nullptr, Waits::nothing, false, Then::next, nullptr},
    {53, Shows::message, "File not found", nullptr, Waits::nothing, false, Then::next, &notfoundflag},
    {57, Shows::message, "Device I/O error", GIVEUP, Waits::escapeseconds, false, Then::retry, nullptr},
    // The file is not written; the study in memory and the older files stay.
    {61, Shows::message, "DISK FULL - file not written.", nullptr, Waits::nothing, false, Then::next, nullptr},
    {64, Shows::message, "Bad File Name", nullptr, Waits::seconds, false, Then::next, &badnameflag},
    {68, Shows::message, "Device Unavailable...Press 'X' to exit program", nullptr, Waits::key, true, Then::next,
     &unavailableflag},
    {71, Shows::message, "Disk not ready...", GIVEUP, Waits::key, false, Then::retry, nullptr},
    {72, Shows::message, "DISK MEDIA ERROR - Exiting Program.", nullptr, Waits::nothing, false, Then::end, nullptr},
    {75, Shows::nothing, nullptr, nullptr, Waits::nothing, false, Then::next, &accessflag},
    {76, Shows::message, "Path Not Found...", nullptr, Waits::key, false, Then::next, &nopathflag},
    // The note editor's own, where the file layer's error shows nothing.
    {NOTEFOLDERERROR, Shows::message, "Note folder cannot be made.",
     "A file has its name, or its folder may not be written.", Waits::nothing, false, Then::next, nullptr},
    {NOTEFILEERROR, Shows::message, "Note file cannot be opened.",
     "A folder has its name, or it may not be written.", Waits::nothing, false, Then::next, nullptr},
};

Resume handle(int errnum) {
    const Handling* h = nullptr;
    for (const Handling& row : handlings)
        if (row.errnum == errnum) h = &row;
    if (h == nullptr) unhandled(errnum);
    if (h->shows == Shows::textscreen) textscreen(h->text);
    if (h->shows == Shows::message) showmessage(h->text, h->hint);
    Key k;
    bool escaped = false;
    switch (h->waits) {
    case Waits::nothing: break;
    case Waits::seconds: waitseconds(5); break;
    case Waits::key:
        k = waitkey();
        escaped = isescape(k);
        break;
    case Waits::escapeseconds: escaped = waitorescape(5); break;
    }
    if (h->xexits && exitkey(k)) {
        // With moves not saved, X asks as closing the window does: the failed
        // step is given up and the main loop puts the question.
        if (unsaved == 0) endprogram(1);
        requestclose();
        escaped = true;
    }
    if (h->flag != nullptr) *h->flag = -1;
    if (h->then == Then::end) endprogram(1);
    return h->then == Then::retry && !escaped ? Resume::retry : Resume::next;
}

}  // namespace

void errorsload() {
    notfoundflag = badnameflag = unavailableflag = accessflag = nopathflag = 0;
    handling = false;
}

Resume errorhandler(int errnum) {
    // A failure inside the handler itself is not handled again.
    if (handling) unhandled(errnum);
    handling = true;
    struct Done {
        ~Done() { handling = false; }
    } done;
    return handle(errnum);
}

void showmessage(const char* text, const char* hint) {
    mousecall(2);
    const bool graphics = currentmode() == GRAPHICSMODE;
    // The text cursor comes back where it was, so typing goes on where it stood.
    const int row = cursorrow(), col = cursorcol();
    const bool cursor = cursorshown();
    claimmemory(SCREENCOPY);
    if (graphics)
        getimage(0, 0, SCREENW - 1, SCREENH - 1, screencopy, SCREENCOPY);
    else
        gettextscreen(textcopy);
    cls();
    screenmode(TEXTMODE);
    textcolor(1, 7, 4);
    locate(12, 20);
    writetext(text);
    lineend();
    if (hint != nullptr) {
        locate(14, 20);
        writetext(hint);
    }
    waitseconds(5);
    cls();
    if (graphics) {
        screenmode(GRAPHICSMODE);
        putimage(0, 0, screencopy);
        setview(0, 0, 480, 199);
    } else {
        screenmode(TEXTMODE);
        puttextscreen(textcopy);
    }
    locate(row, col);
    showcursor(cursor);
    mousecall(1);
}

}  // namespace lw
