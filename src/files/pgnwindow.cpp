/*
 * Moves games between PGN files and the study shown, which lives in tables shared with the rest of
 * the program. Import and merge both read into those tables, so each first takes the shown study
 * aside with takestudy. Import writes the result to files and puts the shown study back whatever
 * happens; merge puts it back only on failure and otherwise leaves the joined study in place,
 * unsaved. Export changes no table. Functions report through a message and a false result.
 */
#include "files/pgnwindow.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/gamefiles.h"
#include "files/pgnfiles.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "tree/tree.h"

namespace lw {

namespace {

// The study shown's name without its extension, "" when it has none.
std::string shownstem() {
    // The first dot ends the stem, so "a.b.c" gives "a".
    const char* dot = std::strchr(gamename, '.');
    return std::string(gamename, dot != nullptr ? size_t(dot - gamename) : std::strlen(gamename));
}

// The study shown as PGN, as linewise-pgn export writes it, marks kept.
std::string shownpgn() {
    const std::string stem = shownstem();
    // Notes and tags are read by the study's name, so a study without one is exported with
    // neither, under the name "?".
    const Notes notes = stem.empty() ? Notes{} : readnotes(stem.c_str());
    const std::string tags = stem.empty() ? std::string() : readstudytags(stem.c_str());
    return exportpgn(stem.empty() ? "?" : stem.c_str(), notes, tags);
}

bool readable(const char* path, std::vector<std::string>& messages) {
    // An empty file passes, as its size is 0; only a negative size is refused.
    if (hostfilesize(path) >= 0) return true;
    messages.push_back(std::string(path) + ": not found, or not a file");
    return false;
}

// The tables as a load leaves them: written as the files would hold them
// and read back through the load's check and mending.
bool asloaded() {
    // Static storage is shared between calls, so this must not run twice at once.
    static Study study;
    static uint8_t game[GAMEBYTES], lines[LINEBYTES];
    takestudy(study);
    gamefilebytes(study, game);
    const long linelen = linefilebytes(study, lines);
    // The bytes are complete before readstudy writes over the same study. On failure putstudy is
    // not reached, and the caller has to restore the tables.
    if (readstudy(game, GAMEBYTES, lines, linelen, study) != StudyCheck::study) return false;
    putstudy(study);
    return true;
}

// A message of the merge names its games as the file numbers them: the
// study shown is game 1 of what is read.
std::string filenumbered(const std::string& error) {
    if (error.rfind("game ", 0) != 0) return error;
    char* end = nullptr;
    const long n = std::strtol(error.c_str() + 5, &end, 10);
    // No number after "game ": the message is passed on as it is.
    if (end == error.c_str() + 5) return error;
    const std::string rest(end);
    // "game 3: x" becomes "game 2: x", and "game 1: x" becomes "the study shown: x".
    return n <= 1 ? "the study shown" + rest : "game " + std::to_string(n - 1) + rest;
}

}  // namespace

bool pgnname(const char* name) {
    const size_t len = std::strlen(name);
    // More than four characters, so a bare ".pgn" is no name; case is ignored.
    return len > 4 && strcasecmp(name + len - 4, ".pgn") == 0;
}

PgnSource pgnfilesource(const char* path, long& offset) {
    // The path is copied but the offset is held by reference: the caller's variable must outlive
    // the source. It moves on by the bytes really read, so a short read loses nothing.
    return [p = std::string(path), &offset](char* buffer, long size) {
        const long got = readhostfile(p.c_str(), offset, buffer, size);
        if (got > 0) offset += got;
        return got;
    };
}

bool countpgngames(const char* path, int& games, std::string& message) {
    // After a failure this may hold the games listed before the error.
    games = 0;
    std::vector<std::string> messages;
    if (!readable(path, messages)) {
        message = messages.front();
        return false;
    }
    long offset = 0;
    std::string error;
    if (listpgn(pgnfilesource(path, offset), [&](const GameRow&) { ++games; }, error)) return true;
    message = std::string(path) + ": " + error;
    return false;
}

bool importpgnstudy(const char* path, const GamePick& pick, const char* gamefile, const char* linefile,
                    std::vector<std::string>& messages) {
    if (!readable(path, messages)) return false;
    static Study shown;
    takestudy(shown);
    long offset = 0;
    PgnImport result;
    if (!importpgn(pgnfilesource(path, offset), pick, result)) {
        putstudy(shown);
        messages.push_back(std::string(path) + ": " + result.error + "; nothing written");
        return false;
    }
    for (const std::string& w : importwarnings(result)) messages.push_back(std::string(path) + ": " + w);
    // The name must end in a four-character extension; a shorter one would make the length wrap
    // around.
    const std::string stem(gamefile, std::strlen(gamefile) - 4);
    // Tags without a "[" hold no pair, only such things as "%line" lines, and are written as
    // empty.
    const bool tagged = result.tags.find('[') != std::string::npos;
    std::string failed;
    const StudyWrite w = writeimported(stem.c_str(), gamefile, linefile, result.notes,
                                       tagged ? result.tags : std::string(), result.evals, failed, [] { return true; });
    // Only now, after writeimported: putting the shown study back earlier would replace the
    // imported one in the tables.
    putstudy(shown);
    if (w == StudyWrite::written) return true;
    messages.push_back("Cannot write file " + (failed.empty() ? stem : failed));
    return false;
}

bool exportpgnstudy(const char* path, std::vector<std::string>& messages) {
    const std::string text = shownpgn();
    const int file = openreplacement(path);
    // The steps run in this order and stop at the first failure, so the replacement is installed
    // only when fully written and finished.
    if (file != 0 && writeblock(file, 0, text.data(), static_cast<long>(text.size())) && finishreplacement(file) &&
        installreplacements(&file, 1))
        return true;
    // 0 means none was opened, so there is nothing to drop.
    if (file != 0) dropreplacement(file);
    messages.push_back(std::string("Cannot write file ") + path + "; nothing written");
    return false;
}

bool mergepgnstudy(const char* path, const GamePick& pick, std::vector<std::string>& messages) {
    if (!readable(path, messages)) return false;
    static Study shown;
    takestudy(shown);
    // The study shown is read first, as its export writes it (its lines keep
    // their numbers by their marks), then the file's games.
    const std::string head = shownpgn() + "\n";
    size_t served = 0;
    long offset = 0;
    const PgnSource file = pgnfilesource(path, offset);
    const PgnSource both = [&](char* buffer, long size) -> long {
        // The study's text is served first and never mixed with the file's in one call: with 10
        // bytes and a buffer of 8 the calls give 8, then 2, then the file's. The short count is
        // not an end.
        if (served < head.size()) {
            const size_t n = std::min(head.size() - served, static_cast<size_t>(size));
            std::memcpy(buffer, head.data() + served, n);
            served += n;
            return static_cast<long>(n);
        }
        return file(buffer, size);
    };
    GamePick chosen;
    if (!pick.all()) {
        // Game 1 is the study itself and must be among the chosen, so the file's numbers move up
        // by one: a pick of 2 to 4 becomes 1 and 3 to 5.
        chosen.ranges.push_back({1, 1});
        for (const auto& [first, last] : pick.ranges) chosen.ranges.push_back({first + 1, last + 1});
    }
    PgnImport result;
    // asloaded runs only after a successful import, on the tables it filled; either failure
    // restores the shown study.
    if (!importpgn(both, chosen, result) || !asloaded()) {
        putstudy(shown);
        messages.push_back(std::string(path) + ": " + filenumbered(result.error) + "; the study is as it was");
        return false;
    }
    for (const std::string& w : importwarnings(result)) messages.push_back(std::string(path) + ": " + w);
    // The games' comments are notes of the study shown, where a name keeps them.
    const std::string stem = shownstem();
    std::string failed;
    // Failing to keep the comments only adds a message; the merged games stay and the result is
    // still true.
    if (!stem.empty() && (!writenotes(stem.c_str(), result.notes, failed) ||
                          !writestudytags(stem.c_str(), result.tags.find('[') != std::string::npos ? result.tags : "")))
        messages.push_back("Cannot write file " + (failed.empty() ? stem : failed) + ": the games' comments are not kept");
    if (stem.empty() && !result.notes.empty())
        messages.push_back("The games' comments are not kept: the study has no name yet");
    // The joined moves are so far only in the tables.
    setunsaved(true);
    return true;
}

}  // namespace lw
