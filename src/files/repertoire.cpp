#include "files/repertoire.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/gamefiles.h"
#include "files/repertoirecache.h"
#include "platform/cachefiles.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "platform/platform.h"
#include "tree/places.h"

namespace lw {

namespace {

struct Held {
    RepertoireStudy study;
    FileStamp game, line;  // as they were when it was last read
    bool hasline = false;
    char linefile[16] = {};  // as the folder spells it
    bool settled = false;  // its files were not recent when read: their stamps can be trusted
    bool present = false;  // its game file was there at the last look
    bool said = false;     // its skip has been said
    bool drop = false;     // its places held go at the next rebuild
};

std::vector<Held> held;                     // by study index; an index is never reused for another study
std::vector<int> rank;                      // each study's place in name order
std::vector<RepertoirePlace> all;           // by key, then study name, line, node number
std::vector<uint32_t> fromorder;            // all's places by the key they are played from, then as above
std::vector<const RepertoirePlace*> byfrom; // the same as pointers
std::vector<RepertoirePlace> fresh;         // places read since the last rebuild, in no order
// Where studies are looked for, in order: a study name an earlier source
// holds hides the same name in a later one (a load finds the first).
struct Source {
    char folder[FOLDERPATHMAX];
    char only[16];  // one study's game file of the folder, "" for all
};
std::vector<Source> sources;
bool chosen = false;  // the sources were given, not taken from the current folder and the setting
// The read ahead while the program waits: the folder it is at (-1 before the
// first), the next game file of its listing, whether anything changed.
int aheadfolder = -1;
size_t aheadnext = 0;
bool aheadchanged = false, aheaddone = false;
bool aheadsaving = false;  // the places are in order: the cache file is written next
bool cacheowed = false;    // a refresh changed what the cache would hold: written while the program waits
// Studies read ahead are merged into the places held a few at a time, so
// that no piece sorts the places of the whole folder.
constexpr size_t AHEADMERGE = 8 * NODESLOTS;
uint32_t generation = 0;                     // counts the changes of the places
bool anystudy = false;                      // a readable study is held: the initial position is the repertoire's
bool toomanysaid = false;
bool cachestale = false;  // the studies whose stamps can be trusted are not as the cache file has them
int readcount = 0;        // studies read from their files (for measurements)

std::vector<RepertoireNotice> notices;
RepertoireNotice given;

// A file the look found: a study's game file or line file.
struct Found {
    char name[16];
    FileStamp stamp;
};
std::vector<Found> gamesfound, linesfound;

bool studyname(const char* name, const char* ext) {
    const size_t len = std::strlen(name);
    if (len < 5 || len > 12 || strcasecmp(name + len - 4, ext) != 0) return false;
    char game[64], line[64];
    return std::strchr(name, '.') == name + len - 4 && studyfilenames(name, game, line, sizeof game);
}

void seen(const char* name, const FileStamp& stamp, void*) {
    Found f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.stamp = stamp;
    if (studyname(name, ".GAM")) gamesfound.push_back(f);
    else if (studyname(name, ".HBD")) linesfound.push_back(f);
}

// The line file beside a game file: the same name in any letter case, the
// same case first.
const Found* partner(const char* gamefile) {
    const size_t stem = std::strlen(gamefile) - 4;
    const Found* best = nullptr;
    for (const Found& l : linesfound) {
        if (std::strlen(l.name) != stem + 4 || strncasecmp(l.name, gamefile, stem) != 0) continue;
        if (best == nullptr || std::strncmp(l.name, gamefile, stem) == 0) best = &l;
    }
    return best;
}

void pathof(int folder, const char* name, char* out, size_t cap) {
    const char* f = sources[size_t(folder)].folder;
    if (std::strcmp(f, ".") == 0)
        std::snprintf(out, cap, "%s", name);
    else
        std::snprintf(out, cap, "%s/%s", f, name);
}

void say(const char* file, const char* why) {
    RepertoireNotice n{};
    std::snprintf(n.file, sizeof n.file, "%s", file);
    n.why = why;
    notices.push_back(n);
}

// A study's tables read quietly from its files, as a load reads them.
enum class Tables : uint8_t { study, unreadable, damaged };
Tables readtables(const Held& h, Study& study) {
    static uint8_t game[GAMEBYTES + 1], lines[LINEBYTES + 1];
    char path[FOLDERPATHMAX + 32];
    pathof(h.study.folder, h.study.gamefile, path, sizeof path);
    const long gamelen = readquietly(path, game, GAMEBYTES);
    long linelen = 0;
    if (h.hasline) {
        pathof(h.study.folder, h.linefile, path, sizeof path);
        linelen = readquietly(path, lines, LINEBYTES);
        if (linelen > LINEBYTES) linelen = LINEBYTES;  // read as a load reads it: its first rows
    }
    if (gamelen < 0 || linelen < 0) return Tables::unreadable;
    return readstudy(game, gamelen, lines, linelen, study) == StudyCheck::study ? Tables::study : Tables::damaged;
}

// The places of one study, read from its files, replace those it had.
void readheld(int index) {
    Held& h = held[static_cast<size_t>(index)];
    h.drop = true;
    cachestale = true;
    ++readcount;
    static Study study;
    const Tables read = readtables(h, study);
    h.study.readable = read == Tables::study;
    if (!h.study.readable) {
        if (!h.said) say(h.study.gamefile, read == Tables::damaged ? "not a study file" : "cannot be read");
        h.said = true;
        return;
    }
    h.said = false;
    // The tree's places walk the study read, then the study in memory again
    // (its entries are worked out anew when next asked for).
    const StudyTables tables{study.nodes, study.linestart, study.linebranch};
    placesover(&tables);
    for (int slot = 0; slot < NODESLOTS; ++slot) {
        const Place& p = placeof(slot);
        if (!p.known) continue;
        const NodeRecord& n = study.nodes[slot];
        RepertoirePlace r{};
        r.key = p.key;
        r.fromkey = placefrom(slot).key;
        r.study = static_cast<int16_t>(index);
        r.line = n.line;
        r.number = n.number;
        r.move = Move{static_cast<int16_t>(n.fromsquare), static_cast<int16_t>(n.tosquare),
                      n.special.first() == 'P' ? n.special.second() : char(0)};
        r.white = n.number % 2 == 1;
        fresh.push_back(r);
    }
    placesover(nullptr);
}

int heldindex(int folder, const char* gamefile) {
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i].study.folder == folder && strcasecmp(held[i].study.gamefile, gamefile) == 0)
            return static_cast<int>(i);
    return -1;
}

