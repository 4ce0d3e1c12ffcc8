#include "shell/program.h"

#include <cstdio>
#include <cstring>

#include "files/drillstudies.h"
#include "files/journal.h"
#include "files/marks.h"
#include "files/noteeditor.h"
#include "graphics/images.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/hostsettings.h"
#include "platform/signals.h"
#include "platform/speech.h"
#include "platform/text.h"
#include "rules/board.h"
#include "rules/movegen.h"
#include "shell/analysis.h"
#include "shell/gamespage.h"
#include "shell/dispatch.h"
#include "shell/drill.h"
#include "shell/errors.h"
#include "shell/input.h"
#include "tree/lineinfo.h"
#include "tree/sidepanel.h"
#include "tree/spoken.h"
#include "tree/tree.h"

namespace lw {

int16_t exitflag = 0;
int16_t anotherflag = 0;

void programload() {
    promotionchoice = promotionmenu;
    duelines = drillduelines;
    std::memset(nodes, 0, sizeof nodes);
    std::memset(&curnode, 0, sizeof curnode);
    std::memset(movelist, 0, sizeof movelist);
    clearimagestores();
    for (Code& c : board) c = code("  ");
    for (Code& c : screenboard) c = code("  ");
    for (auto& row : linestart)
        for (Code& c : row) c = code("  ");
    std::memset(linebranch, 0, sizeof linebranch);
    debugmode = exitflag = anotherflag = loadimages = 0;
    gamename[0] = 0;
    unsaved = 0;
    noteeditorload();
    hostsettingsload();
    journalload();
    genside = 0;
    forcegen = 0;
    whiteturn = -1;
    curindex = linenum = highline = 0;
    pendingprev = NOPREV;
    captured = MT;
    inputload();
    dispatchload();
    drillload();
    analysisload();
    gamespageload();
    errorsload();
    speechreset();
    marksload();
}

void startup(const char* commandline) {
    programload();
    // The command line's leading number switches the side panel to the node fields.
    char text[128];
    int n = 0;
    const char* p = commandline;
    while (*p == ' ') ++p;
    for (; *p != 0 && n < 127; ++p) text[n++] = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
    text[n] = 0;
    debugmode = numericvalue(text) != 0 ? -1 : 0;
    seterrorhandler(errorhandler);
}

void studysetup() {
    linetableinit();
    screenmode(GRAPHICSMODE);
    setview(0, 0, 480, 199);
    newstudy();
}

void newstudy() {
    loadimages = -1;
    exitflag = 0;
    drawboard();
    placepieces();
    showmarker(11);
    mousecall(1);
    for (int cell = 0; cell < 100; ++cell) screenboard[cell] = board[cell];
    loadimages = 0;
    linenum = 0;
    highline = 0;
    for (int i = 1; i < NODESLOTS; ++i) nodes[i].line = -1;
    for (int line = 0; line < LINES; ++line) linestart[line][11] = code("NU");
    linebranch[0] = BranchRecord{-1, -1, -1};
    for (int line = 1; line < LINES; ++line) linebranch[line].inuse = 0;
    rootreset();
    notfoundflag = badnameflag = accessflag = nopathflag = 0;
    curindex = 0;
    pendingprev = NOPREV;
    setunsaved(false);
    analysisnewstudy();
    drawsidepanel();
    whiteturn = -1;
    forcegen = -1;
    // The first study of a run may be one recovered from a journal left behind.
    journalstartup();
}

void mainloop() {
    while (exitflag == 0) {
        genmoves();
        inputpoll();
        markspass();
        analysispoll();
        journalpass();
        speechpass();
        // The folder is read ahead between drags, never while a piece is in the hand.
        if (!pieceheld()) readaheadpass();
    }
}

namespace {

// What is wrong in the settings file, said at the start: under the title and
// on standard error. The program goes on with the lines that are right.
void settingsproblems() {
    const char* const* texts = nullptr;
    const int n = hostsettingsproblems(&texts);
    for (int i = 0; i < n; ++i) {
        std::fprintf(stderr, "linewise: %s: %s\n", hostsettingsfile(), texts[i]);
        if (i >= 6) continue;
        locate(17 + i, 1);
        const size_t len = std::strlen(texts[i]);
        writetext(texts[i], len < TEXTCOLS ? len : TEXTCOLS - 1);
    }
}

}  // namespace

void runprogram(const char* commandline) {
    startup(commandline);
    // However the program ends (the exit prompt, the window closed, a signal,
    // an error), the engine is ended and reaped and the journal left in order.
    struct ProgramEnding {
        ~ProgramEnding() {
            analysisend();
            journalend();
        }
    } ending;
    if (journalenabled) watchendsignals();
    for (bool first = true;; first = false) {
        gamename[0] = 0;
        cls();
        locate(12, 20);
        writetext("L I N E W I S E   Chess Study Utility");
        locate(14, 25);
        writetext("authored by Wren Pallistrom");
        if (first) settingsproblems();
        waitseconds(2);
        studysetup();
        mainloop();
        screenmode(TEXTMODE);
        if (anotherflag == 0) return;
        cls();
    }
}

// The clock in whole seconds, counted on past midnight so a wait always ends.
}  // namespace lw
