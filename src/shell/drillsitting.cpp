// A sitting: the lines chosen, the one due first each time; in each, the
// notebook plays its side's moves and the user answers the rest, a miss
// coming back later in the line.
#include <cstdio>
#include <cstring>

#include "files/drillkeep.h"
#include "files/drillplan.h"
#include "files/drillqueue.h"
#include "files/drillstudies.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "rules/san.h"
#include "rules/words.h"
#include "shell/drill.h"
#include "shell/drillparts.h"
#include "shell/input.h"
#include "tree/drillwalk.h"

namespace lw {

namespace {

// ---------------------------------------------------------------- one answer
enum class Answer : uint8_t { drop, hint, quit };

Answer nextanswer(int& from, int& to) {
    for (;;) {
        const Key k = inkey();
        const char c = upper(k);
        if (c == 'Q' || c == 27) return Answer::quit;
        if (c == 'H') return Answer::hint;
        if (closerequested()) return Answer::quit;  // the main loop asks about closing
        if (boardgesture(from, to)) return Answer::drop;
    }
}

// The move the study holds at a position for from and to; NODESLOTS for none.
int heldmove(uint64_t key, int from, int to, int prefer) {
    const NodeRecord* dn = drillwalk.nodes;
    if (prefer >= 0 && dn[prefer].fromsquare == from && dn[prefer].tosquare == to) return prefer;
    for (int i = 0; i < ENDINDEX; ++i)
        if (drillwalk.walked[i] && drillwalk.keybefore[i] == key && dn[i].fromsquare == from && dn[i].tosquare == to) return i;
    return NODESLOTS;
}

// Another move the study holds at the position besides `played`, in SAN; false when none.
bool othermove(uint64_t key, int played, char* san) {
    const Move m = moveofnode(played);
    for (int i = 0; i < ENDINDEX; ++i) {
        if (!drillwalk.walked[i] || drillwalk.keybefore[i] != key) continue;
        const Move o = moveofnode(i);
        if (o.from == m.from && o.to == m.to) continue;
        writesan(positionbefore(i), o, san);
        return true;
    }
    return false;
}

void sanof(int slot, char* san) { writesan(positionbefore(slot), moveofnode(slot), san); }

void lastmoveof(int slot, int& from, int& to) {
    const int prev = drillwalk.prev[slot];
    from = prev >= 0 ? drillwalk.nodes[prev].fromsquare : 0;
    to = prev >= 0 ? drillwalk.nodes[prev].tosquare : 0;
}

// How an answer at a position went: right at once, right after a miss or a
// hint, or the drill ends.
enum class Outcome : uint8_t { right, missed, quit };

void hinted(int slot, uint64_t key, long day, int misses) {
    const int from = drillwalk.nodes[slot].fromsquare;
    if (markedcount() == 0) mark(from);
    news("Hint: the piece on", "the marked square");
    char square[16];
    std::snprintf(square, sizeof square, "%c%d", 'a' + from % 10 - 1, from / 10);
    say("hint: the piece on", square);
    grade(key, 'H', misses == 1, day, 0, 0, 0);
    keepmiss(drilledstudy, slot, Review{static_cast<int32_t>(day), key, drillplan.white, 'H'});
}

// A move the study holds: the board goes on along its line.
void rightanswer(uint64_t key, int held) {
    unmarkall();
    char other[SANSIZE], text[48];
    if (othermove(key, held, other)) {
        std::snprintf(text, sizeof text, "also holds %s", other);
        news("Right; the study", text);
    } else {
        news("Right", "");
    }
    say("right");
    showposition(positionafter(held).pos);
}

void missedanswer(int slot, uint64_t key, long day, int from, int to, int misses) {
    Review r{static_cast<int32_t>(day), key, drillplan.white, 'M'};
    r.from = static_cast<uint8_t>(from), r.to = static_cast<uint8_t>(to);
    keepmiss(drilledstudy, slot, r);
    news("Not in the study", misses >= 2 ? "the move is marked" : "try again");
    say("not in the study");
    if (misses >= 2 && markedcount() < 2) {
        unmarkall();
        mark(drillwalk.nodes[slot].fromsquare);
        mark(drillwalk.nodes[slot].tosquare);
    }
}

// The status row after a miss: the move to find after the second.
void afteramiss(int slot, int misses) {
    char san[SANSIZE], text[48];
    if (misses >= 2) {
        sanof(slot, san);
        std::snprintf(text, sizeof text, "Find: %s", san);
    } else {
        std::snprintf(text, sizeof text, "Your move");
    }
    drillrows(text);
}

// The user's answer to the position before `slot`'s move. `played` is the
// move of the study the user played (another line's, maybe).
Outcome answer(int slot, long day, int& played) {
    const Chess& before = positionbefore(slot);
    const uint64_t key = drillwalk.keybefore[slot];
    int lastfrom = 0, lastto = 0;
    lastmoveof(slot, lastfrom, lastto);
    int misses = 0;
    for (;;) {
        int from = 0, to = 0;
        const Answer a = nextanswer(from, to);
        if (a == Answer::quit) return Outcome::quit;
        if (a == Answer::hint) {
            ++misses, ++linemisses;
            hinted(slot, key, day, misses);
        } else if (!notebookallows(before.pos, before.white, lastfrom, lastto, from, to)) {
            flashallowed(before, lastfrom, lastto, from);
            continue;
        } else {
            const int held = heldmove(key, from, to, slot);
            const char promo = held < NODESLOTS ? moveofnode(held).promo : 0;
            grade(key, held < NODESLOTS ? 'R' : 'M', misses == 0, day, from, to, promo);
            if (held < NODESLOTS) {
                rightanswer(key, held);
                played = held;
                return misses == 0 ? Outcome::right : Outcome::missed;
            }
            ++misses, ++linemisses;
            missedanswer(slot, key, day, from, to, misses);
        }
        afteramiss(slot, misses);
    }
}

// ---------------------------------------------------------------- misses again in the sitting
// The positions whose wait is over (all of them at the line's end) asked
// again, each from its own position; then the board shows `back` again.
// False when the drill ends.
bool askagain(long day, bool all, const Code* back) {
    bool asked = false;
    int slot = 0;
    while (takeagain(all, slot)) {
        showposition(positionbefore(slot).pos);
        drillrows("Again: your move");
        int played = slot;
        const Outcome o = answer(slot, day, played);
        if (o == Outcome::quit) return false;
        if (o == Outcome::missed) {
            if (all) askagainnow(slot);
            else askagainlater(slot);
        }
        asked = true;
    }
    if (asked && back != nullptr) showposition(back);
    return true;
}

// ---------------------------------------------------------------- one line
void speaknotebookmove(int slot) {
    const Chess& before = positionbefore(slot);
    const NodeRecord& n = drillwalk.nodes[slot];
    char words[WORDSSIZE];
    movewords(before.pos[n.fromsquare], n.tosquare, n.material, n.special, words, sizeof words);
    speak(words);
}

void linedone() {
    char text[48], count[24];
    std::snprintf(text, sizeof text, "Line %d done:", drilledline);
    std::snprintf(count, sizeof count, "%d miss%s", linemisses, linemisses == 1 ? "" : "es");
    drillrows("");
    char words[64];
    std::snprintf(words, sizeof words, "line %d done, %s", drilledline, count);
    speak(words);
    // On one row where it fits, else the count on the next.
    const size_t both = std::strlen(text) + 1 + std::strlen(count);
    if (both <= DRILLWIDTH) {
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %s", count);
        count[0] = 0;
    }
    news(text, count);
    waitseconds(2);
}

void notebookmove(int slot) {
    drillrows("Notebook to move");
    visiblepause(DRILLPAUSE);
    showposition(positionafter(slot).pos);
    speaknotebookmove(slot);
}

// One line from its run's start to its end; false when the drill ends.
bool playrun(int line, long day) {
    drilledline = line;
    linemisses = 0;
    clearagain();
    if (!pathready(line) || drillrun.len == 0) return true;
    showposition(positionbefore(drillrun.at[0]).pos);
    news("", "");
    for (int k = 0; k < drillrun.len; ++k) {
        const int slot = drillrun.at[k];
        if (drillwalk.whitebefore[slot] != drillplan.white) {
            notebookmove(slot);
            continue;
        }
        drillrows("Your move");
        int played = slot;
        const Outcome o = answer(slot, day, played);
        if (o == Outcome::quit) return false;
        oneanswered();
        if (o == Outcome::missed) askagainlater(slot);
        if (played != slot) {
            // Another line of the study goes on from here.
            drilledline = drillwalk.nodes[played].line;
            buildpath(drilledline, played, 0, false);
            cuttodepth(drillplan.depth);
            k = 0;
        }
        if (!askagain(day, false, positionafter(played).pos)) return false;
    }
    if (!askagain(day, true, nullptr)) return false;
    linedone();
    return true;
}

// The lines of the sitting, the one due first each time, each once; false
// when the drill ends before they are runsdone.
bool playruns(long day) {
    for (;;) {
        collectruns(day);
        if (runsleft.empty()) return true;
        const Run r = runsleft.at[0];
        drillstudyof(r.study);
        if (drillplan.wholefolder) startsofstudy();
        const bool ended = !playrun(r.line, day);
        // The line played to its end is done (the user's move may have led into another).
        runsdone.add(Run{r.study, static_cast<int16_t>(drilledline), 0, false});
        if (ended) return false;
        keepschedule();
    }
}

}  // namespace

void sitting(long day) {
    blankpanel();
    if (drillplan.wholefolder) loadfolderschedule();
    else loadstudyschedule();
    beginkeeping();
    runsdone.clear();
    if (!playruns(day)) return;
    if (drillplan.practise) return;  // the lines asked for are done
    if (!nothingdue(day)) return;
    drillplan.practise = true;
    runsdone.clear();
    blankpanel();  // nothing of "Nothing due today" stays beside the drill's rows
    playruns(day);
}

}  // namespace lw