// Whether an earlier source has a study of this name: it is the one a load finds.
bool hidden(int folder, const char* gamefile) {
    for (int f = 0; f < folder; ++f) {
        const int i = heldindex(f, gamefile);
        if (i >= 0 && held[static_cast<size_t>(i)].present) return true;
    }
    return false;
}

// A folder's listing taken; none of its studies seen in it yet.
void listfolder(int folder) {
    gamesfound.clear();
    linesfound.clear();
    if (!hostfolderfiles(sources[size_t(folder)].folder, seen, nullptr)) gamesfound.clear();
    // Room for every study the first folder lists, so that merging them in
    // a few at a time never moves the places (untouched room is no memory).
    const size_t room = gamesfound.size() * size_t(NODESLOTS);
    if (folder == 0 && all.capacity() < room) all.reserve(room);
    for (Held& h : held)
        if (h.study.folder == folder) h.present = false;
}

// One game file of the listing: its study read when it is new or its files
// changed (`read`). True when anything changed.
bool consider(int folder, const Found& g, bool& read) {
    read = false;
    const Source& source = sources[size_t(folder)];
    if (source.only[0] != 0 && strcasecmp(source.only, g.name) != 0) return false;
    if (hidden(folder, g.name)) return false;
    bool changed = false;
    int i = heldindex(folder, g.name);
    if (i < 0) {
        if (held.size() >= static_cast<size_t>(REPERTOIREMOST)) {
            if (!toomanysaid) say(g.name, "too many studies: not read");
            toomanysaid = true;
            return false;
        }
        Held h{};
        std::snprintf(h.study.gamefile, sizeof h.study.gamefile, "%s", g.name);
        std::snprintf(h.study.name, sizeof h.study.name, "%.*s", int(std::strlen(g.name) - 4), g.name);
        h.study.folder = static_cast<int8_t>(folder);
        h.game.size = -1;  // never read
        held.push_back(h);
        i = static_cast<int>(held.size()) - 1;
        changed = true;
    }
    Held& h = held[static_cast<size_t>(i)];
    h.present = true;
    const Found* l = partner(g.name);
    const FileStamp line = l != nullptr ? l->stamp : FileStamp{};
    if (h.settled && h.game == g.stamp && h.line == line && h.hasline == (l != nullptr)) return changed;
    std::snprintf(h.study.gamefile, sizeof h.study.gamefile, "%s", g.name);  // its spelling may have changed
    h.game = g.stamp;
    h.line = line;
    h.hasline = l != nullptr;
    std::snprintf(h.linefile, sizeof h.linefile, "%s", l != nullptr ? l->name : "");
    h.settled = !g.stamp.recent && !line.recent;
    readheld(i);
    read = true;
    return true;
}

