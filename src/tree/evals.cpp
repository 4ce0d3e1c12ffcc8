#include "tree/evals.h"

#include <cstdio>

namespace lw {

namespace {

// Open addressing by the key's low bits: a look-up for every position of a
// line at each redraw of its graph costs next to nothing.
constexpr int SLOTS = 2 * EVALMAX;
static_assert((SLOTS & (SLOTS - 1)) == 0, "a power of two");
Evaluation table[SLOTS];
bool used[SLOTS];
int count = 0;

int slotof(uint64_t key) {
    int s = static_cast<int>((key ^ (key >> 29)) & (SLOTS - 1));
    while (used[s] && table[s].key != key) s = (s + 1) & (SLOTS - 1);
    return s;
}

}  // namespace

const Evaluation* evaluationof(uint64_t key) {
    const int s = slotof(key);
    return used[s] ? &table[s] : nullptr;
}

bool keepevaluation(uint64_t key, bool mate, int value, int depth) {
    const int s = slotof(key);
    if (!used[s]) {
        if (count >= EVALMAX) return false;
        used[s] = true;
        ++count;
    }
    if (value > 32000) value = 32000;
    if (value < -32000) value = -32000;
    const uint8_t d = static_cast<uint8_t>(depth < 0 ? 0 : depth > 255 ? 255 : depth);
    table[s] = Evaluation{key, static_cast<int16_t>(value), mate, d};
    return true;
}

void forgetevaluations() {
    for (bool& u : used) u = false;
    count = 0;
}

int evaluationcount() { return count; }

int allevaluations(Evaluation* out, int capacity) {
    int n = 0;
    for (int s = 0; s < SLOTS && n < capacity; ++s)
        if (used[s]) out[n++] = table[s];
    return n;
}

void scoretext(bool mate, long value, char* out, size_t size) {
    // A lying engine's numbers are kept to what fits a row.
    if (value > 99999) value = 99999;
    if (value < -99999) value = -99999;
    const long a = value < 0 ? -value : value;
    if (mate)
        std::snprintf(out, size, "%s#%ld", value < 0 ? "-" : "", a);
    else
        std::snprintf(out, size, "%c%ld.%02ld", value < 0 ? '-' : '+', a / 100, a % 100);
}

}  // namespace lw
