// Writing a study pair to its two files.
#include "files/gamefiles.h"
#include "platform/files.h"

namespace lw {

// Both replacements are finished before installreplacements gets the pair, so a write that fails
// on either one installs neither. The parameter failed follows the file being worked on and still
// names linefile after success, so it means something only with the other results.
PairWrite writestudypair(const char* gamefile, const char* linefile, const char*& failed) {
    static Study study;
    static uint8_t game[GAMEBYTES], lines[LINEBYTES];
    takestudy(study);
    gamefilebytes(study, game);
    const long linelen = linefilebytes(study, lines);
    int files[2] = {0, 0};
    failed = gamefile;
    // Another program's save of a pair in this folder waits for this one.
    const int lock = lockfolder(gamefile);
    files[0] = openreplacement(gamefile);
    if (files[0] == 0) {
        unlockfolder(lock);
        return PairWrite::notopened;
    }
    if (writeblock(files[0], 0, game, GAMEBYTES) && finishreplacement(files[0])) {
        failed = linefile;
        files[1] = openreplacement(linefile);
        if (files[1] != 0 && writeblock(files[1], 0, lines, linelen) && finishreplacement(files[1])) {
            if (installreplacements(files, 2)) {
                unlockfolder(lock);
                return PairWrite::written;
            }
            // The index follows the order in files: 1 is the line file.
            failed = failedreplacement() == 1 ? linefile : gamefile;
        }
    }
    // A replacement never opened is passed as 0, as files[1] is when the game file's write fails.
    for (const int f : files) dropreplacement(f);
    unlockfolder(lock);
    return PairWrite::failed;
}

}  // namespace lw
