// linewise-pgn: studies to PGN and PGN to studies.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include "files/drillfile.h"
#include "files/drillreport.h"
#include "files/evalsfile.h"
#include "files/gamecheck.h"
#include "files/gamefiles.h"
#include "files/gamesdb.h"
#include "files/gamesindex.h"
#include "files/notes.h"
#include "files/pgn.h"
#include "files/pgnfiles.h"
#include "files/pgnmerge.h"
#include "files/repertoire.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fileplatform.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "platform/platform.h"
#include "platform/streams.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "tree/evals.h"
#include "tree/places.h"
#include "tree/tree.h"

#ifndef LINEWISE_VERSION
// A build that defines LINEWISE_VERSION itself wins over this fallback, which is the text
// --version prints otherwise.
#define LINEWISE_VERSION "unknown"
#endif

namespace {

using namespace lw;

// Printed on standard error with status 2 when the arguments fit no command, and on standard
// output after HELP for --help. A new command or option has to be added here, in HELP and in the
// tests that pick the command.
const char* const USAGE =
    "usage: linewise-pgn export STUDY [--plain] [--evals] | import FILE.pgn STUDY [--force] [--games LIST] | list FILE.pgn | "
    "check GAMES.pgn [--player NAME] [--pgn FILE] [STUDY or FOLDER...] | "
    "drill stats STUDY | drill misses STUDY [--since DATE] [--pgn FILE] | "
    "games add DB FILE.pgn... [--depth N] [--group N] | games list DB | games stats DB | games moves DB [MOVE...] | "
    "--help | --version";

const char* const HELP =
    "linewise-pgn: studies of the LINEWISE notebook as PGN, and PGN as studies.\n"
    "\n"
    "  linewise-pgn export STUDY             write STUDY as one PGN game on standard output\n"
    "  linewise-pgn import FILE.pgn STUDY    write STUDY.GAM, STUDY.HBD and the notes of STUDY\n"
    "  linewise-pgn list FILE.pgn            one row per game: number, White, Black, Event, Date,\n"
    "                                        Result, half moves, variations, and whether it fits\n"
    "  linewise-pgn check GAMES.pgn [STUDY or FOLDER...]\n"
    "                                        where each game left the studies (by default those of\n"
    "                                        the current folder and of LINEWISE_REPERTOIRE's): one\n"
    "                                        row per position, most frequent first\n"
    "  linewise-pgn drill stats STUDY        the drill's statistics of STUDY, for each side\n"
    "  linewise-pgn drill misses STUDY       the moves missed in its drills (from its review log):\n"
    "                                        the position, the study's move and the move played\n"
    "  linewise-pgn games add DB FILE.pgn... add the games of the files to the games database DB\n"
    "                                        (a folder, made when it is not there)\n"
    "  linewise-pgn games list DB            the files added: name, size, games, when\n"
    "  linewise-pgn games stats DB           games, files, and the half-moves indexed\n"
    "  linewise-pgn games moves DB [MOVE...] the moves played from the position after MOVE...\n"
    "                                        (SAN from the initial position): move, games,\n"
    "                                        White wins, draws, Black wins, average rating\n"
    "  linewise-pgn --help | --version\n"
    "\n"
    "STUDY is a study name in the current folder, with or without .GAM, in any\n"
    "letter case. Line 0 is the main line, the other lines are variations.\n"
    "FILE.pgn is read from its start to its end: a file, a pipe or a FIFO;\n"
    "- is standard input (zcat games.pgn.gz | linewise-pgn list -).\n"
    "Options:\n"
    "  --force        import over an existing study\n"
    "  --games LIST   import only these games of the file, by number: 3,5-7\n"
    "  --plain        export without the marks in comments ([%line], [%end],\n"
    "                 [%moves], [%note]); what then cannot be written is listed\n"
    "                 on standard error\n"
    "  --evals        export the engine's scores of the positions the notebook\n"
    "                 found (V), after each move as [%eval 0.25] (import keeps them)\n"
    "  --player NAME  (check) only NAME's games (White or Black, any letter case),\n"
    "                 telling NAME's own moves from the opponent's\n"
    "  --since DATE   (drill misses) only the misses of DATE (YYYY-MM-DD) and later\n"
    "  --pgn FILE     (check) each position the games left from, with their\n"
    "                 continuations, as PGN (ready for import); (drill misses)\n"
    "                 the misses as PGN, one game each: the study's move, and\n"
    "                 the move played as a variation\n"
    "  --depth N      (games add) half-moves indexed by a new database, 50 unless given\n"
    "  --group N      (games add) games written in one step at least (a multiple\n"
    "                 of 2048), 32768 unless given\n";

// The last error number heard by the handler, shared by the whole program. A step that wants to
// know its own error sets this to 0 first and reads it afterwards; without the reset it would
// report what an earlier step left behind.
int lasterror = 0;

// The first failure that matters: a file that is not there never hides one.
Resume remember(int errnum) {
    // A 53 is stored only when nothing is held, while any other number replaces what is there. So
    // 61 followed by 53 stays 61, 53 followed by 75 becomes 75, and 75 followed by 61 becomes 61.
    if (errnum != 53 || lasterror == 0) lasterror = errnum;
    // The answer is the same for every error number, so a caller has to learn of a failure from a
    // return value or from lasterror.
    return Resume::next;
}

// Numbers without a case of their own, 0 included, come out as the general input/output text.
// Callers pass 57 when a step failed but the handler heard nothing, and it takes that same path.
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

// Prints and returns: the caller still has to choose its exit status. Warnings and the summary of
// check go through here too, which keeps standard output for the PGN and the tables alone.
void fail(const std::string& text) { std::fprintf(stderr, "linewise-pgn: %s\n", text.c_str()); }

// The study's name without .GAM (or any extension), and its two file names.
bool studynames(const char* arg, std::string& study, char* gamefile, char* linefile) {
    // Both kinds of slash are refused before the name is taken apart, so a path gets a message
    // about folders and not the one about the length of a name.
    if (std::strchr(arg, '/') != nullptr || std::strchr(arg, '\\') != nullptr) {
        fail(std::string(arg) + ": give the study's name in the current folder, without a folder");
        return false;
    }
    // The 64 is the size of both buffers, so each caller must hand in arrays of at least 64
    // characters.
    if (!studyfilenames(arg, gamefile, linefile, 64)) {
        fail(std::string(arg) + ": not a study name (up to 8 characters, and up to 3 after a dot)");
        return false;
    }
    // Cutting four characters takes off the extension of the finished file name, not of what was
    // typed: FOO.GAM gives FOO whether the argument was given with the extension or without it.
    study.assign(gamefile, std::strlen(gamefile) - 4);
    return true;
}

// The scores kept with the study, into the table of tree/evals; a file that
// cannot be read leaves them out, said on standard error.
void readscores(const std::string& study) {
    // Set to 0 before and after the read: scores are an extra, and an error met here must not be
    // taken for a failure of the step that follows. The result r alone decides whether anything is
    // said, and a study that has no scores passes in silence.
    lasterror = 0;
    const EvalsRead r = readevals(study.c_str());
    lasterror = 0;
    if (r == EvalsRead::damaged || r == EvalsRead::unreadable)
        fail(study + "/EVALS.DAT" + (r == EvalsRead::damaged ? ": damaged" : ": cannot be read") +
             "; the scores are left out");
}

// The study files fill shared tables that exportpgn reads later, so they must be read first; the
// notes, tags and scores follow. The whole game is built in memory before a byte goes out, so an
// unreadable study or unreadable notes leave standard output empty.
int exportstudy(const char* arg, bool plain, bool scores) {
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
    // Error 53 is let through because a study without notes is a normal one. Any other error stops
    // the export, as the PGN would otherwise silently lack notes that exist.
    if (lasterror != 0 && lasterror != 53) {
        fail(study + ": the notes cannot be read: " + errortext(lasterror));
        return 1;
    }
    if (scores) readscores(study);
    std::string leftout;
    const std::string pgn = exportpgn(study.c_str(), notes, readstudytags(study.c_str()), plain, &leftout, scores);
    // The flush belongs to the test: fwrite may only have filled the buffer, and a full disk or a
    // closed pipe can show up first when the buffer is emptied.
    if (std::fwrite(pgn.data(), 1, pgn.size(), stdout) != pgn.size() || std::fflush(stdout) != 0) {
        fail("cannot write the PGN to standard output");
        return 1;
    }
    // Splits the list into one message per line. It counts on each entry ending in a newline, the
    // last one too, because the next start is taken from the newline that was found.
    for (size_t at = 0; at < leftout.size();) {
        const size_t end = leftout.find('\n', at);
        fail("left out of the plain export: " + leftout.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}

// The PGN file read a block at a time from its start: a file, a pipe or
// FIFO, or standard input ("-").
struct PgnFile {
    // 0 stands for no open stream, which is how openpgn tells success from failure.
    int stream = 0;
    // The callers wrap this in a lambda and hand it to the PGN readers, which pull the text block
    // by block; a pipe therefore works as well as a file.
    long read(char* buffer, long size) { return readstream(stream, buffer, size); }
};

// On true the stream is open and the caller has to close it with closestream. On false the reason
// has already been printed, so the caller just returns its status.
bool openpgn(const char* name, PgnFile& pgn) {
    StreamOpen why = StreamOpen::failed;
    pgn.stream = openstream(name, why);
    if (pgn.stream != 0) return true;
    const char* text = why == StreamOpen::notfound   ? "not found"
                       : why == StreamOpen::nofolder ? "folder not found"
                       : why == StreamOpen::denied   ? "access denied"
                       : why == StreamOpen::folder   ? "is a folder"
                                                     : "cannot be read";
    fail(std::string(std::strcmp(name, "-") == 0 ? "standard input" : name) + ": " + text);
    return false;
}

// Keeps a row in one piece: a tab inside a name would shift the columns after it and a line break
// would split the row. A name holding a tab between A and B is printed as A, a space, B.
std::string field(const std::string& text) {
    std::string f = text;
    for (char& c : f)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return f;
}

// Each row is written as soon as its game has been read, so a long file needs no memory for its
// rows. When the PGN breaks off with an error, the rows before it are already out and the status
// is 1.
int listgames(const char* pgnfile) {
    PgnFile pgn;
    if (!openpgn(pgnfile, pgn)) return 1;
    std::string error;
    bool written = true;
    const bool ok = listpgn([&](char* b, long n) { return pgn.read(b, n); },
                            [&](const GameRow& r) {
                                const std::string line = std::to_string(r.number) + "\t" + field(r.white) + "\t" +
                                                         field(r.black) + "\t" + field(r.event) + "\t" + field(r.date) +
                                                         "\t" + field(r.result) + "\t" + std::to_string(r.halfmoves) +
                                                         "\t" + std::to_string(r.variations) + "\t" +
                                                         (r.unfit.empty() ? std::string("fits") : field(r.unfit)) + "\n";
                                // Once a write has come up short, the left side of the && stops
                                // further writes. The rest of the file is still read, and the
                                // failure is reported after the loop.
                                written = written && std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
                            },
                            error);
    closestream(pgn.stream);
    if (!ok) {
        fail(std::string(pgnfile) + ": " + error);
        return 1;
    }
    if (!written || std::fflush(stdout) != 0) {
        fail("cannot write the list to standard output");
        return 1;
    }
    return 0;
}

bool exists(const char* name) {
    // Cleared so that a 53 seen below can only come from this open. Any other error counts as
    // existing, which makes an import without --force refuse a file it cannot open rather than
    // write over it.
    lasterror = 0;
    const int file = openrecords(name, 16, false);
    if (file == 0) return lasterror != 53;  // a file that is there but cannot be read still counts
    closefile(file);
    return true;
}

// Written as the converter writes an import (files/pgnfiles.h); each step's
// failure said with what the handler heard.
bool writestudy(const std::string& study, const char* gamefile, const char* linefile, const Notes& notes,
                const std::string& tags, const std::vector<Evaluation>& scores) {
    std::string failed;
    lasterror = 0;
    // Handed to writeimported as its test of whether a step went well. A 53 is wiped and counts as
    // success; any other number makes the answer false and stays in lasterror, where the message
    // below finds it.
    const auto stepok = [] {
        if (lasterror == 53) lasterror = 0;  // a position without an older note
        return lasterror == 0;
    };
    const StudyWrite w = writeimported(study.c_str(), gamefile, linefile, notes, tags, scores, failed, stepok);
    if (w == StudyWrite::written) return true;
    // A step can fail without the handler having heard a number; 57 then selects the general
    // input/output text.
    const std::string why = errortext(lasterror == 0 ? 57 : lasterror);
    if (w == StudyWrite::tags) fail(study + ": the tags cannot be written: " + why);
    else if (w == StudyWrite::scores) fail(study + ": the scores cannot be written: " + why);
    else {
        std::replace(failed.begin(), failed.end(), '\\', '/');  // a note's file as the host names it
        // An empty name means the failure belongs to no particular file, so the study itself is
        // named.
        fail((failed.empty() ? study : failed) + ": " + why);
    }
    return false;
}

// The checks that can refuse the import come before the first write: the study's name, an existing
// study, the PGN itself and the place of the notes' folder. Past them, writestudy is the single
// step that changes files.
int importstudy(const char* pgnfile, const char* arg, bool force, const GamePick& pick) {
    std::string study;
    char gamefile[64], linefile[64];
    if (!studynames(arg, study, gamefile, linefile)) return 1;
    // Either file alone is enough to refuse, so a leftover line file without its game file is
    // protected too. With --force neither file is looked at.
    if (!force && (exists(gamefile) || exists(linefile))) {
        fail(study + ": the study exists already; give --force to write over it");
        return 1;
    }
    PgnFile pgn;
    if (!openpgn(pgnfile, pgn)) return 1;
    PgnImport result;
    const bool read = importpgn([&](char* b, long n) { return pgn.read(b, n); }, pick, result);
    closestream(pgn.stream);
    if (!read) {
        fail(std::string(pgnfile) + ": " + result.error + "; nothing written");
        return 1;
    }
    for (const std::string& w : importwarnings(result)) fail(std::string(pgnfile) + ": " + w);
    const Notes& notes = result.notes;
    // The notes need their folder: a file of that name would stop them after the study is written.
    char folder[NOTENAMESIZE];
    notefolder(study.c_str(), folder, sizeof folder);
    // Tag text without an opening bracket holds no tag pair. It is passed on as an empty string
    // and does not by itself call for the notes' folder.
    const bool tagged = result.tags.find('[') != std::string::npos;
    // The folder matters only if there are notes, tags or scores to put in it. A directory is fine
    // and so is nothing at all; what stops the import is something that exists and is not a
    // directory.
    if ((!notes.empty() || tagged || !result.evals.empty()) && !isdirectory(folder) && exists(folder)) {
        fail(std::string(folder) + ": a file of this name stands where the notes' folder goes; nothing written");
        return 1;
    }
    return writestudy(study, gamefile, linefile, notes, tagged ? result.tags : std::string(), result.evals) ? 0 : 1;
}


// ================================================================ check: games against the studies

// One position the games left the studies after, and whose move it was there.
enum class Whose : uint8_t { player, opponent, white, black };

// One row of the table that check prints. Games are gathered by position key and by whose move it
// was, so the same position can give two rows under --player: one where the player left the
// studies and one where the opponent did.
struct Left {
    uint64_t key = 0;
    Whose whose = Whose::white;
    int games = 0;
    std::string path;                  // the moves to the position, from the first such game
    std::map<std::string, int> played; // the moves played there, counted
    // At the opponent's move: the player's replies to each of the opponent's moves.
    std::map<std::string, std::map<std::string, int>> replies;
    // These point into the deque that checkgames holds and are filled only when --pgn was given.
    // They are valid as long as that deque lives, so a row must not outlast it.
    std::vector<const PgnGame*> kept;  // the games, for --pgn
    int ply = 0;                       // half-moves to the position, in the first such game
    Chess at;                          // the position
};

// The move must be one of position c before it is played, because SAN depends on the position: the
// same two squares can need a different text elsewhere.
std::string sanof(const Chess& c, Move m) {
    char san[SANSIZE];
    writesan(c, m, san);
    return san;
}

// Half-moves count from 0, with White on the even ones: ply 0 gives "1. e4" and ply 4 starts with
// "3.". At ply 1 the text is "1... e5" if always is set, and plain "e5" if it is not, as suits a
// move that follows White's.
std::string numbered(int ply, const std::string& san, bool always) {
    const std::string number = std::to_string(ply / 2 + 1);
    if (ply % 2 == 0) return number + ". " + san;
    return always ? number + "... " + san : san;
}

// The moves a game played to `ply`, as PGN numbers them, and the position there.
std::string pathof(const PgnGame& g, int ply, Chess& c) {
    // Whatever the caller had in c is replaced; afterwards it holds the position after ply moves,
    // which checkgames stores in the row. The game must have at least ply moves.
    chessstart(c);
    std::string text;
    for (int i = 0; i < ply; ++i) {
        // The SAN has to be made before playmove, while c is still the position the move is played
        // from.
        text += (i > 0 ? " " : "") + numbered(i, sanof(c, g.moves[size_t(i)]), i == 0);
        playmove(c, g.moves[size_t(i)]);
    }
    return text.empty() ? "(the initial position)" : text;
}

// The repertoire's moves from a position, each once, in the order of the studies.
std::string studymoves(const Chess& c, uint64_t key) {
    const RepertoirePlace* const* first = nullptr;
    const int n = repertoirefrom(key, first);
    std::vector<std::string> seen;
    for (int i = 0; i < n; ++i) {
        // The entries were found by key alone, so each move is tested against the real board
        // before it is written as SAN; one that is not legal here is passed over.
        if (!islegal(c, first[i]->move)) continue;
        const std::string san = sanof(c, first[i]->move);
        // Compared as text, so two studies that give the same move add it once, and the order of
        // first appearance is kept.
        if (std::find(seen.begin(), seen.end(), san) == seen.end()) seen.push_back(san);
    }
    std::string text;
    for (const std::string& m : seen) text += (text.empty() ? "" : ", ") + m;
    return text;
}

std::string counted(const std::map<std::string, int>& moves) {
    // The map hands its moves over in alphabetical order and the stable sort keeps that order
    // among equal counts. With c5 once, e5 three times and e6 once, the text is "e5 3, c5 1, e6
    // 1", the same on each run.
    std::vector<std::pair<std::string, int>> v(moves.begin(), moves.end());
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [san, n] : v) text += (text.empty() ? "" : ", ") + san + " " + std::to_string(n);
    return text;
}

std::string gamename(const PgnGame& g) {
    std::string w = "game " + std::to_string(g.number);
    if (!g.white.empty() || !g.black.empty()) w += " (" + g.white + " - " + g.black + ")";
    return w;
}

// Where the games left: their position, then each game's continuation from
// there, merged as the import merges games, with the note of the departure.
bool writeleft(const Left& row, const std::string& note, std::string& pgn, std::string& error, int& leftout) {
    // Every row gets a fresh tree. Each kept game is walked along the moves already there, and
    // what remains of it is added as a line; the finished tree is then put into the study tables
    // and written from there as one game.
    ImportTree tree;
    tree.newline(-1, 0, 1);
    for (const PgnGame* g : row.kept) {
        // The moves read before that the game plays, then what it needs beyond
        // them, checked against what a study holds.
        int slot = -1, shared = 0;
        const int n = static_cast<int>(g->moves.size());
        // Follows the game through the tree until a move has no continuation there. Afterwards
        // shared is the number of moves already present and slot the node of the last one, or -1
        // if even the first move is new.
        for (; shared < n; ++shared) {
            const Move m = g->moves[size_t(shared)];
            const int next = tree.continuation(slot, m.from, m.to, m.promo);
            if (next < 0) break;
            slot = next;
        }
        const bool first = tree.lines[0].first < 0;
        // A game goes in whole or not at all, so the room is tested before anything is added: one
        // more line unless the main line is still empty, and n - shared more nodes. A 60-move-long
        // list with 20 moves shared asks for 40 nodes. A game already contained in the tree asks
        // for nothing and passes.
        if (shared < n && ((!first && tree.lines.size() >= size_t(LINES)) ||
                           tree.nodes.size() + size_t(n - shared) >= size_t(ENDINDEX))) {
            ++leftout;
            continue;
        }
        int line = first ? 0 : -1;
        for (int i = shared; i < n; ++i) {
            const Move m = g->moves[size_t(i)];
            // Has to be worked out before the next statement sets line: it is true for the first
            // move of a new variation and for the very first move of the main line.
            const bool atstart = line < 0 || i == 0;
            if (line < 0) line = tree.newline(slot, -1, 1);
            slot = tree.addmove(slot, line, atstart, m.from, m.to, m.promo, true);
        }
    }
    // The note at the position left, along the first game's moves.
    int slot = -1;
    // Walks to the position where the games left. With a ply of 0 the loop does not run, slot
    // stays -1 and the note gets the key 0, 0 of the start.
    for (int i = 0; i < row.ply; ++i) {
        const Move m = row.kept.front()->moves[size_t(i)];
        slot = tree.continuation(slot, m.from, m.to, m.promo);
    }
    tree.addtext(slot < 0 ? NoteKey{0, 0} : NoteKey{int(tree.nodes[size_t(slot)].rec.line), int(tree.nodes[size_t(slot)].rec.number)},
                 note);
    const PgnGame& first = *row.kept.front();
    const auto tag = [](const char* name, const std::string& value, const char* none) {
        return tagpair(name, value.empty() ? none : value) + "\n";
    };
    // The seven tags follow the order of the PGN standard's roster, with its marks for unknown
    // values: a question mark, the dotted date, and an asterisk for the result. They come from the
    // first game of the row, and the extra newline ends the tag section.
    std::string tags = tag("Event", first.event, "?") + tag("Site", first.site, "?") + tag("Date", first.date, "????.??.??") +
                       tag("Round", first.round, "?") + tag("White", first.white, "?") + tag("Black", first.black, "?") +
                       tag("Result", first.result, "*") + "\n";
    Notes notes;
    // exportpgn is not given the tree: it reads the shared study tables, so they must be filled
    // just before it. This overwrites whatever study they held.
    if (!putstudytables(tree, notes, LineTags{}, &tags, error)) return false;
    // Appended, so the rows of one run end up as successive games in a single text.
    pgn += exportpgn("check", notes, tags, true);
    return true;
}

// A file written whole under a temporary name and renamed over the old one
// once it is on the disk: a failure leaves the old file as it was.
bool writewhole(const char* path, const std::string& text) {
    // The order of the steps carries the promise above: the text is written and finished under the
    // temporary name, and only then installed over the old file. Each step runs only if the one
    // before it succeeded, and on failure the replacement is dropped if one was opened.
    const int file = openreplacement(path);
    if (file == 0 || !writeblock(file, 0, text.data(), static_cast<long>(text.size())) || !finishreplacement(file) ||
        !installreplacements(&file, 1)) {
        if (file != 0) dropreplacement(file);
        fail(std::string(path) + ": " + errortext(lasterror == 0 ? 57 : lasterror) + "; nothing written");
        return false;
    }
    return true;
}

// The note of a row: whose move it was and what the study has.
std::string noteof(const Left& row, const std::string& study) {
    // An empty list of study moves means the line simply ends at this position; otherwise the
    // moves are named, as in "the study has e5, c5".
    const std::string has = study.empty() ? "the study ends here" : "the study has " + study;
    switch (row.whose) {
    case Whose::player: return "you left your preparation: " + has;
    case Whose::opponent: {
        // Each of the opponent's moves with the replies it met, most played first.
        std::vector<std::pair<std::string, int>> moves(row.played.begin(), row.played.end());
        std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string text = "not prepared: ";
        for (size_t i = 0; i < moves.size(); ++i) {
            // A move has no entry in replies when each game that played it stopped right there. A
            // typical text reads: "not prepared: a6 was met by Ba4 2, Bxc6 1; d6 was met by
            // nothing (the game ended)".
            const auto r = row.replies.find(moves[i].first);
            text += (i > 0 ? "; " : "") + moves[i].first + " was met by " +
                    (r == row.replies.end() ? std::string("nothing (the game ended)") : counted(r->second));
        }
        return text;
    }
    case Whose::white: return "White to move: " + has;
    case Whose::black: return "Black to move: " + has;
    }
    return has;
}

// The pointers refer to the program's arguments and are not copies. Their order in places matters,
// because readstudies matches a study's folder number with the index here.
struct CheckOptions {
    const char* games = nullptr;
    std::string player;
    const char* pgn = nullptr;
    std::vector<const char*> places;
};

bool readcheckargs(int argc, char** argv, CheckOptions& o) {
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if ((std::strcmp(a, "--player") == 0 || std::strcmp(a, "--pgn") == 0) && i + 1 < argc) {
            // Both names begin with --p, so the fourth character decides: l for --player, g for
            // --pgn.
            if (a[2] == 'p' && a[3] == 'l') o.player = argv[++i];
            else o.pgn = argv[++i];
        } else if (std::strncmp(a, "--player=", 9) == 0) {
            o.player = a + 9;
        } else if (std::strncmp(a, "--pgn=", 6) == 0) {
            o.pgn = a + 6;
        } else if (a[0] == '-' && a[1] != 0) {
            // An option without its value lands here as well, since the first test asks for a
            // following argument. A lone dash is let through and stands for standard input.
            return false;
        } else if (o.games == nullptr) {
            o.games = a;
        } else {
            o.places.push_back(a);
        }
    }
    // The games file is required, and an empty name after --pgn= is refused here, before any study
    // or game is read.
    return o.games != nullptr && (o.pgn == nullptr || o.pgn[0] != 0);
}

// Does nothing with the files it is shown. Callers want the return value of hostfolderfiles alone,
// as a test of whether a path is a folder that can be listed.
void nofolder(const char*, const FileStamp&, void*) {}

struct GameFileLook {
    std::string want;  // NAME.GAM
    bool found = false;
};
// Called once per file of the folder. Once found is set it stays set, so later files cannot undo a
// match.
void lookforgamefile(const char* name, const FileStamp&, void* context) {
    GameFileLook& look = *static_cast<GameFileLook*>(context);
    look.found = look.found || strcasecmp(name, look.want.c_str()) == 0;
}

// Whether a study's game file stands beside the path (PATH.GAM, any letter
// case): the folder of a study's notes has its name, and the name is the
// study's ("NAME/" is the folder).
bool studybeside(const char* path) {
    std::string folder(path);
    // A slash at the end is the user's way to say that the folder is meant, even when a study of
    // that name stands next to it.
    if (folder.empty() || folder.back() == '/') return false;
    const size_t slash = folder.rfind('/');
    GameFileLook look;
    look.want = (slash == std::string::npos ? folder : folder.substr(slash + 1)) + ".GAM";
    // The folder to search is the part before the last slash: "a/FOO" looks in "a" for FOO.GAM,
    // "FOO" looks in the current folder, and "/FOO" looks in the root, which would otherwise
    // become an empty name.
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    return hostfolderfiles(folder.c_str(), lookforgamefile, &look) && look.found;
}

// The studies to check against: those named, or the folders the notebook looks in.
bool readstudies(const CheckOptions& o) {
    // The places must be entered after the reset and before the refresh, which reads the studies.
    // When no place is named, the list stays empty and the repertoire's own folders are used.
    repertoirereset();
    for (const char* p : o.places) {
        // A path that can be listed may still be the notes' folder of a study, so the game file
        // beside it decides: with FOO.GAM next to it, FOO is taken as the study and not as a
        // folder.
        const bool folder = hostfolderfiles(p, nofolder, nullptr) && !studybeside(p);
        if (!repertoireplace(p, !folder)) {
            fail(std::string(p) + ": not a folder, nor a study name (up to 8 characters)");
            return false;
        }
    }
    repertoirerefresh();
    while (const RepertoireNotice* n = repertoirenotice()) fail(std::string(n->file) + ": " + n->why + "; skipped");
    const char* other = hostsetting("LINEWISE_REPERTOIRE");
    if (o.places.empty() && other != nullptr && !hostfolderfiles(other, nofolder, nullptr))
        fail(std::string("LINEWISE_REPERTOIRE ") + other + ": not a folder; its studies are left out");
    bool any = false;
    for (int i = 0; i < repertoirestudies(); ++i) any = any || repertoirestudy(i).readable;
    for (size_t p = 0; p < o.places.size(); ++p) {
        bool found = false;
        // The folder number of a study is the position of its place on the command line. A place
        // without any study gets a message, but the check goes on as long as some study is
        // readable.
        for (int i = 0; i < repertoirestudies(); ++i) found = found || repertoirestudy(i).folder == int(p);
        if (!found) fail(std::string(o.places[p]) + ": no study there");
    }
    if (!any) fail("no study to check the games against");
    return any;
}

int checkgames(int argc, char** argv) {
    CheckOptions o;
    if (!readcheckargs(argc, argv, o)) {
        std::fprintf(stderr, "%s\n", USAGE);
        return 2;
    }
    // The studies have to be in the repertoire before the first game arrives, because each game is
    // compared with them inside the reading callback and is not read a second time.
    if (!readstudies(o)) return 1;
    PgnFile in;
    if (!openpgn(o.games, in)) return 1;
    std::vector<Left> rows;
    // Holds indexes and not pointers, because rows moves its elements as it grows. The indexes
    // stop being right once rows is sorted, so the map is used during the reading only.
    std::map<std::pair<uint64_t, int>, size_t> byposition;
    // A deque does not move its elements when more are pushed at the end, so the pointers the rows
    // keep into it stay good. A vector would break them.
    std::deque<PgnGame> kept;  // the games --pgn writes, held to the end
    int checked = 0, stayed = 0, unchecked = 0, others = 0;
    std::string error;
    const bool read = readgames([&](char* b, long n) { return in.read(b, n); },
                                [&](const PgnGame& g) {
                                    bool white = true;
                                    // For a game of the named player, white tells which side he
                                    // had; it is compared with the side to move further down.
                                    // Without --player it is not used.
                                    if (!o.player.empty() && !playerof(g, o.player, white)) {
                                        ++others;
                                        return;
                                    }
                                    if (!g.error.empty() || g.setup) {
                                        ++unchecked;
                                        fail(std::string(o.games) + ": " + gamename(g) + ": " +
                                             (g.setup ? "a set-up position or a variant" : g.error) + "; not checked");
                                        return;
                                    }
                                    ++checked;
                                    const Departure d = departureof(g);
                                    if (!d.left) {
                                        ++stayed;
                                        return;
                                    }
                                    // Without --player the row is named after the side to move.
                                    // With it, a player who had Black and a position with Black to
                                    // move gives player, and with White to move gives opponent.
                                    const Whose whose = o.player.empty() ? (d.whitetomove ? Whose::white : Whose::black)
                                                        : d.whitetomove == white ? Whose::player
                                                                                 : Whose::opponent;
                                    // The size of rows is the index a new row will get, so the
                                    // push must follow at once and only when the key was really
                                    // new. For a known key the stored index is left as it was.
                                    const auto at = byposition.try_emplace({d.key, int(whose)}, rows.size());
                                    if (at.second) rows.push_back(Left{});
                                    Left& row = rows[at.first->second];
                                    Chess c;
                                    // The first game fixes the row's path, ply and position. Later
                                    // ones may have come by another order of moves, so their own
                                    // d.ply, not the row's, is used to find the move they played.
                                    if (row.games++ == 0) {
                                        row.key = d.key;
                                        row.whose = whose;
                                        row.ply = d.ply;
                                        row.path = pathof(g, d.ply, c);
                                        row.at = c;
                                    } else {
                                        c = row.at;  // the same position, whatever the order of moves to it
                                    }
                                    const Move m = g.moves[size_t(d.ply)];
                                    const std::string san = sanof(c, m);
                                    ++row.played[san];
                                    if (whose == Whose::opponent) {
                                        // Moves c on to the position after the opponent's move, so
                                        // that the player's reply can be written as SAN. row.at is
                                        // a copy and stays at the position left.
                                        playmove(c, m);
                                        if (size_t(d.ply) + 1 < g.moves.size()) ++row.replies[san][sanof(c, g.moves[size_t(d.ply) + 1])];
                                    }
                                    if (o.pgn != nullptr) {
                                        // The game is copied first and the pointer taken from the
                                        // copy in the deque, not from the reference given to this
                                        // callback.
                                        kept.push_back(g);
                                        row.kept.push_back(&kept.back());
                                    }
                                },
                                error);
    closestream(in.stream);
    if (!read) {
        fail(std::string(o.games) + ": " + error);
        return 1;
    }
    // Most games first, and the path in alphabetical order among equals, which gives the same
    // table whenever the same games are read.
    std::stable_sort(rows.begin(), rows.end(), [](const Left& a, const Left& b) {
        return a.games != b.games ? a.games > b.games : a.path < b.path;
    });
    std::string table = "position\tgames\tplayed\tstudy\tnote\n";
    std::string pgn;
    int leftout = 0;
    bool written = true;
    for (const Left& row : rows) {
        const std::string study = studymoves(row.at, row.key);
        const std::string note = noteof(row, study);
        table += row.path + "\t" + std::to_string(row.games) + "\t" + counted(row.played) + "\t" + study + "\t" + note + "\n";
        // A row that cannot be turned into PGN does not hold back the table. It does keep the PGN
        // file from being written, so an existing file is not replaced by an incomplete one, and
        // it makes the status 1.
        if (o.pgn != nullptr && !writeleft(row, note, pgn, error, leftout)) {
            fail(std::string(o.games) + ": " + row.path + ": " + error);
            written = false;
        }
    }
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() || std::fflush(stdout) != 0) {
        fail("cannot write the table to standard output");
        return 1;
    }
    // The three counts add up: 100 checked with 30 that stayed gives 70 that left. Games passed
    // over or not checked are outside these numbers and are named only when there are some.
    std::string summary = std::to_string(checked) + " games checked: " + std::to_string(checked - stayed) +
                          " left the studies, " + std::to_string(stayed) + " stayed in them to their end";
    if (unchecked > 0) summary += ", " + std::to_string(unchecked) + " not checked";
    if (others > 0) summary += "; " + std::to_string(others) + " games of other players passed over";
    fail(summary);
    if (leftout > 0) fail(std::to_string(leftout) + " games left out of the PGN: more than a study holds at their position");
    if (o.pgn != nullptr && written && !writewhole(o.pgn, pgn)) return 1;
    return written ? 0 : 1;
}
// ---------------------------------------------------------------- drill
// The study read into the tables, with its schedule and review log.
bool drillstudy(const char* arg, std::string& study, Schedule& sched) {
    char gamefile[64], linefile[64];
    if (!studynames(arg, study, gamefile, linefile)) return false;
    lasterror = 0;
    // The schedule and the log refer to positions of the study, so the study must be in the tables
    // before they are read.
    const PairRead r = readstudyfiles(gamefile, linefile);
    if (r != PairRead::read) {
        fail(std::string(gamefile) + ": " +
             (r == PairRead::notstudy ? "not a study file" : lasterror == 53 ? "no such study" : errortext(lasterror)));
        return false;
    }
    placesover(nullptr);
    ReviewRead log = ReviewRead::missing;
    // The schedule and the review log report separately: s is the outcome for the first and log
    // for the second. Neither stops the drill commands; a bad schedule is emptied with a message,
    // and a missing one is emptied without.
    const ScheduleRead s = readschedule(study.c_str(), sched, &log);
    if (s == ScheduleRead::damaged || s == ScheduleRead::unreadable) {
        fail(study + ": the drill's schedule cannot be read; what follows is of the review log alone");
        clearschedule(sched);
    } else if (s == ScheduleRead::missing) {
        clearschedule(sched);
    }
    if (log == ReviewRead::damaged) fail(study + ": the review log is damaged; read up to its last whole record");
    return true;
}

