#include "shell/input.h"

#include "files/marks.h"
#include "files/noteeditor.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "rules/words.h"
#include "rules/board.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "tree/lines.h"
#include "tree/sidepanel.h"
#include "tree/spoken.h"
#include "tree/stepping.h"
#include "tree/tree.h"

namespace lw {

namespace {
char typedpromotion = 0;  // the piece a typed move names for its pawn, 0 to ask
}  // namespace

void promotionmenu(Code& piece) {
    const Code pawn = piece;
    if (typedpromotion != 0) {
        piece = Code{{board[curnode.tosquare].first(), typedpromotion}};
        togglepiece(pawn, curnode.tosquare);
        togglepiece(piece, curnode.tosquare);
        return;
    }
    blanksidepanel(25);
    struct Row {
        int row;
        const char* text;
    };
    static const Row rows[] = {{1, "Promotion Pieces:"}, {6, "Rook:   (Enter R)"}, {11, "Knight: (Enter N)"},
                               {16, "Bishop: (Enter B)"}, {21, "Queen:  (Enter Q)"}};
    for (const Row& r : rows) {
        locate(r.row, 62);
        writetext(r.text);
    }
    speak("promotion: rook R, knight N, bishop B or queen Q");
    char choice = 0;
    while (choice == 0) {
        locate(24, 62);
        writetext("Make A Choice: ");
        locate(24, 77);
        showcursor(true);
        const Key k = waitkey();
        if (k.extended()) continue;
        char c = static_cast<char>(k.code());
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == 'R' || c == 'N' || c == 'B' || c == 'Q') choice = c;
    }
    showcursor(false);
    const int t = curnode.tosquare;
    piece = Code{{board[t].first(), choice}};
    togglepiece(pawn, t);
    togglepiece(piece, t);
    blanksidepanel(25);
    drawsidepanel();
}



int16_t prevmousex = 0, prevmousey = 0;

namespace {
bool rightheld = false;  // the press that opened the editor has not been let go yet
}

int16_t rightbutton(int16_t buttons) { return (buttons & 2) != 0 ? -1 : 0; }

int16_t destinationcheck(int from, int to) {
    if (from < 11 || from > 89) return -1;
    for (int slot = 1; slot <= MOVESLOTS; ++slot)
        if (movelist[from][slot] == to) return 0;
    return -1;
}

namespace {

void markdestinations(int square) {
    for (int slot = 1; slot <= MOVESLOTS && movelist[square][slot] != 0; ++slot) {
        const int t = movelist[square][slot];
        if (board[square].first() != board[t].first()) showmarker(t);
    }
}

// The piece the user holds: picked up by a left press on its square, carried
// with the pointer while the button stays down, judged where the button goes
// up. While it is held, every square shows what board holds there, except the
// start square, which shows it lifted off, and the square under the pointer,
// which shows it on top.
struct Held {
    int from = 0;   // square it was picked up from, 0 when nothing is held
    int at = 0;     // square it is drawn on
    Code piece = MT;
};
Held held;
bool leftwas = false;  // the left button at the previous poll
int markfrom = 0;      // a left press with Shift held began a mark here

// With Shift held a press picks up nothing: let go on another square it
// adds or takes out an arrow, on the same square a marked square.
void markgesture(int x, int y, bool pressed, bool released) {
    const int c = x < 480 && y >= 0 && y < 200 ? squareat(x, y) : 0;
    if (pressed) markfrom = onboard(c) ? c : 0;
    if (!released || markfrom == 0) return;
    const int from = markfrom;
    markfrom = 0;
    if (!onboard(c)) return;
    const bool named = gamename[0] != 0;
    if (c == from)
        togglesquare(c);
    else
        togglearrow(from, c);
    if (named) return;
    blanksidepanel(5);  // the rows that asked for the study's name
    drawsidepanel();
}

// What a square shows without the held piece on it.
Code underneath(int square) { return square == held.from ? MT : board[square]; }

// The held piece's image on or off a square; over a piece of the same code
// the square already shows it, so nothing is drawn.
void carry(int square, bool on) {
    const Code under = underneath(square);
    if (!(under == held.piece)) togglepiece(held.piece, square);
    screenboard[square] = on ? held.piece : under;
}

void carryto(int square) {
    if (square == held.at) return;
    carry(held.at, false);
    carry(square, true);
    held.at = square;
}

// The held piece goes back to its square; the picture is as before the press.
void putback() {
    if (held.from == 0) return;
    carryto(held.from);
    screenboard[held.from] = board[held.from];
    held = Held{};
}

// A left press on a square of the board (not the frame column at x = 480)
// that holds a piece picks it up.
void pickup(int x, int y) {
    if (x >= 480 || y < 0 || y >= 200) return;
    const int s = squareat(x, y);
    if (!onboard(s) || board[s] == MT) return;
    held = Held{s, s, board[s]};
}

// The held piece was let go on `to`: it goes back to its square, and the
// move is made as the rules allow it.
void drop(int to) {
    const int from = held.from;
    putback();
    if (onboard(to) && to != from) makemove(from, to, 0);
}

}  // namespace

