// Pictures of what the real window must show, made by running the program on
// the headless machine: the title screen, the start position, the position
// after 1. e2-e4 e7-e5 played by dragging the pawns, and the help file's
// first page after "?".
//
//   linewise_expected DATAFOLDER OUTDIR
//
// writes OUTDIR/title.png, OUTDIR/start.png, OUTDIR/moves.png and
// OUTDIR/help.png (640x200 RGB)
// and fails when the program did not reach the screen each picture stands for.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/testplatform.h"
#include "rules/board.h"
#include "shell/program.h"

namespace {

std::string outdir;
int failures = 0;

void fail(const char* what) {
    std::fprintf(stderr, "linewise_expected: %s\n", what);
    ++failures;
}

bool textis(int row, int col, const char* text) {
    for (int i = 0; text[i] != 0; ++i)
        if (lw::screenchar(row, col + i) != static_cast<unsigned char>(text[i])) return false;
    return true;
}

void dump(const lw::TestPlatform& tp, const char* name) {
    tp.dumppng((outdir + "/" + name).c_str());
}

// The same drag the real-window test makes: onto the piece, press, down or up
// the file five pixels at a time, release, and rest on the destination so the
// program records the move.
void drag(lw::TestPlatform& tp, int x, int fromy, int toy) {
    const double pause = 0.06;
    tp.wait(0.3).move(x, fromy).wait(pause).press();
    const int step = toy < fromy ? -5 : 5;
    for (int y = fromy + step; step < 0 ? y >= toy : y <= toy; y += step) tp.wait(pause).move(x, y);
    tp.wait(pause).release().wait(0.3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: linewise_expected DATAFOLDER OUTDIR\n");
        return 2;
    }
    outdir = argv[2];
    lw::TestPlatform tp;
    tp.data = argv[1];
    tp.grace = 0.05;

    tp.wait(1.0).then([&] {
        if (lw::currentmode() != lw::TEXTMODE || !textis(12, 20, "L I N E W I S E   Chess Study Utility") ||
            !textis(14, 25, "authored by Wren Pallistrom"))
            fail("the title screen is not showing at 1 s");
        dump(tp, "title.png");
    });
    tp.wait(2.0).then([&] {
        if (lw::currentmode() != lw::GRAPHICSMODE || !(lw::board[25] == lw::code("WP")) ||
            !(lw::board[75] == lw::code("BP")))
            fail("the start position is not showing at 3 s");
        dump(tp, "start.png");
    });
    drag(tp, 270, 162, 112);  // e2-e4
    drag(tp, 270, 37, 87);    // e7-e5
    tp.wait(0.5).then([&] {
        using lw::board, lw::code;
        if (!(board[25] == lw::MT && board[45] == code("WP") && board[75] == lw::MT && board[55] == code("BP")))
            fail("the pawns did not reach e4 and e5");
        dump(tp, "moves.png");
    });
    // "?" with the pointer over the side panel: the help file on the text screen.
    tp.move(560, 100).wait(0.3).key('?').wait(0.5).then([&] {
        if (lw::currentmode() != lw::TEXTMODE || !textis(1, 1, "LINEWISE HELP"))
            fail("the help file is not showing after ?");
        dump(tp, "help.png");
    });

    try {
        lw::runprogram("");
        fail("the program ended before the script did");
    } catch (const lw::ScriptEnded&) {
    } catch (const lw::ProgramEnd&) {
        fail("the program ended before the script did");
    }
    if (!tp.scriptdone()) fail("the script did not run to its end");
    return failures == 0 ? 0 : 1;
}