bool writeout(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    fail("cannot write to standard output");
    return false;
}

int drillstats(const char* arg) {
    // Static storage keeps the schedule off the stack. drillstudy fills or empties it before it is
    // used.
    static Schedule sched;
    std::string study;
    if (!drillstudy(arg, study, sched)) return 1;
    DrillStats st;
    // The qualifier is needed: inside this namespace the plain name finds the function being
    // defined here, which hides the one that does the counting.
    lw::drillstats(sched, study.c_str(), today(), st);
    char text[2048];
    // A side without answers shows a dash, since "0 of 0" would look like a result. Seven right
    // out of ten reads "7 of 10".
    auto ratio = [](int right, int all) {
        return all == 0 ? std::string("-") : std::to_string(right) + " of " + std::to_string(all);
    };
    // Index 0 is White and index 1 is Black throughout. Each row takes one label and two values,
    // so the formats and the arguments must be changed together.
    const int n = std::snprintf(
        text, sizeof text,
        "%-22s%12s%12s\n%-22s%12d%12d\n%-22s%12d%12d\n%-22s%12d%12d\n%-22s%12d%12d\n%-22s%12d%12d\n"
        "%-22s%12s%12s\n%-22s%12s%12s\nstreak: %d day%s\n",
        "", "White", "Black", "positions", st.positions[0], st.positions[1], "learnt", st.learnt[0], st.learnt[1],
        "due today", st.duetoday[0], st.duetoday[1], "due this week", st.dueweek[0], st.dueweek[1], "never drilled",
        st.never[0], st.never[1], "right, last 7 days", ratio(st.right7[0], st.answers7[0]).c_str(),
        ratio(st.right7[1], st.answers7[1]).c_str(), "right, last 30 days", ratio(st.right30[0], st.answers30[0]).c_str(),
        ratio(st.right30[1], st.answers30[1]).c_str(), st.streak, st.streak == 1 ? "" : "s");
    return writeout(std::string(text, static_cast<size_t>(n < 0 ? 0 : n))) ? 0 : 1;
}

