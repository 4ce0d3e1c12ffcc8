/*
 * Puts the shared tree state (curindex, nodes, board, whiteturn) into words for speech, so a step
 * must be complete before these run; speech trouble goes to the panel instead.
 */
#include "tree/spoken.h"

#include <cstdio>

#include "platform/speech.h"
#include "rules/words.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

// The words of the move that led to the position shown; false at the start of a line.
bool currentmove(char* out, int capacity) {
    if (curindex < 0 || curindex >= ENDINDEX) return false;
    const NodeRecord& n = nodes[curindex];
    // The root record has no move, so its from square is 0.
    if (n.fromsquare == 0) return false;
    movewords(board[n.tosquare], n.tosquare, n.material, n.special, out, capacity);
    return true;
}

}  // namespace

void speakcurrentmove() {
    char words[WORDSSIZE];
    if (currentmove(words, sizeof words)) speak(words);
}

void speakplace() {
    char move[WORDSSIZE], words[WORDSSIZE + 40];
    const bool played = currentmove(move, sizeof move);
    std::snprintf(words, sizeof words, "line %d, node %d, %s", static_cast<int>(linenum), static_cast<int>(nodenum),
                  played ? move : "start of the line");
    speak(words);
}

void speakposition() {
    char words[WORDSSIZE];
    // Stepping flips whiteturn with ~, turning 0 into -1, so compare with 0, not 1.
    positionwords(board, whiteturn != 0, words, sizeof words);
    speak(words);
}

void speechpass() {
    if (const char* why = speechtrouble()) panelnotice(why, "going on silent");
}

}  // namespace lw