// The studies of a folder its listing no longer has go. True when any did.
bool finishfolder(int folder) {
    bool changed = false;
    for (size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        if (h.study.folder != folder || h.present || h.game.size == -1) continue;
        h.study.readable = false;
        h.game = FileStamp{};
        h.game.size = -1;
        h.said = false;
        h.drop = true;
        cachestale = true;
        changed = true;
    }
    return changed;
}

// One folder looked at: its new and changed studies read. True when anything changed.
bool lookat(int folder) {
    listfolder(folder);
    bool changed = false, read = false;
    for (const Found& g : gamesfound) changed = consider(folder, g, read) || changed;
    return finishfolder(folder) || changed;
}

bool before(const RepertoirePlace& a, const RepertoirePlace& b) {
    if (rank[size_t(a.study)] != rank[size_t(b.study)]) return rank[size_t(a.study)] < rank[size_t(b.study)];
    return a.line != b.line ? a.line < b.line : a.number < b.number;
}
bool bykey(const RepertoirePlace& a, const RepertoirePlace& b) { return a.key != b.key ? a.key < b.key : before(a, b); }
bool byfromkey(const RepertoirePlace& a, const RepertoirePlace& b) {
    return a.fromkey != b.fromkey ? a.fromkey < b.fromkey : before(a, b);
}

// The places read are in the table: a whole folder read at once leaves no
// table of its size behind.
void letgofresh() {
    if (fresh.capacity() > 2 * AHEADMERGE) std::vector<RepertoirePlace>().swap(fresh);
    fresh.clear();
    for (Held& h : held) h.drop = false;
}

// The places held, less those of the studies dropped, merged with the places
// read since: the orders of the places kept stand (a study's rank among the
// others never changes), so only the new ones are sorted.
void rebuild() {
    bool dropping = false;
    for (const Held& h : held) dropping = dropping || h.drop;
    if (fresh.empty() && !dropping) return;
    std::sort(fresh.begin(), fresh.end(), bykey);
    std::vector<uint32_t> freshfrom(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) freshfrom[i] = static_cast<uint32_t>(i);
    std::sort(freshfrom.begin(), freshfrom.end(),
              [](uint32_t a, uint32_t b) { return byfromkey(fresh[a], fresh[b]); });
    if (all.empty()) {  // the first read: the new places are the table (in the room made, if any)
        if (all.capacity() >= fresh.size()) all.assign(fresh.begin(), fresh.end());
        else all.swap(fresh);
        fromorder.swap(freshfrom);
        letgofresh();
        return;
    }
    // The places kept moved together, then the new ones merged in from the
    // back, in the room made at the end: no second table of the places.
    constexpr uint32_t GONE = UINT32_MAX;
    std::vector<uint32_t> keptat(all.size());
    size_t kept = 0;
    for (size_t a = 0; a < all.size(); ++a) {
        if (held[size_t(all[a].study)].drop) {
            keptat[a] = GONE;
            continue;
        }
        keptat[a] = static_cast<uint32_t>(kept);
        all[kept++] = all[a];
    }
    const size_t total = kept + fresh.size();
    all.reserve(total);
    all.resize(total);
    std::vector<uint32_t> movedto(kept), freshat(fresh.size());
    size_t i = kept, j = fresh.size(), k = total;
    while (j > 0) {
        --k;
        if (i > 0 && bykey(fresh[j - 1], all[i - 1])) {
            all[k] = all[--i];
            movedto[i] = static_cast<uint32_t>(k);
        } else {
            all[k] = fresh[--j];
            freshat[j] = static_cast<uint32_t>(k);
        }
    }
    for (size_t at = 0; at < i; ++at) movedto[at] = static_cast<uint32_t>(at);
    std::vector<uint32_t> order;
    order.reserve(total);
    size_t o = 0, f = 0;
    while (o < fromorder.size() || f < freshfrom.size()) {
        if (o < fromorder.size() && keptat[fromorder[o]] == GONE) {
            ++o;
            continue;
        }
        const uint32_t old = o < fromorder.size() ? movedto[keptat[fromorder[o]]] : GONE;
        if (f < freshfrom.size() && (old == GONE || byfromkey(all[freshat[freshfrom[f]]], all[old]))) {
            order.push_back(freshat[freshfrom[f++]]);
        } else {
            order.push_back(old);
            ++o;
        }
    }
    fromorder.swap(order);
    letgofresh();
}

