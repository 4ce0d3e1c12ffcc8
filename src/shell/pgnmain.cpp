// linewise-pgn: studies to PGN and PGN to studies.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/gamefiles.h"
#include "files/notes.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "platform/fileplatform.h"
#include "platform/platform.h"

#ifndef LINEWISE_VERSION
#define LINEWISE_VERSION "unknown"
#endif

namespace {

using namespace lw;

const char* const USAGE = "usage: linewise-pgn export STUDY | import FILE.pgn STUDY [--force] | --help | --version";

const char* const HELP =
    "linewise-pgn: studies of the LINEWISE notebook as PGN, and PGN as studies.\n"
    "\n"
    "  linewise-pgn export STUDY             write STUDY as one PGN game on standard output\n"
    "  linewise-pgn import FILE.pgn STUDY    write STUDY.GAM, STUDY.HBD and the notes of STUDY\n"
    "  linewise-pgn --help | --version\n"
    "\n"
    "STUDY is a study name in the current folder, with or without .GAM, in any\n"
    "letter case. Line 0 is the main line, the other lines are variations.\n"
    "Options:\n"
    "  --force    import over an existing study\n";

int lasterror = 0;

// The first failure that matters: a file that is not there never hides one.
Resume remember(int errnum) {
    if (errnum != 53 || lasterror == 0) lasterror = errnum;
    return Resume::next;
}

const char* errortext(int e) {
    switch (e) {
    case 53: return "not found";
    case 52: case 64: return "not a usable file name";
    case 61: return "the disk is full";
    case 75: return "access denied";
    case 76: return "folder not found";
    case 7: return "out of memory";
    default: return "input/output error";
    }
}

void fail(const std::string& text) { std::fprintf(stderr, "linewise-pgn: %s\n", text.c_str()); }

// The study's name without .GAM (or any extension), and its two file names.
bool studynames(const char* arg, std::string& study, char* gamefile, char* linefile) {
    if (std::strchr(arg, '/') != nullptr || std::strchr(arg, '\\') != nullptr) {
        fail(std::string(arg) + ": give the study's name in the current folder, without a folder");
        return false;
    }
    if (!studyfilenames(arg, gamefile, linefile, 64)) {
        fail(std::string(arg) + ": not a study name (up to 8 characters, and up to 3 after a dot)");
        return false;
    }
    study.assign(gamefile, std::strlen(gamefile) - 4);
    return true;
}

int exportstudy(const char* arg) {
    std::string study;
    char gamefile[64], linefile[64];
    if (!studynames(arg, study, gamefile, linefile)) return 1;
    lasterror = 0;
    const PairRead r = readstudyfiles(gamefile, linefile);
    if (r == PairRead::cannotopen) {
        fail(std::string(gamefile) + ": " + (lasterror == 53 ? "no such study" : errortext(lasterror)));
        return 1;
    }
    if (r == PairRead::notstudy) {
        fail(std::string(gamefile) + ": not a study file");
        return 1;
    }
    lasterror = 0;
    const Notes notes = readnotes(study.c_str());
    if (lasterror != 0 && lasterror != 53) {
        fail(study + ": the notes cannot be read: " + errortext(lasterror));
        return 1;
    }
    const std::string pgn = exportpgn(study.c_str(), notes);
    if (std::fwrite(pgn.data(), 1, pgn.size(), stdout) != pgn.size() || std::fflush(stdout) != 0) {
        fail("cannot write the PGN to standard output");
        return 1;
    }
    return 0;
}

bool readtext(const char* name, std::string& text) {
    lasterror = 0;
    const int file = openrecords(name, 1, false);
    if (file == 0) {
        fail(std::string(name) + ": " + errortext(lasterror));
        return false;
    }
    const long length = filelength(file);
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    const long got = length > 0 ? readblock(file, 0, text.data(), length) : 0;
    closefile(file);
    if (got != length || lasterror != 0) {
        fail(std::string(name) + ": " + errortext(lasterror == 0 ? 57 : lasterror));
        return false;
    }
    return true;
}

bool exists(const char* name) {
    lasterror = 0;
    const int file = openrecords(name, 16, false);
    if (file == 0) return lasterror != 53;  // a file that is there but cannot be read still counts
    closefile(file);
    return true;
}

bool writestudy(const std::string& study, const char* gamefile, const char* linefile, const Notes& notes) {
    std::string failed;
    lasterror = 0;
    bool ok = writestudyfiles(gamefile, linefile, failed) && lasterror == 0;
    if (ok) {
        ok = writenotes(study.c_str(), notes, failed);
        if (lasterror == 53) lasterror = 0;  // a position without an older note
        ok = ok && lasterror == 0;
    }
    if (!ok) fail((failed.empty() ? study : failed) + ": " + errortext(lasterror == 0 ? 57 : lasterror));
    return ok;
}

int importstudy(const char* pgnfile, const char* arg, bool force) {
    std::string study;
    char gamefile[64], linefile[64];
    if (!studynames(arg, study, gamefile, linefile)) return 1;
    if (!force && (exists(gamefile) || exists(linefile))) {
        fail(study + ": the study exists already; give --force to write over it");
        return 1;
    }
    std::string text;
    if (!readtext(pgnfile, text)) return 1;
    Notes notes;
    std::string error;
    if (!importpgn(text, notes, error)) {
        fail(std::string(pgnfile) + ": " + error + "; nothing written");
        return 1;
    }
    for (const auto& [key, note] : notes) {
        std::string rows;
        if (!notetorows(note, rows)) {
            fail(std::string(pgnfile) + ": the note of line " + std::to_string(key.first) + ", node " +
                 std::to_string(key.second) + " is longer than " + std::to_string(NOTEROWS) +
                 " rows; nothing written");
            return 1;
        }
    }
    // The notes need their folder: a file of that name would stop them after the study is written.
    char folder[NOTENAMESIZE];
    notefolder(study.c_str(), folder, sizeof folder);
    if (!notes.empty() && !isdirectory(folder) && exists(folder)) {
        fail(std::string(folder) + ": a file of this name stands where the notes' folder goes; nothing written");
        return 1;
    }
    return writestudy(study, gamefile, linefile, notes) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false, options = true;
    const char* args[3];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {  // what follows are names, whatever they look like
            options = false;
            continue;
        }
        if (!options) {
            if (count == 3) {
                std::fprintf(stderr, "%s\n", USAGE);
                return 2;
            }
            args[count++] = a;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(HELP, stdout);
            std::printf("%s\n", USAGE);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("linewise-pgn %s\n", LINEWISE_VERSION);
            return 0;
        }
        if (std::strcmp(a, "--force") == 0) {
            force = true;
            continue;
        }
        if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "%s\n", USAGE);
            return 2;
        }
        if (count == 3) {
            std::fprintf(stderr, "%s\n", USAGE);
            return 2;
        }
        args[count++] = a;
    }
    FilePlatform files;
    setplatform(&files);
    machinereset();
    seterrorhandler(remember);
    try {
        if (count == 2 && std::strcmp(args[0], "export") == 0 && !force) return exportstudy(args[1]);
        if (count == 3 && std::strcmp(args[0], "import") == 0) return importstudy(args[1], args[2], force);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    std::fprintf(stderr, "%s\n", USAGE);
    return 2;
}