// A slot of NODESLOTS or more means that the position is no longer in the study; it must not be
// used to look anything up.
struct MissRow {
    Review review;
    int slot;
};

int drillmisses(const char* arg, const char* since, const char* pgnfile) {
    static Schedule sched;
    std::string study;
    // Day 0 is the start when no --since is given, so no miss is held back by its date. A date
    // that cannot be read ends the command before the study is opened.
    long from = 0;
    if (since != nullptr && !textday(since, from)) {
        fail(std::string("--since ") + since + ": give a date as 2027-01-31");
        return 2;
    }
    if (!drillstudy(arg, study, sched)) return 1;
    std::vector<MissRow> rows;
    // The callback receives its target through the context pointer, so the lambda captures nothing
    // and rows is passed beside it.
    logmisses(study.c_str(), from,
              [](const Review& r, int slot, void* c) { static_cast<std::vector<MissRow>*>(c)->push_back({r, slot}); },
              &rows);
    if (pgnfile == nullptr) {
        std::string out;
        for (const MissRow& m : rows) {
            char date[16], moves[4000], move[32], played[32];
            daytext(m.review.day, date, sizeof date);
            out += std::string(date) + (m.review.white ? " White" : " Black") + ": ";
            // Tested before the calls below, which all take the slot. The miss still gets its row
            // with date and side, so the log is shown in full.
            if (m.slot >= NODESLOTS) {
                out += "a position no longer in the study\n";
                continue;
            }
            leadingmoves(m.slot, moves, sizeof moves);
            studymove(m.slot, move, sizeof move);
            // Grade H has no move played to show, so the from, to and promo fields are not turned
            // into SAN for it.
            if (m.review.grade == 'H') std::snprintf(played, sizeof played, "a hint");
            else numberedsan(m.slot, Move{m.review.from, m.review.to, m.review.promo}, played, sizeof played);
            out += std::string(moves) + "\n  study: " + move + "   played: " + played + "\n";
        }
        return writeout(out) ? 0 : 1;
    }
    // Each miss a game of its own, written by the converter's PGN writer.
    static Study kept;
    // One copy of the study is set aside here and put back before each game, because the slots of
    // the misses refer to that study's tables. Without the restoring, a later miss would depend on
    // what writing an earlier one left there.
    takestudy(kept);
    std::string pgn;
    for (const MissRow& m : rows) {
        // Positions gone from the study and hints are left out of the PGN, since there is no
        // position or no played move to write as the variation.
        if (m.slot >= NODESLOTS || m.review.grade == 'H') continue;
        putstudy(kept);
        placesround();
        pgn += misspgn(m.slot, m.review, (study + " drill").c_str());
    }
    return writewhole(pgnfile, pgn) ? 0 : 1;
}


