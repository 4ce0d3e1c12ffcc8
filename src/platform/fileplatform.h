// A machine with files only: no window, no sound, no devices. For programs
// that read and write studies without showing them.
#pragma once

#include "platform/platform.h"

namespace lw {

class FilePlatform : public Platform {
public:
    void service() override {}
    double clock() override;
    void bell() override {}
    // Files are looked for where they are named: no data folders.
    int datafolders(const char*[], int) override { return 0; }
};

}  // namespace lw
