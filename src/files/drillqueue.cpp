/*
 * Keeps a first-in, first-out queue of slots to ask again, each with a count of answers still to
 * wait, beside a capped table of misses whose count runs on past the cap.
 */
#include "files/drillqueue.h"

#include "tree/tree.h"

namespace lw {

SittingMiss sittingmisses[SITTINGMISSES];
int sittingcount = 0;

namespace {

struct Again {
    int16_t slot;
    int8_t wait;  // positions to answer before it comes back
};
Again again[ENDINDEX];
int againcount = 0;
constexpr int8_t AGAINAFTER = 2;

void queue(int slot, int8_t wait) {
    if (againcount < ENDINDEX) again[againcount++] = Again{static_cast<int16_t>(slot), wait};
}

}  // namespace

void clearagain() { againcount = 0; }

void askagainlater(int slot) { queue(slot, AGAINAFTER); }

void askagainnow(int slot) { queue(slot, 0); }

void oneanswered() {
    for (int i = 0; i < againcount; ++i)
        if (again[i].wait > 0) --again[i].wait;
}

// Oldest first: a slot queued with wait 2 is passed over until oneanswered has run twice, while a
// later one with wait 0 is taken ahead of it; the rest keep their order.
bool takeagain(bool all, int& slot) {
    for (int i = 0; i < againcount; ++i) {
        if (!all && again[i].wait > 0) continue;
        slot = again[i].slot;
        for (int j = i; j + 1 < againcount; ++j) again[j] = again[j + 1];
        --againcount;
        return true;
    }
    return false;
}

int sittingshown() { return sittingcount < SITTINGMISSES ? sittingcount : SITTINGMISSES; }

void keepmiss(int study, int slot, const Review& r) {
    if (sittingcount < SITTINGMISSES)
        sittingmisses[sittingcount] = SittingMiss{static_cast<int16_t>(study), static_cast<int16_t>(slot), r};
    ++sittingcount;
}

}  // namespace lw