// ---------------------------------------------------------------- the games database

const char* const GAMESUSAGE =
    "usage: linewise-pgn games add DB FILE.pgn... [--depth N] [--group N] | games list DB | games stats DB | games moves DB [MOVE...]";

void progressline(long games, long bytes, long size, double started) {
    // The guards in the print avoid a division by zero at the very start and for a size that is
    // not known, which shows as 100%. 5000 games in 2 seconds give 2500 games/s. The carriage
    // return redraws the same line, and the spaces at its end cover leftovers of a longer one.
    const double took = clockreading() - started;
    std::fprintf(stderr, "\r%ld games, %.0f games/s, %.0f%%   ", games, took > 0 ? games / took : 0.0,
                 size > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(size) : 100.0);
}

int gamesaddfile(const char* db, const char* pgnfile, int depth, int group) {
    PgnFile pgn;
    if (!openpgn(pgnfile, pgn)) return 1;
    GamesAdd add;
    add.depth = depth;
    add.group = group;
    // Leaves one processor thread for the rest of the work: 8 gives 7. The library may answer 0
    // when it cannot tell, which would give -1, so the result is held at 1 or more.
    add.threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    add.size = streamsize(pgn.stream);
    add.seek = [&](long offset) { return seekstream(pgn.stream, offset); };
    const double started = clockreading();
    double shown = started;
    add.progress = [&](long games, long bytes) {
        // At most one redraw per half second. shown begins equal to started, so a file done sooner
        // draws nothing.
        if (clockreading() - shown < 0.5) return;
        shown = clockreading();
        progressline(games, bytes, add.size, started);
    };
    const bool ok = gamesadd(db, pgnfile, [&](char* b, long n) { return pgn.read(b, n); }, add);
    closestream(pgn.stream);
    // Ends the progress line, but only if one was drawn; otherwise an empty line would come before
    // the summary.
    if (shown != started) std::fputc('\n', stderr);
    // If the database itself did not open there are no counts worth showing. A failure after that
    // point still prints the summary first and then the error, so the user sees how far the file
    // got.
    if (!add.opened) {
        fail(std::string(db) + ": " + add.error);
        return 1;
    }
    long skipped = 0;
    std::string why;
    // Kinds of skipping that did not occur are passed over. The first one found opens the bracket
    // and the others follow after commas; the bracket is closed only if there was one.
    for (int k = 0; k < static_cast<int>(GamesSkip::count); ++k) {
        if (add.skipped[k] == 0) continue;
        skipped += add.skipped[k];
        why += std::string(why.empty() ? " (" : ", ") + std::to_string(add.skipped[k]) + " " +
               gamesskiptext(static_cast<GamesSkip>(k));
    }
    if (!why.empty()) why += ")";
    std::string summary = std::string(pgnfile) + ": " + std::to_string(add.added) + " games added, " +
                          std::to_string(add.duplicates) + " already in, " + std::to_string(skipped) + " skipped" + why;
    if (add.resumed > 0) summary += "; went on from byte " + std::to_string(add.resumed);
    std::fprintf(stderr, "%s\n", summary.c_str());
    if (!ok) {
        fail(std::string(db) + ": " + add.error);
        return 1;
    }
    return 0;
}