// A move the rules do not allow: said, and the squares the piece may go to flash.
void refusemove(int from) {
    int16_t allowed[MOVESLOTS] = {};
    int n = 0;
    for (int slot = 1; from >= 11 && from <= 88 && slot <= MOVESLOTS && movelist[from][slot] != 0; ++slot)
        if (board[from].first() != board[movelist[from][slot]].first()) allowed[n++] = movelist[from][slot];
    char words[WORDSSIZE];
    refusalwords(board[from], from, whiteturn != 0, allowed, n, words, sizeof words);
    speak(words);
    destinationflash(from);
}

void makemove(int from, int to, char promo) {
    const Code piece = board[from];
    const bool allowed = destinationcheck(from, to) == 0 && board[to].first() != piece.first();
    if (!allowed) {
        refusemove(from);
        return;
    }
    const MoveFit fit = fitmove(from, to);
    if (fit == MoveFit::storefull || fit == MoveFit::linesfull) {
        panelnotice(fit == MoveFit::storefull ? "Move store full:" : "All 100 lines used:", "move not recorded");
        return;
    }
    if (fit == MoveFit::follows) {
        // The line already goes on with this very move: step into it.
        stepmove("F");
        return;
    }
    typedpromotion = promo;
    playdropped(from, to);
    typedpromotion = 0;
    speakcurrentmove();
}

void destinationflash(int square) {
    if (square < 11 || square > 88) return;
    markdestinations(square);
    waitseconds(3);
    markdestinations(square);
}

void inputload() {
    prevmousex = prevmousey = 0;
    rightheld = false;
    held = Held{};
    leftwas = false;
    markfrom = 0;
}

bool holdingpiece() { return held.from != 0; }

void putbackheld() { putback(); }

bool boardgesture(int& from, int& to) {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    const int x = cx, y = dx;
    const bool left = (bx & 1) != 0, pressed = left && !leftwas, released = !left && leftwas;
    leftwas = left;
    if (x > 480 || mouseoffscreen()) {
        if (released) putback();
        return false;
    }
    if (pressed) {
        putback();
        ax = 5, bx = 0;
        mousedriver(ax, bx, cx, dx);
        pickup(cx, dx);
    }
    const int c = squareat(x, y);
    if (!holdingpiece()) return false;
    if (!onboard(c)) {
        if (released) putback();
        return false;
    }
    carryto(c);
    if (!released) return false;
    from = held.from;
    to = c;
    putback();
    return to != from;
}

bool pieceheld() { return held.from != 0; }

void inputpoll() {
    if (closerequested()) {
        putback();
        if (unsaved == 0) endprogram(0);  // saved since the request came: nothing to lose
        closeprompt();
        return;
    }
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    mousedriver(ax, bx, cx, dx);
    const int x = cx, y = dx;
    const bool left = (bx & 1) != 0, pressed = left && !leftwas, released = !left && leftwas;
    leftwas = left;
    // One press of the right button opens the note editor once; a piece it
    // interrupts the drag of goes back to its square first.
    if (rightbutton(bx) != 0) {
        putback();
        if (!rightheld) {
            rightheld = true;
            noteeditor();
        }
        return;
    }
    rightheld = false;
    // Off the board (over the side panel or outside the window) a held piece
    // is carried on from the square it was last drawn on; let go there, it goes back.
    const bool offboard = x > 480 || mouseoffscreen();
    if (offboard) {
        if (released) putback(), markfrom = 0;
        if (holdingpiece()) return;
        if (x > 480) dispatch();
        return;
    }
    const int c = squareat(x, y);
    if ((pressed && mouseshift()) || markfrom != 0) {
        putback();
        markgesture(x, y, pressed, released);
    } else if (pressed) {
        putback();
        ax = 5, bx = 0;
        mousedriver(ax, bx, cx, dx);
        pickup(cx, dx);
    }
    if (holdingpiece()) {
        if (!onboard(c)) {
            if (released) putback();  // let go on the frame column
        } else {
            const bool back = c != held.at && c == held.from;
            carryto(c);
            if (released)
                drop(c);
            else if (back)
                destinationflash(held.from);  // back on the square the drag began
        }
    }
    prevmousex = static_cast<int16_t>(x);
    prevmousey = static_cast<int16_t>(y);
    mousecall(1);
    writelinenode();
}

}  // namespace lw