void sortplaces() {
    ++generation;
    std::vector<int> order(held.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [](int a, int b) {
        const RepertoireStudy &x = held[size_t(a)].study, &y = held[size_t(b)].study;
        return studybefore(x.name, x.folder, y.name, y.folder);
    });
    rank.assign(held.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) rank[size_t(order[i])] = static_cast<int>(i);
    rebuild();
    byfrom.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) byfrom[i] = &all[fromorder[i]];
    anystudy = false;
    for (const Held& h : held) anystudy = anystudy || (h.present && h.study.readable);
}


// ---------------------------------------------------------------- the cache
// Only for the current folder and the setting's: the file is named by the
// folders' identities, and holds them to be compared.
bool cacheidentity(std::vector<CachedSource>& out, char* path, int capacity) {
    out.assign(sources.size(), CachedSource{});
    uLong name = crc32(0L, nullptr, 0);
    for (size_t i = 0; i < sources.size(); ++i) {
        CachedSource& c = out[i];
        std::snprintf(c.folder, sizeof c.folder, "%s", sources[i].folder);
        if (!hostfolderidentity(c.folder, c.device, c.inode)) return false;
        const uint64_t id[2] = {c.device, c.inode};
        name = crc32(name, reinterpret_cast<const Bytef*>(id), sizeof id);
    }
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "folders-%08lx", static_cast<unsigned long>(name));
    return hostcachefile(leaf, path, capacity);
}

// What the cache file holds for these folders, as if this run had read it:
// each study settled, not yet seen in its folder.
void loadcache() {
    std::vector<CachedSource> now;
    char path[FOLDERPATHMAX + 64];
    if (!cacheidentity(now, path, sizeof path)) return;
    const long size = hostfilesize(path);
    constexpr long MOST = 1L << 25;
    if (size <= 0 || size > MOST) return;
    std::vector<uint8_t> bytes(size_t(size) + 1);
    FolderCache c;
    if (readquietly(path, bytes.data(), size + 1) != size || !cachefrombytes(bytes.data(), size, c)) return;
    if (c.sources.size() != now.size()) return;
    for (size_t i = 0; i < now.size(); ++i)
        if (std::strcmp(c.sources[i].folder, now[i].folder) != 0 || c.sources[i].device != now[i].device ||
            c.sources[i].inode != now[i].inode)
            return;
    held.resize(c.studies.size());
    for (size_t i = 0; i < c.studies.size(); ++i) {
        const CachedStudy& from = c.studies[i];
        Held& h = held[i];
        std::memcpy(h.study.name, from.name, sizeof h.study.name);
        std::memcpy(h.study.gamefile, from.gamefile, sizeof h.study.gamefile);
        std::memcpy(h.linefile, from.linefile, sizeof h.linefile);
        h.study.folder = from.folder;
        h.study.readable = true;
        h.game = from.game;
        h.line = from.line;
        h.hasline = from.hasline;
        h.settled = true;
    }
    all.swap(c.places);
    fromorder.swap(c.fromorder);
}