bool opengames(const char* db) {
    std::string error;
    // A missing database has its own text here; for other failures the store supplies it through
    // error. On true the database stays open, and main closes it when the command is done.
    const GamesState s = gamesopen(db, error);
    if (s == GamesState::open) return true;
    fail(std::string(db) + ": " + (s == GamesState::missing ? std::string("no games database there") : error));
    return false;
}

int gameslist(const char* db) {
    if (!opengames(db)) return 1;
    std::string out;
    gamesfiles([&out](const GamesFile& f) {
        const std::time_t when = static_cast<std::time_t>(f.when);
        char date[32] = "";
        // The time is shown in UTC, so the list does not change with the machine's time zone. If
        // it cannot be converted the column stays empty, but the row keeps its four columns.
        if (const std::tm* tm = std::gmtime(&when)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", tm);
        out += field(f.name) + "\t" + std::to_string(f.size) + "\t" + std::to_string(f.games) + "\t" + date + "\n";
    });
    return writeout(out) ? 0 : 1;
}

int gamesstats(const char* db) {
    if (!opengames(db)) return 1;
    const GamesTotals t = gamestotals();
    return writeout("games\t" + std::to_string(t.games) + "\nfiles\t" + std::to_string(t.files) + "\ndepth\t" +
                    std::to_string(t.depth) + "\n")
               ? 0
               : 1;
}

int gamesmovesat(const char* db, char** moves, int count) {
    Chess c;
    chessstart(c);
    for (int i = 0; i < count; ++i) {
        Move m;
        // Each move is read in the position left by the ones before it, so the order of the
        // arguments matters. This happens before the database is opened: a mistyped move is
        // reported without touching it.
        if (readsan(c, moves[i], m) != SanRead::ok) {
            fail(std::string(moves[i]) + ": not a move of this position");
            return 1;
        }
        playmove(c, m);
    }
    if (!opengames(db)) return 1;
    static GamesMove rows[GAMESMOVES];
    const int n = gamesmoves(c, positionkey(c), rows, GAMESMOVES);
    const int depth = gamestotals().depth;
    // With a depth of 50, a position 49 half-moves in can still have its next move indexed, while
    // one 50 half-moves in cannot, hence the >= in the test.
    if (n == 0 && count >= depth)  // so that no row is not taken for no game
        fail("no moves: the database indexes the first " + std::to_string(depth) +
             " half-moves of each game, and this position is " + std::to_string(count) + " half-moves in");
    std::string out;
    for (int i = 0; i < n; ++i) {
        const GamesMove& r = rows[i];
        char san[SANSIZE], row[128];
        writesan(c, r.move, san);
        // Adding half the divisor rounds to the nearest whole number: a sum of 7001 over 2 rated
        // games gives 7002 / 2 = 3501. Without rated games the column is left empty, which also
        // avoids dividing by 0.
        std::string rating = r.rated > 0 ? std::to_string((r.ratingsum + r.rated / 2) / r.rated) : std::string();
        std::snprintf(row, sizeof row, "%s\t%u\t%u\t%u\t%u\t%s\n", san, r.games, r.white, r.draws, r.black, rating.c_str());
        out += row;
    }
    return writeout(out) ? 0 : 1;
}

int gamesmain(int argc, char** argv) {
    // 0 means not given, for both. The checks below refuse a typed 0, so the two cases cannot be
    // confused.
    int depth = 0, group = 0;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--group") == 0 && i + 1 < argc) {
            // Text that is not a number comes out of atoi as 0 and is refused by the same test as
            // a typed 0.
            group = std::atoi(argv[++i]);
            if (group < 1) {
                std::fprintf(stderr, "linewise-pgn: --group takes a number of games\n");
                return 2;
            }
            continue;
        }
        if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            depth = std::atoi(argv[++i]);
            if (depth < 1 || depth > 255) {
                std::fprintf(stderr, "linewise-pgn: --depth takes a number of half-moves from 1 to 255\n");
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    const size_t n = args.size();
    const std::string sub = n > 0 ? args[0] : "";
    if (n > 1) {  // "GAMES.DB/" names the folder GAMES.DB, which a new database is made as
        // Shortens the argument in place, slash by slash: "GAMES.DB//" becomes "GAMES.DB". A lone
        // "/" is kept, as the length stops at 1.
        for (size_t len = std::strlen(args[1]); len > 1 && args[1][len - 1] == '/'; --len) args[1][len - 1] = 0;
    }
    // The files are added in the order given, and the first that fails ends the command, so the
    // files after it are not opened.
    if (sub == "add" && n >= 3) {
        for (size_t i = 2; i < n; ++i)
            if (gamesaddfile(args[1], args[i], depth, group) != 0) return 1;
        return 0;
    }
    if (depth == 0 && group == 0 && sub == "list" && n == 2) return gameslist(args[1]);
    if (depth == 0 && sub == "stats" && n == 2) return gamesstats(args[1]);
    if (depth == 0 && sub == "moves" && n >= 2) return gamesmovesat(args[1], args.data() + 2, static_cast<int>(n - 2));
    std::fprintf(stderr, "%s\n", GAMESUSAGE);
    return 2;
}

}  // namespace

