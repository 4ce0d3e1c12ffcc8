#include "shell/dispatch.h"

#include "files/gamefiles.h"
#include "files/help.h"
#include "files/journal.h"
#include "files/listing.h"
#include "files/marks.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/speech.h"
#include "rules/board.h"
#include "rules/words.h"
#include "shell/analysis.h"
#include "shell/drill.h"
#include "shell/errors.h"
#include "shell/gamespage.h"
#include "shell/program.h"
#include "shell/typedmove.h"
#include "tree/lineinfo.h"
#include "tree/lines.h"
#include "tree/sidepanel.h"
#include "tree/spoken.h"
#include "tree/stepping.h"

namespace lw {

namespace {

constexpr uint8_t UPARROW = 72, DOWNARROW = 80;

}  // namespace

Key clickkey(int x, int y) {
    if (x <= 610) return Key{};
    struct Zone {
        int top, bottom;
        Key key;
    };
    static const Zone zones[] = {
        {26, 42, charkey('N')},         {44, 58, charkey('?')},  {61, 73, scankey(UPARROW)},
        {75, 89, scankey(DOWNARROW)}, {93, 104, charkey('S')}, {108, 123, charkey('G')},
        {125, 138, charkey('D')},       {140, 149, charkey('I')}, {151, 168, charkey('X')},
    };
    for (const Zone& z : zones)
        if (y >= z.top && y <= z.bottom) return z.key;
    return Key{};
}

namespace {

void speaknote() {
    char text[WORDSSIZE];
    currentnotetext(text, sizeof text);
    speak(text[0] != 0 ? text : "no note");
}

}  // namespace

void runcommand(Key key) {
    // Every command starts from clear file-error flags: a flag left by an
    // earlier step (an image file, say) says nothing about this one.
    notfoundflag = badnameflag = unavailableflag = accessflag = nopathflag = 0;
    if (key.extended()) {
        if (key.code() == UPARROW) nextline();
        if (key.code() == DOWNARROW) previousline();
        return;
    }
    if (key.none()) return;
    char c = static_cast<char>(key.code());
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    switch (c) {
    case 'N': linebynumber(); break;
    case 'S': savegame(); break;
    case 'G':
        if (loadgame()) {
            exitflag = 0;  // the loaded study is the one to go on with
            analysisnewstudy();
        }
        break;
    case 'I': lineinfo(); break;
    case 'X':
        analysisoff();  // the prompts stand where the command list does
        exitprompt();
        break;
    case 'R': redraw(); break;
    case 'B': stepmove("B"); break;
    case 'F': stepmove("F"); break;
    case 'T': stepmove("T"); break;
    case 'L': steptoend(); break;
    case 'M': dispatch(); break;
    case '?': helpviewer(); break;
    case 'D': movelisting(); break;
    case 'P': drill(); break;
    case 'A': analysistoggle(); break;
    case 'J': analysisjump(); break;
    case 'K': typedmove(); break;
    case 'U': mergepgn(); break;
    case 'Y': speakposition(); break;
    case 'Z': togglemarks(); break;
    case 'O': turnboard(!boardturned); break;
    case 'H': speaknote(); break;
    case 'Q': analysisspeak(); break;
    // The engine's keys, with the analysis panel up.
    case 'C': analysiscycle(); break;
    case 'E': analysisaddline(); break;
    case 'W': analysisthreat(); break;
    case 'V': analysisevaluate(); break;
    case 27: analysisescape(); break;
    case 9: gamespagetab(); break;
    case ',': case '.': case 13: gamespagekey(c); break;
    default: break;
    }
}

namespace {

// A click on a command letter runs its command once; held down, the command
// repeats as a held key does: after half a second, then ten times a second.
double heldsince = -1, lastrepeat = 0;

bool clickruns() {
    const double now = timer();
    if (heldsince < 0 || now < heldsince) {
        heldsince = lastrepeat = now;
        return true;
    }
    if (now - heldsince < 0.5 || now - lastrepeat < 0.1) return false;
    lastrepeat = now;
    return true;
}

}  // namespace

void dispatchload() { heldsince = -1; }

void dispatch() {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    const bool left = (bx & 1) != 0;
    drawsidepanel();
    Key key;
    if (!left) {
        heldsince = -1;
        key = inkey();
        if (key.none()) return;
    } else {
        // The command letters are hidden behind the analysis: their zones do nothing then.
        key = analysisshown != 0 ? Key{} : clickkey(cx, dx);
        if (!clickruns()) key = Key{};
    }
    mousecall(2);
    const int16_t line = linenum, index = curindex, number = nodenum;
    runcommand(key);
    // Where a command has taken the user is said; a typed move says its own move.
    const bool typed = !key.extended() && (key.code() == 'K' || key.code() == 'k');
    if (!typed && (line != linenum || index != curindex || number != nodenum)) speakplace();
    drawsidepanel();
    mousecall(1);
}

void exitprompt() {
    exitflag = -1;
    locate(22, 62);
    writetext("                 ");
    locate(22, 62);
    writetext("another (Y/N) ");
    speak("another study? Y or N");
    locate(22, 75);
    const Key k = waitkey();
    const char c = k.extended() ? 0 : static_cast<char>(k.code());
    if (c == 'Y' || c == 'y') {
        anotherflag = -1;
    } else if (c == 'N' || c == 'n') {
        anotherflag = 0;
    } else {
        exitflag = 0;
        locate(22, 62);
        writetext("                 ");
    }
}

// The window's close button while moves are not saved: the side panel asks.
void closeprompt() {
    clearcloserequest();
    mousecall(2);
    static const char* const rows[] = {"Close the window:", "moves not saved.", "", "S  save, then end",
                                       "E  end, no saving", "", "Esc  back to the", "     study"};
    const char c = panelquestion(
        rows, 8, "close the window: moves not saved. S save, then end. E end, no saving. Escape back to the study");
    if (c == 'S') {
        savegame();
        blanksidepanel(24);
        drawsidepanel();
    }
    // Saved, or ended on purpose: the program ends as after "N" at the exit prompt.
    if (c == 'E') journaldiscard();  // ended without saving, on purpose: nothing to offer next time
    if ((c == 'S' && unsaved == 0) || c == 'E') {
        exitflag = -1;
        anotherflag = 0;
    }
    clearcloserequest();  // a second close while the question stood is answered by it
    mousecall(1);
}

void redraw() {
    cls();
    screenmode(GRAPHICSMODE);
    setview(0, 0, 480, 199);
    fullredraw(board);
}

}  // namespace lw