// The settled studies and their places written to the cache file.
void savecache() {
    FolderCache c;
    char path[FOLDERPATHMAX + 64];
    if (!cacheidentity(c.sources, path, sizeof path)) return;
    std::vector<int> as(held.size(), -1);
    for (size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        if (!h.present || !h.study.readable || !h.settled) continue;
        as[i] = static_cast<int>(c.studies.size());
        CachedStudy s{};
        std::memcpy(s.name, h.study.name, sizeof s.name);
        std::memcpy(s.gamefile, h.study.gamefile, sizeof s.gamefile);
        std::memcpy(s.linefile, h.linefile, sizeof s.linefile);
        s.folder = h.study.folder;
        s.hasline = h.hasline;
        s.game = h.game;
        s.line = h.line;
        s.game.recent = s.line.recent = false;
        c.studies.push_back(s);
    }
    // Every study held goes in as it is (the usual case): the places
    // themselves are written, not a copy of them.
    bool whole = c.studies.size() == held.size();
    for (size_t i = 0; whole && i < as.size(); ++i) whole = as[i] == int(i);
    if (whole) {
        c.places.swap(all);
        c.fromorder.swap(fromorder);
    } else {
        std::vector<uint32_t> at(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            if (as[size_t(all[i].study)] < 0) continue;
            at[i] = static_cast<uint32_t>(c.places.size());
            c.places.push_back(all[i]);
            c.places.back().study = static_cast<int16_t>(as[size_t(all[i].study)]);
        }
        for (const uint32_t i : fromorder)
            if (as[size_t(all[i].study)] >= 0) c.fromorder.push_back(at[i]);
    }
    const std::vector<uint8_t> bytes = cachebytes(c);
    if (whole) {
        c.places.swap(all);
        c.fromorder.swap(fromorder);
    }
    writehostwhole(path, bytes.data(), static_cast<long>(bytes.size()));
}

// The current folder, and the folder the setting names unless it is the same.
void setfolders() {
    sources.assign(1, Source{});
    std::snprintf(sources[0].folder, sizeof sources[0].folder, ".");
    const char* other = hostsetting("LINEWISE_REPERTOIRE");
    if (other == nullptr || samehostfolder(".", other)) return;
    sources.push_back(Source{});
    std::snprintf(sources[1].folder, sizeof sources[1].folder, "%s", other);
}

}  // namespace

void repertoirereset() {
    ++generation;  // the places held are none now
    held.clear();
    all.clear();
    fromorder.clear();
    byfrom.clear();
    fresh.clear();
    rank.clear();
    notices.clear();
    anystudy = toomanysaid = cachestale = aheadchanged = aheaddone = aheadsaving = cacheowed = false;
    aheadfolder = -1;
    sources.clear();
    chosen = false;
}

bool repertoireplace(const char* path, bool onestudy) {
    if (!chosen) repertoirereset();
    chosen = true;
    Source s{};
    const char* slash = onestudy ? std::strrchr(path, '/') : nullptr;
    if (onestudy) {
        const char* name = slash != nullptr ? slash + 1 : path;
        const size_t len = std::strlen(name);
        const bool gam = len > 4 && strcasecmp(name + len - 4, ".GAM") == 0;
        if (len == 0 || len - (gam ? 4 : 0) > 8 || std::strchr(name, '.') != (gam ? name + len - 4 : nullptr))
            return false;
        std::snprintf(s.only, sizeof s.only, "%.*s.GAM", int(len - (gam ? 4 : 0)), name);
        std::snprintf(s.folder, sizeof s.folder, "%.*s", slash != nullptr ? int(slash - path) : 1,
                      slash != nullptr ? path : ".");
        if (slash == path) std::snprintf(s.folder, sizeof s.folder, "/");
    } else {
        std::snprintf(s.folder, sizeof s.folder, "%s", path);
    }
    if (sources.size() >= 64) return false;
    sources.push_back(s);
    return true;
}

namespace {

// The current folder and the setting's, with what the cache holds of them.
bool begin() {
    setfolders();
    held.reserve(static_cast<size_t>(REPERTOIREMOST));
    loadcache();
    return !held.empty();
}

// The places in order once studies were read; the cache written again
// (`now`, or by the read ahead's next piece) when what it would hold has changed.
void settle(bool changed, bool now) {
    aheadsaving = false;
    if (changed) sortplaces();
    if (changed && cachestale && !chosen) {
        if (now) savecache();
        cacheowed = !now;
    }
    cachestale = aheadchanged = false;
    aheaddone = true;
}

}  // namespace

