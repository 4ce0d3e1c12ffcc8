// The seam's current platform and the reset of a machine just switched on.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

#include "platform/machine.h"

namespace lw {

namespace {
Platform* current = nullptr;
}  // namespace

void setplatform(Platform* p) { current = p; }

Platform& platform() {
    if (current == nullptr) {
        std::fputs("linewise: no platform is set\n", stderr);
        std::abort();
    }
    return *current;
}


double machinerest(bool& looked) {
    looked = false;
    double rest = lookdue();
    if (rest == 0) {
        looked = true;
        return 0;
    }
    const double due = spawndue();
    if (due >= 0 && (rest < 0 || due < rest)) rest = due;
    return rest;
}

void machinereset() {
    closereset();
    displayreset();
    mousereset();
    keyboardreset();
    filesreset();
}

}  // namespace lw
