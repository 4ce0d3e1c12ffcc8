#include "files/drillstudies.h"

#include <cstdio>
#include <vector>

#include "files/studyfolder.h"
#include "platform/hostsettings.h"
#include "tree/drillwalk.h"
#include "tree/places.h"
#include "tree/sidepanel.h"

namespace lw {

char drilledname[GAMENAMESIZE] = "";
int drilledstudy = -1;

namespace {

std::vector<FolderStudy> folder;

}  // namespace

void drillstudyof(int index) {
    drilledstudy = index;
    if (index < 0) {
        walktables(nullptr);
        std::snprintf(drilledname, sizeof drilledname, "%s", gamename);
        return;
    }
    const FolderStudy& f = folder[static_cast<size_t>(index)];
    const StudyTables t{f.study.nodes, f.study.linestart, f.study.linebranch};
    walktables(&t);
    std::snprintf(drilledname, sizeof drilledname, "%s", f.name);
}

bool readrepertoire() {
    folder.clear();
    int skipped = 0;
    readfolderstudies("", folder, skipped);
    if (const char* more = hostsetting("LINEWISE_REPERTOIRE")) readfolderstudies(more, folder, skipped);
    if (folder.size() > static_cast<size_t>(FOLDERMAX)) {
        folder.resize(FOLDERMAX);
        panelnotice("Repertoire: only", "the first 256 studies");
    }
    if (skipped > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%d not read", skipped);
        panelnotice("Studies left out:", text);
    }
    return !folder.empty();
}

int drillstudycount() { return static_cast<int>(folder.size()); }

const char* drillstudyname(int index) { return folder[static_cast<size_t>(index)].name; }

void letgostudies() {
    if (folder.capacity() > 0) std::vector<FolderStudy>().swap(folder);
}

}  // namespace lw