void repertoirerefresh() {
    bool changed = aheadchanged;
    if (sources.empty()) changed = begin();
    for (size_t f = 0; f < sources.size(); ++f) changed = lookat(static_cast<int>(f)) || changed;
    settle(changed, false);
}

bool repertoireahead() {
    if (cacheowed && !chosen) {
        savecache();
        cacheowed = false;
        return true;
    }
    if (aheaddone || chosen) return false;
    if (sources.empty()) {
        aheadchanged = begin();
        return true;
    }
    if (fresh.size() >= AHEADMERGE) {
        sortplaces();
        return true;
    }
    if (aheadsaving) {
        settle(true, true);
        return false;
    }
    if (aheadfolder < 0) {
        aheadfolder = 0;
        aheadnext = 0;
        listfolder(0);
    }
    while (size_t(aheadfolder) < sources.size()) {
        while (aheadnext < gamesfound.size()) {
            bool read = false;
            aheadchanged = consider(aheadfolder, gamesfound[aheadnext++], read) || aheadchanged;
            if (read) return true;
        }
        aheadchanged = finishfolder(aheadfolder) || aheadchanged;
        aheadnext = 0;
        if (size_t(++aheadfolder) < sources.size()) listfolder(aheadfolder);
    }
    if (!aheadchanged || !cachestale) {
        settle(aheadchanged, true);
        return false;
    }
    sortplaces();
    aheadsaving = true;
    return true;
}

uint32_t repertoirechanges() { return generation; }

int repertoirestudies() { return static_cast<int>(held.size()); }

const RepertoireStudy& repertoirestudy(int study) { return held[static_cast<size_t>(study)].study; }

bool repertoiretables(int study, Study& out) {
    return study >= 0 && size_t(study) < held.size() && held[size_t(study)].study.readable &&
           readtables(held[size_t(study)], out) == Tables::study;
}

const char* repertoirefolder(int folder) {
    return folder >= 0 && size_t(folder) < sources.size() ? sources[size_t(folder)].folder : "";
}

int repertoireat(uint64_t key, const RepertoirePlace*& first) {
    const auto lo = std::lower_bound(all.begin(), all.end(), key,
                                     [](const RepertoirePlace& p, uint64_t k) { return p.key < k; });
    auto hi = lo;
    while (hi != all.end() && hi->key == key) ++hi;
    first = lo == all.end() ? nullptr : &*lo;
    return static_cast<int>(hi - lo);
}

int repertoirefrom(uint64_t key, const RepertoirePlace* const*& first) {
    const auto lo = std::lower_bound(byfrom.begin(), byfrom.end(), key,
                                     [](const RepertoirePlace* p, uint64_t k) { return p->fromkey < k; });
    auto hi = lo;
    while (hi != byfrom.end() && (*hi)->fromkey == key) ++hi;
    first = lo == byfrom.end() ? nullptr : &*lo;
    return static_cast<int>(hi - lo);
}

int repertoireallfrom(const RepertoirePlace* const*& first) {
    first = byfrom.empty() ? nullptr : byfrom.data();
    return static_cast<int>(byfrom.size());
}

int repertoireplaces(const RepertoirePlace*& first) {
    first = all.empty() ? nullptr : all.data();
    return static_cast<int>(all.size());
}

bool repertoireholds(uint64_t key) {
    if (anystudy && key == placeof(ROOTPLACE).key) return true;
    const RepertoirePlace* first = nullptr;
    return repertoireat(key, first) > 0;
}

const RepertoireNotice* repertoirenotice() {
    if (notices.empty()) return nullptr;
    given = notices.front();
    notices.erase(notices.begin());
    return &given;
}

int repertoirereads() { return readcount; }

long repertoirebytes() {
    return static_cast<long>(all.capacity() * sizeof(RepertoirePlace) + byfrom.capacity() * sizeof(void*) +
                             fromorder.capacity() * sizeof(uint32_t) +
                             held.capacity() * sizeof(Held) + rank.capacity() * sizeof(int));
}

}  // namespace lw