// check and games read their own arguments and are split off before the common loop, which would
// refuse options such as --player or --depth. In each branch the platform is set before
// machinereset, and the error handler is in place before the work begins.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "check") == 0) {
        FilePlatform files;
        setplatform(&files);
        machinereset();
        seterrorhandler(remember);
        try {
            return checkgames(argc - 2, argv + 2);
        } catch (const ProgramEnd& end) {
            return end.status;
        }
    }
    if (argc >= 2 && std::strcmp(argv[1], "games") == 0) {
        FilePlatform files;
        setplatform(&files);
        machinereset();
        seterrorhandler(remember);
        const int status = gamesmain(argc - 2, argv + 2);
        gamesclose();  // before the store's own statics go
        return status;
    }
    // While options is true, an argument with a leading dash is read as an option. A "--" turns
    // that off for good, so a file whose name begins with a dash can still be given.
    bool force = false, options = true, plain = false, scores = false;
    const char *since = nullptr, *pgnout = nullptr;
    GamePick pick;
    bool picked = false;
    // Three is the longest form, as in import FILE STUDY or drill misses STUDY. The loop tests
    // count before each store and answers a fourth name with the usage text.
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
        if (std::strcmp(a, "--plain") == 0) {
            plain = true;
            continue;
        }
        if (std::strcmp(a, "--evals") == 0) {
            scores = true;
            continue;
        }
        if ((std::strcmp(a, "--since") == 0 || std::strcmp(a, "--pgn") == 0) && i + 1 < argc) {
            (a[2] == 's' ? since : pgnout) = argv[++i];
            continue;
        }
        if (std::strcmp(a, "--games") == 0 || std::strncmp(a, "--games=", 8) == 0) {
            // "--games=3,5-7" has the equals sign at index 7 and the list right after it. In plain
            // "--games" that index is the end of the text, so the next argument is taken as the
            // list.
            const char* list = a[7] == '=' ? a + 8 : (i + 1 < argc ? argv[++i] : "");
            if (!readgamepick(list, pick)) {
                std::fprintf(stderr, "linewise-pgn: --games %s: give game numbers and ranges, as in 3,5-7\n", list);
                return 2;
            }
            picked = true;
            continue;
        }
        // A dash by itself is a name, standard input, and goes on to the store below. Longer words
        // that begin with a dash and matched nothing above are refused.
        if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "%s\n", USAGE);
            return 2;
        }
        if (count == 3) {
            std::fprintf(stderr, "%s\n", USAGE);
            return 2;
        }
        // Names and options may be mixed in any order; the command is recognised after the loop,
        // from args and the flags together.
        args[count++] = a;
    }
    FilePlatform files;
    setplatform(&files);
    machinereset();
    seterrorhandler(remember);
    try {
        if (since != nullptr || pgnout != nullptr) {  // options of the drill's only
            // A count of 0 matches none of the commands below, so a misplaced option falls through
            // to the usage text at the end and is not silently ignored.
            if (!(count == 3 && std::strcmp(args[0], "drill") == 0)) count = 0;
        }
        if (count == 2 && std::strcmp(args[0], "export") == 0 && !force && !picked) return exportstudy(args[1], plain, scores);
        // Stands after the export's test on purpose: an export with --evals has already returned,
        // and any other command is turned away here.
        if (scores) count = 0;  // --evals is the export's
        // The flags that do not belong to a command are part of its test. An import with --plain
        // therefore ends at the usage text, as does a list with --force, before any file is
        // opened.
        if (count == 3 && std::strcmp(args[0], "import") == 0 && !plain) return importstudy(args[1], args[2], force, pick);
        if (count == 2 && std::strcmp(args[0], "list") == 0 && !force && !plain && !picked) return listgames(args[1]);
        const bool drilling = count == 3 && std::strcmp(args[0], "drill") == 0 && !force && !plain && !picked;
        if (drilling && std::strcmp(args[1], "stats") == 0 && since == nullptr && pgnout == nullptr)
            return drillstats(args[2]);
        if (drilling && std::strcmp(args[1], "misses") == 0) return drillmisses(args[2], since, pgnout);
    } catch (const ProgramEnd& end) {
        // The platform code can end the program by throwing this from deep inside a command; the
        // status it carries becomes the exit status.
        return end.status;
    }
    // Reached when no command fitted the names and flags given. Status 2 marks a wrong call, while
    // 1 is used for a command that was understood but failed.
    std::fprintf(stderr, "%s\n", USAGE);
    return 2;
}
