#include "files/pgnfiles.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/evalsfile.h"
#include "files/gamefiles.h"
#include "files/notes.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "tree/tree.h"

namespace lw {

namespace {

// Every position of the study: each line's start (number 0) and each of its moves.
template <typename Visit>
void positions(Visit visit) {
    for (int line = 0; line <= highline; ++line) {
        if (line != 0 && linebranch[line].inuse != -1) continue;
        visit(line, 0);
        int i = searchnode(-1, line);
        for (int steps = 0; i >= 0 && i < ENDINDEX && steps < ENDINDEX; ++steps) {
            visit(line, int(nodes[i].number));
            i = nodes[i].nextindex;
        }
    }
}

NoteRow rows[NOTEMAXROWS];

// The note files a study's folder holds, by position, as the folder names
// them: the folder is read once, not once for each position.
using NoteFiles = std::map<std::pair<int, int>, std::string>;

NoteFiles notefiles(const char* study, const char* folder) {
    struct Listing {
        const char* study;
        const char* folder;
        NoteFiles files;
    } listing{study, folder, {}};
    folderfiles(
        folder,
        [](const char* name, void* context) {
            Listing& l = *static_cast<Listing*>(context);
            // TXTllnnn.DAT in any letter case: the line's two digits, then the number's.
            const size_t len = std::strlen(name);
            if (len < 12 || len > 16 || strncasecmp(name, "TXT", 3) != 0 || strcasecmp(name + len - 4, ".DAT") != 0) return;
            int line = 0, number = 0;
            for (size_t i = 3; i < len - 4; ++i) {
                if (name[i] < '0' || name[i] > '9') return;
                (i < 5 ? line : number) = (i < 5 ? line : number) * 10 + (name[i] - '0');
            }
            char expected[NOTENAMESIZE];
            notefilename(l.study, line, number, expected, sizeof expected);
            const size_t folderlen = std::strlen(l.folder) + 1;
            if (strcasecmp(expected + folderlen, name) != 0) return;
            std::string& held = l.files[{line, number}];
            if (held.empty() || std::strcmp(expected + folderlen, name) == 0) held = std::string(l.folder) + "\\" + name;
        },
        &listing);
    return listing.files;
}

}  // namespace

Notes readnotes(const char* study) {
    Notes notes;
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    if (!isdirectory(folder)) return notes;  // a study nobody wrote a note in
    const NoteFiles files = notefiles(study, folder);
    positions([&](int line, int number) {
        const auto found = files.find({line, number});
        if (found == files.end()) return;  // a position without a note has no file
        const int file = openrecords(found->second.c_str(), NOTEWIDTH, false);
        if (file == 0) return;
        const int count = readnoterows(file, rows, NOTEMAXROWS, 0);
        closefile(file);
        std::string text = notefromrows(&rows[0][0], count);
        if (!text.empty()) notes[{line, number}] = text;
    });
    return notes;
}

PairRead readstudyfiles(const char* gamefile, const char* linefile) {
    static Study study;
    const PairRead r = readstudypair(gamefile, linefile, study);
    if (r == PairRead::read) putstudy(study);
    return r;
}

PairRead readstudypair(const char* gamefile, const char* linefile, Study& study) {
    static uint8_t game[GAMEBYTES], lines[LINEBYTES];
    const int g = openrecords(gamefile, 16, false);
    if (g == 0) return PairRead::cannotopen;
    const long gamelen = filelength(g);
    const long got = gamelen == GAMEBYTES ? readblock(g, 0, game, GAMEBYTES) : 0;
    closefile(g);
    if (gamelen == GAMEBYTES && got != GAMEBYTES) return PairRead::cannotopen;
    // A missing or short line file is rebuilt from the moves.
    long linelen = 0;
    const int l = isfile(linefile) ? openrecords(linefile, 2, false) : 0;
    if (l != 0) {
        const long length = filelength(l);
        linelen = readblock(l, 0, lines, length < LINEBYTES ? length : LINEBYTES);
        closefile(l);
    }
    if (readstudy(game, gamelen, lines, linelen, study) != StudyCheck::study) return PairRead::notstudy;
    return PairRead::read;
}

bool writestudyfiles(const char* gamefile, const char* linefile, std::string& failed) {
    const char* which = gamefile;
    const bool written = writestudypair(gamefile, linefile, which) == PairWrite::written;
    failed = which;
    return written;
}

bool writenotes(const char* study, const Notes& notes, std::string& failed) {
    bool ok = true;
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    const NoteFiles older = notefiles(study, folder);  // notes of an older study may be there
    bool folderthere = isdirectory(folder);            // looked at once; made with the first note
    positions([&](int line, int number) {
        if (!ok) return;
        char name[NOTENAMESIZE];
        notefilename(study, line, number, name, sizeof name);
        const auto it = notes.find({line, number});
        if (it == notes.end()) {
            const auto old = older.find({line, number});
            if (old == older.end()) return;
            const int file = openrecords(old->second.c_str(), NOTEWIDTH, false);
            if (file != 0) {
                cutfile(file, 0);
                closefile(file);
            }
            return;
        }
        std::string text;
        notetorows(it->second, text);
        // A position with no older file gets one under its own name: the
        // folder, read above, need not be searched for it again.
        const auto old = older.find({line, number});
        const int file = old != older.end() ? openrecords(old->second.c_str(), NOTEWIDTH, true)
                         : folderthere ? createrecords(name, NOTEWIDTH)
                                       : opennote(study, line, number);
        folderthere = folderthere || file != 0;
        if (file == 0) {
            failed = name;
            ok = false;
            return;
        }
        // The rows in one write; an older file is cut only where it was longer.
        const long length = static_cast<long>(text.size()) / NOTEWIDTH * NOTEWIDTH;
        const bool longer = old != older.end() && filelength(file) > length;
        if (writeblock(file, 0, text.data(), length) && longer) cutfile(file, length);
        closefile(file);
    });
    return ok;
}

namespace {

// The tags of the games a study was imported from: a text file in the note folder.
void tagsfilename(const char* study, char* out, int capacity) {
    const int len = notefolder(study, out, capacity);
    std::snprintf(out + len, static_cast<size_t>(capacity - len), "\\TAGS.TXT");
}

}  // namespace

std::vector<std::string> importwarnings(const PgnImport& r) {
    std::vector<std::string> w;
    if (r.unshown) w.push_back("characters the notebook's font does not have are written as \"?\"");
    if (r.nagbeforemove) w.push_back("NAGs that follow no move are left out");
    if (r.nagtoolarge) w.push_back("NAGs above $255 are left out");
    if (r.tagsleftout) w.push_back("tags of a game beyond its first 65536 bytes of them are left out");
    return w;
}

std::string readstudytags(const char* study) {
    std::string text;
    char folder[NOTENAMESIZE], name[NOTENAMESIZE + 16];
    notefolder(study, folder, sizeof folder);
    tagsfilename(study, name, sizeof name);
    if (!isdirectory(folder) || !isfile(name)) return text;  // a study made in the notebook has none
    const int file = openrecords(name, 1, false);
    if (file == 0) return text;
    // The import writes a few kilobytes; a file grown past what is read of
    // any host file is read that far, up to its last whole line.
    const long whole = filelength(file);
    const long length = whole < HOSTFILEMAX ? whole : HOSTFILEMAX;
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    const long got = length > 0 ? readblock(file, 0, text.data(), length) : 0;
    closefile(file);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    if (whole > length) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return text;
}

bool writestudytags(const char* study, const std::string& tags) {
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    if (!isdirectory(folder)) {
        if (tags.empty()) return true;
        makedirectory(folder);
    }
    char name[NOTENAMESIZE + 16];
    tagsfilename(study, name, sizeof name);
    const int file = openreplacement(name);
    if (file == 0) return false;
    if (!writeblock(file, 0, tags.data(), static_cast<long>(tags.size())) || !finishreplacement(file)) {
        dropreplacement(file);
        return false;
    }
    return installreplacements(&file, 1);
}

StudyWrite writeimported(const char* study, const char* gamefile, const char* linefile, const Notes& notes,
                         const std::string& tags, const std::vector<Evaluation>& scores, std::string& failed,
                         const std::function<bool()>& stepok) {
    if (!writenotes(study, notes, failed) || !stepok()) return StudyWrite::notes;
    if (!writestudytags(study, tags) || !stepok()) return StudyWrite::tags;
    // In place of an older study's: none of its scores stay beside the new one.
    if (!writeevalslist(study, scores.data(), static_cast<int>(scores.size())) || !stepok()) return StudyWrite::scores;
    char folder[NOTENAMESIZE];
    notefolder(study, folder, sizeof folder);
    if (isdirectory(folder)) syncfolderdisk(folder);
    if (!writestudyfiles(gamefile, linefile, failed) || !stepok()) return StudyWrite::pair;
    return StudyWrite::written;
}

}  // namespace lw
