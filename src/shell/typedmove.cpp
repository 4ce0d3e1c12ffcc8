/*
 * Runs a modal prompt that turns typed text into a move on the board. typedmove gathers the
 * candidate moves once, then loops on keys, and showprompt relists the candidates that still fit
 * after every edit. Enter hands the text to enter, which makes the move, refuses it, or leaves the
 * prompt open with a message. The candidate list is shared by these functions, so it must be
 * filled before either of the others runs.
 */
#include "shell/typedmove.h"

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "rules/movegen.h"
#include "rules/san.h"
#include "shell/input.h"
#include "tree/sidepanel.h"

namespace lw {

namespace {

constexpr int PROMPTROW = 5, FIRSTLIST = 7, LASTLIST = 20, MESSAGEROW = 21;
constexpr int TEXTSIZE = 13;               // what fits after "Move: " on the row
constexpr int COLUMNS = 3, COLWIDTH = 6;   // the matching moves, three to a row
constexpr uint8_t ENTER = 13, ESC = 27, BACKSPACE = 8;

// Filled by typedmove when the prompt opens; only the first movecount entries count.
Move moves[MAXMOVES];
int movecount = 0;

void blankrows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        locate(row, 62);
        writetext("                  ");
    }
}

// Shown and spoken; the text stays on its row until the next accepted edit blanks it.
void message(const char* text) {
    blankrows(MESSAGEROW, MESSAGEROW);
    locate(MESSAGEROW, 62);
    writetext(text);
    speak(text);
}

// The prompt row and the moves that go with what is typed so far.
void showprompt(const char* text) {
    blankrows(PROMPTROW, LASTLIST);
    locate(PROMPTROW, 62);
    writetext("Move: ");
    writetext(text);
    const int slots = (LASTLIST - FIRSTLIST + 1) * COLUMNS;
    int matching = 0;
    // Counted before anything is drawn, because the number of matches decides whether the last
    // slot is needed for the remainder.
    for (int i = 0; i < movecount; ++i) matching += typedprefix(board, moves, movecount, moves[i], text) ? 1 : 0;
    // There are 14 rows of 3, so 42 slots. With 50 matches, 41 are listed and the last slot reads
    // +9; with exactly 42, all are listed.
    const int room = matching > slots ? slots - 1 : slots;  // the last slot then says how many more
    int shown = 0;
    for (int i = 0; i < movecount && shown < room; ++i) {
        if (!typedprefix(board, moves, movecount, moves[i], text)) continue;
        char san[SANSIZE];
        notebooksan(board, moves, movecount, moves[i], san);
        locate(FIRSTLIST + shown / COLUMNS, 62 + shown % COLUMNS * COLWIDTH);
        writetext(san);
        ++shown;
    }
    if (matching > shown) {
        char more[COLWIDTH + 8];
        std::snprintf(more, sizeof more, "+%d", matching - shown);
        locate(LASTLIST, 62 + (COLUMNS - 1) * COLWIDTH);
        writetext(more);
    }
    if (matching == 0) {
        locate(FIRSTLIST, 62);
        writetext("no move matches");
    }
    // Writing the list moved the cursor, so it goes back behind the typed text: column 62 plus the
    // six characters of the label.
    locate(PROMPTROW, 68 + static_cast<int>(std::strlen(text)));
}

// Enter: true when the prompt is done (a move made or refused).
bool enter(const char* text) {
    Move m;
    int named = 0;
    switch (readtyped(board, whiteturn != 0, moves, movecount, text, m, named)) {
    case SanRead::ok:
        blankrows(PROMPTROW, MESSAGEROW);
        drawsidepanel();
        makemove(m.from, m.to, m.promo);
        return true;
    case SanRead::illegal:
        // With no square named there is nothing to refuse on the board, so the prompt stays open;
        // otherwise the refusal ends it.
        if (named == 0) {
            message("No such move");
            return false;
        }
        blankrows(PROMPTROW, MESSAGEROW);
        drawsidepanel();
        refusemove(named);
        return true;
    case SanRead::ambiguous: message("Ambiguous: which?"); return false;
    case SanRead::unreadable: message("Not a move"); return false;
    }
    return false;
}

}  // namespace

void typedmove() {
    int lastfrom = 0, lastto = 0;
    // Both squares stay 0 when no hook is set or it reports no last move.
    if (lastmove == nullptr || !lastmove(lastfrom, lastto)) lastfrom = lastto = 0;
    movecount = notebookmoves(board, whiteturn != 0, lastfrom, lastto, moves);
    char text[TEXTSIZE + 1] = "";
    int len = 0;
    speak("type a move");
    showprompt(text);
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;
        const uint8_t c = k.code();
        if (c == ESC || (c == ENTER && len == 0)) break;
        if (c == ENTER) {
            // The text is kept after a failed reading, so it can be corrected.
            if (!enter(text)) continue;
            showcursor(false);
            return;
        }
        // Backspace on an empty text falls through to the last branch and is ignored, as are
        // spaces.
        if (c == BACKSPACE && len > 0) text[--len] = 0;
        else if (c > 32 && c < 127 && len < TEXTSIZE) text[len++] = static_cast<char>(c), text[len] = 0;
        else continue;
        showprompt(text);
        blankrows(MESSAGEROW, MESSAGEROW);
        locate(PROMPTROW, 68 + len);
    }
    showcursor(false);
    blankrows(PROMPTROW, MESSAGEROW);
}

}  // namespace lw
