// Writing a study pair to its two files.
#include "files/gamefiles.h"
#include "platform/platform.h"

namespace lw {

PairWrite writestudypair(const char* gamefile, const char* linefile, const char*& failed) {
    static Study study;
    static uint8_t game[GAMEBYTES], lines[LINEBYTES];
    takestudy(study);
    gamefilebytes(study, game);
    const long linelen = linefilebytes(study, lines);
    int files[2] = {0, 0};
    failed = gamefile;
    files[0] = openreplacement(gamefile);
    if (files[0] == 0) return PairWrite::notopened;
    if (writeblock(files[0], 0, game, GAMEBYTES) && finishreplacement(files[0])) {
        failed = linefile;
        files[1] = openreplacement(linefile);
        if (files[1] != 0 && writeblock(files[1], 0, lines, linelen) && finishreplacement(files[1])) {
            failed = gamefile;
            if (installreplacements(files, 2)) return PairWrite::written;
        }
    }
    for (const int f : files) dropreplacement(f);
    return PairWrite::failed;
}

}  // namespace lw
