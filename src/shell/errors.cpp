#include "shell/errors.h"

#include <cstdio>

#include "shell/program.h"

namespace lw {

int16_t notfoundflag = 0;
int16_t badnameflag = 0;
int16_t unavailableflag = 0;
int16_t accessflag = 0;
int16_t nopathflag = 0;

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
// message showed, gives the step up.
bool waitorescape(long seconds) {
    const double start = timer();
    for (;;) {
        const Key k = inkey();
        if (isescape(k)) return true;
        double now = timer();
        if (now < start) now += 86400;
        if (roundeven(now) - roundeven(start) >= seconds) return false;
    }
}

Resume handle(int errnum) {
    switch (errnum) {
    case 5: return Resume::next;
    case 7: textscreen("You are out of memory - exiting program.");
    case 14: textscreen("You are out of string space - exiting program.");
    case 24: {
        showmessage("Device Timeout - power up device, put it on line, etc.  Press 'X' to exit program", GIVEUP);
        const Key k = waitkey();
        if (exitkey(k)) endprogram(1);
        return isescape(k) ? Resume::next : Resume::retry;
    }
    case 25:
        showmessage("Device Fault...", GIVEUP);
        return isescape(waitkey()) ? Resume::next : Resume::retry;
    case 27:
        showmessage("Printer Out Of Paper.", GIVEUP);
        return isescape(waitkey()) ? Resume::next : Resume::retry;
    case 52:
        showmessage("Bad File Name");
        return Resume::next;
    case 53:
        showmessage("File not found");
        notfoundflag = -1;
        return Resume::next;
    case 57:
        showmessage("Device I/O error", GIVEUP);
        return waitorescape(5) ? Resume::next : Resume::retry;
    case 61:
        // The file is not written; the study in memory and the older files stay.
        showmessage("DISK FULL - file not written.");
        return Resume::next;
    case 64:
        showmessage("Bad File Name");
        waitseconds(5);
        badnameflag = -1;
        return Resume::next;
    case 68:
        showmessage("Device Unavailable...Press 'X' to exit program");
        if (exitkey(waitkey())) endprogram(1);
        unavailableflag = -1;
        return Resume::next;
    case 71:
        showmessage("Disk not ready...", GIVEUP);
        return isescape(waitkey()) ? Resume::next : Resume::retry;
    case 72:
        showmessage("DISK MEDIA ERROR - Exiting Program.");
        endprogram(1);
    case 75:
        accessflag = -1;
        return Resume::next;
    case 76:
        showmessage("Path Not Found...");
        waitkey();
        nopathflag = -1;
        return Resume::next;
    default: unhandled(errnum);
    }
}

}  // namespace

FileFlags fileflags() { return FileFlags{notfoundflag, badnameflag, unavailableflag, accessflag, nopathflag}; }

void restorefileflags(const FileFlags& f) {
    notfoundflag = f.notfound;
    badnameflag = f.badname;
    unavailableflag = f.unavailable;
    accessflag = f.access;
    nopathflag = f.nopath;
}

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
    mousecall(1);
}

}  // namespace lw
