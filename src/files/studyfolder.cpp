/*
 * Reads the studies of one folder into the caller's list: the stems of its .GAM names are gathered
 * through a callback, sorted, and each pair is then read in that order.
 */
#include "files/studyfolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "files/pgnfiles.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace lw {

namespace {

void collect(const char* name, void* context) {
    const size_t len = std::strlen(name);
    // The length test passes over a bare ".GAM"; "ITALIAN.gam" gives "ITALIAN".
    if (len > 4 && strcasecmp(name + len - 4, ".GAM") == 0)
        static_cast<std::vector<std::string>*>(context)->emplace_back(name, len - 4);
}

}  // namespace

// Appends to `into` and adds to `skipped` without clearing either; a folder that cannot be listed
// returns 0 and leaves both alone.
int readfolderstudies(const char* folder, std::vector<FolderStudy>& into, int& skipped) {
    std::vector<std::string> names;
    if (!folderfiles(folder[0] != 0 ? folder : ".", collect, &names)) return 0;
    std::sort(names.begin(), names.end());
    int added = 0;
    const FileFlags flags = fileflags();
    for (const std::string& n : names) {
        FolderStudy f;
        const int len = folder[0] != 0 ? std::snprintf(f.name, sizeof f.name, "%s\\%s", folder, n.c_str())
                                       : std::snprintf(f.name, sizeof f.name, "%s", n.c_str());
        char gamefile[GAMENAMESIZE + 8], linefile[GAMENAMESIZE + 8];
        std::snprintf(gamefile, sizeof gamefile, "%s.GAM", f.name);
        std::snprintf(linefile, sizeof linefile, "%s.HBD", f.name);
        // snprintf returns the length the whole name needs, so a cut name is skipped before it
        // could open another pair.
        if (len >= GAMENAMESIZE || readstudypair(gamefile, linefile, f.study) != PairRead::read) {
            ++skipped;
            continue;
        }
        into.push_back(f);
        ++added;
    }
    restorefileflags(flags);
    return added;
}

}  // namespace lw
