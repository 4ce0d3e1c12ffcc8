#include "files/drillstudies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "files/drillkeep.h"
#include "files/gamefiles.h"
#include "files/repertoire.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tree/drillwalk.h"
#include "tree/places.h"
#include "tree/sidepanel.h"

namespace lw {

char drilledname[GAMENAMESIZE] = "";
int drilledstudy = -1;

namespace {

int order[FOLDERMAX];        // the index's studies drilled, by folder and name
int drillof[REPERTOIREMOST]; // the drill's place of each of the index's studies, -1 for none
int ordercount = 0;
Study tables;                // the folder's study walked
int tablesof = -1;           // its place in the drill, -1 for none

// A study whose files no longer read: no line to drill.
void emptytables() {
    for (NodeRecord& n : tables.nodes) {
        std::memset(&n, 0, sizeof n);
        n.line = -1;
    }
    for (BranchRecord& b : tables.linebranch) b = BranchRecord{0, 0, 0};
    tables.highline = 0;
}

void nameof(int index, char* out, size_t capacity) {
    const RepertoireStudy& r = repertoirestudy(order[index]);
    if (r.folder == 0) std::snprintf(out, capacity, "%s", r.name);
    else std::snprintf(out, capacity, "%s\\%s", repertoirefolder(r.folder), r.name);
}

char names[FOLDERMAX][GAMENAMESIZE];
bool hasnotes[FOLDERMAX];
char notesname[FOLDERMAX][GAMENAMESIZE];  // each one's note folder as its folder's listing spells it

// A name of a folder's listing: the studies of that folder named so have a
// note folder (or a file of that name, which a schedule read then finds is none).
struct Listing {
    int folder;
};
void noteslisted(const char* name, void* context) {
    const int folder = static_cast<Listing*>(context)->folder;
    for (int i = 0; i < ordercount; ++i) {
        const RepertoireStudy& r = repertoirestudy(order[i]);
        if (r.folder != folder || strcasecmp(r.name, name) != 0) continue;
        // The spelling the study's own name has is the one its files are looked for under.
        if (hasnotes[i] && std::strcmp(r.name, name) != 0) continue;
        hasnotes[i] = true;
        std::snprintf(notesname[i], sizeof notesname[i], "%s", name);
    }
}

// One look at each folder for the studies' note folders, where their
// schedules are kept: a study without one is not looked for further.
void looknotes() {
    std::fill(hasnotes, hasnotes + FOLDERMAX, false);
    for (int f = 0; repertoirefolder(f)[0] != 0; ++f) {
        Listing l{f};
        folderfiles(f == 0 ? "." : repertoirefolder(f), noteslisted, &l);
    }
}

// What the index has to say about the studies it skipped.
void saynotices() {
    int skipped = 0;
    while (repertoirenotice() != nullptr) ++skipped;
    if (skipped == 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d not read", skipped);
    panelnotice("Studies left out:", text);
}

}  // namespace

void drillstudyof(int index) {
    drilledstudy = index;
    if (index < 0) {
        walktables(nullptr);
        std::snprintf(drilledname, sizeof drilledname, "%s", gamename);
        return;
    }
    if (tablesof != index && !repertoiretables(order[index], tables)) emptytables();
    tablesof = index;
    const StudyTables t{tables.nodes, tables.linestart, tables.linebranch};
    walktables(&t);
    std::snprintf(drilledname, sizeof drilledname, "%s", names[index]);
}

bool readrepertoire() {
    repertoirerefresh();
    saynotices();
    if (!liststudies()) panelnotice("Repertoire: only", "the first 256 studies");
    return ordercount > 0;
}

bool liststudies() {
    ordercount = 0;
    tablesof = -1;
    std::fill(drillof, drillof + REPERTOIREMOST, -1);
    bool more = false;
    for (int s = 0; s < repertoirestudies(); ++s) {
        if (!repertoirestudy(s).readable) continue;
        if (ordercount < FOLDERMAX) order[ordercount++] = s;
        else more = true;
    }
    std::sort(order, order + ordercount, [](int a, int b) {
        const RepertoireStudy &x = repertoirestudy(a), &y = repertoirestudy(b);
        return x.folder != y.folder ? x.folder < y.folder : std::strcmp(x.name, y.name) < 0;
    });
    for (int i = 0; i < ordercount; ++i) {
        drillof[order[i]] = i;
        nameof(i, names[i], sizeof names[i]);
    }
    looknotes();
    return !more;
}

int drillstudycount() { return ordercount; }

bool drillstudynotes(int index) { return hasnotes[index]; }

const char* drillnotesfolder(int index) {
    static char path[FOLDERPATHMAX + GAMENAMESIZE];
    const RepertoireStudy& r = repertoirestudy(order[index]);
    if (!hasnotes[index]) return "";
    if (r.folder == 0) std::snprintf(path, sizeof path, "%s", notesname[index]);
    else std::snprintf(path, sizeof path, "%s/%s", repertoirefolder(r.folder), notesname[index]);
    return path;
}

const char* drillstudyname(int index) { return names[index]; }

int drillstudyat(int indexstudy) {
    return indexstudy >= 0 && indexstudy < REPERTOIREMOST ? drillof[indexstudy] : -1;
}

int indexstudyof(int index) { return order[index]; }

void readaheadpass() {
    if (repertoireahead()) {
        lookagainat(clockreading());
        return;
    }
    const double now = clockreading(), wait = drillahead(now);
    if (wait >= 0) lookagainat(now + wait);
}

void letgostudies() {
    ordercount = 0;
    tablesof = -1;
    drillaheadagain();  // the drill has written schedules: read ahead again
}

}  // namespace lw
