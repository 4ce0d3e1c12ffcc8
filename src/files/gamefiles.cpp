#include "files/gamefiles.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/pgnwindow.h"
#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "platform/sound.h"
#include "rules/movegen.h"
#include "tree/lines.h"
#include "tree/sidepanel.h"

namespace lw {

namespace {

constexpr int NAMESIZE = 64;

void blanks17(int row) {
    locate(row, 62);
    writetext("                 ");
}

// Key-by-key name entry at the cursor; Backspace drops the last character.
// The field ends at column 80: a name that would run past it takes no more
// characters (longer names are no study names anyway), so nothing is written
// outside the side panel.
void nameentry(char* name, int row, int firstcol) {
    int len = 0;
    name[0] = 0;
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;  // arrows and function keys are no part of a name
        const uint8_t c = k.code();
        if (c == 13) break;
        if (c == 8) {
            if (len > 0) {
                name[--len] = 0;
                locate(row, firstcol + len);  // the character goes from the screen too
                writechar(' ');
                locate(row, firstcol + len);
            }
            continue;
        }
        if (c <= 32 || c == 127 || len >= NAMESIZE - 1) continue;  // blanks and control keys add nothing
        if (firstcol + len > TEXTCOLS) continue;                    // the field is full
        name[len++] = static_cast<char>(c);
        name[len] = 0;
        writechar(c);
    }
    showcursor(false);
}

bool flagset(int16_t& flag) {
    if (flag == 0) return false;
    flag = 0;
    return true;
}

// The first file-error flag found set is cleared; which one it was.
int16_t* takefirstflag() {
    int16_t* flags[] = {&notfoundflag, &badnameflag, &unavailableflag, &accessflag, &nopathflag};
    for (int16_t* f : flags)
        if (flagset(*f)) return f;
    return nullptr;
}

void copytext(char* to, const char* from, int capacity) {
    std::snprintf(to, static_cast<size_t>(capacity), "%s", from);
}

// ---------------------------------------------------------------- PGN at G, S and U

// The converter's messages in the blanked panel, each broken into its
// rows, until a key.
void panelmessages(const std::vector<std::string>& messages) {
    blanksidepanel(24);
    int row = 2;
    for (const std::string& m : messages) {
        if (row > 20) break;
        row += panelwrapped(row, 21 - row, m.c_str()) + 1;
    }
    locate(23, 62);
    writetext("Any key: go on");
    waitkey();
    blanksidepanel(24);
    drawsidepanel();
}

// A question before a file of that name is written over: true for Y.
bool writeover(const char* first, const char* name) {
    const char* const rows[] = {first, name, "", "Y  write over it", "Esc  back"};
    return panelquestion(rows, 5) == 'Y';
}

// Which games of a file of several: Enter or "all" for all of them.
bool askgames(int games, GamePick& pick) {
    for (;;) {
        char text[NAMESIZE];
        blanks17(17);
        blanks17(18);
        locate(17, 62);
        char head[40];
        std::snprintf(head, sizeof head, "%d games in it:", games);
        writetext(head, std::strlen(head) > 18 ? 18 : std::strlen(head));
        locate(18, 62);
        writetext("all, or as 3,5-7");
        blanks17(19);
        locate(19, 62);
        writetext("?");
        locate(19, 64);
        nameentry(text, 19, 64);
        pick = GamePick{};
        if (text[0] == 0 || strcasecmp(text, "all") == 0 || readgamepick(text, pick)) return true;
    }
}

// The name of the study a PGN file becomes: false when none is given or
// the user keeps an existing study of that name.
bool askstudyname(char* gamefile, char* linefile) {
    for (;;) {
        char name[NAMESIZE];
        blanks17(20);
        locate(20, 62);
        writetext("Study name");
        blanks17(21);
        locate(21, 62);
        writetext("?");
        locate(21, 64);
        nameentry(name, 21, 64);
        if (name[0] == 0) return false;
        if (!studyfilenames(name, gamefile, linefile, NAMESIZE)) continue;
        if (!isfile(gamefile) && !isfile(linefile)) return true;
        return writeover("This study exists:", gamefile);
    }
}

bool chosengames(const char* file, GamePick& pick) {
    int games = 0;
    std::string message;
    if (!countpgngames(file, games, message)) {
        panelmessages({message});
        return false;
    }
    return games <= 1 || askgames(games, pick);
}

// G with a PGN file: its games imported into a new study, which is loaded.
bool loadpgn(const char* file) {
    GamePick pick;
    char gamefile[NAMESIZE], linefile[NAMESIZE];
    if (!chosengames(file, pick) || !askstudyname(gamefile, linefile)) {
        blanksidepanel(24);
        drawsidepanel();
        return false;
    }
    std::vector<std::string> messages;
    const bool made = importpgnstudy(file, pick, gamefile, linefile, messages);
    if (!messages.empty()) panelmessages(messages);
    return made && loadstudyfiles(gamefile, linefile, linefile);
}

// S with a PGN file: the study shown exported to it.
void savepgn(const char* file) {
    if (isfile(file) && !writeover("This file exists:", file)) return;
    std::vector<std::string> messages;
    if (exportpgnstudy(file, messages))
        panelnotice("Written as PGN:", file);
    else
        panelmessages(messages);
}

}  // namespace

void mergepgn() {
    char file[NAMESIZE];
    blanks17(18);
    blanks17(19);
    locate(18, 62);
    writetext("Merge a PGN file");
    locate(19, 62);
    writetext("?");
    locate(19, 64);
    nameentry(file, 19, 64);
    GamePick pick;
    if (file[0] == 0 || !chosengames(file, pick)) {
        blanksidepanel(24);
        drawsidepanel();
        return;
    }
    const int line = linenum, number = nodenum;
    std::vector<std::string> messages;
    const bool merged = mergepgnstudy(file, pick, messages);
    if (merged) gotonode(line <= highline && (line == 0 || linebranch[line].inuse == -1) ? line : 0, number);
    if (!messages.empty()) panelmessages(messages);
    if (merged && messages.empty()) panelnotice("Merged into the", "study shown:", file);
    blanksidepanel(24);
    drawsidepanel();
}

bool studyfilenames(const char* name, char* gamefile, char* linefile, int capacity) {
    const int len = static_cast<int>(std::strlen(name));
    const char* dot = std::strchr(name, '.');
    int d = dot == nullptr ? 0 : static_cast<int>(dot - name) + 1;
    if (d > 9) return false;
    if (d == 0 && len > 8) return false;
    if (d != 0 && len > d + 3) return false;
    if (d == 0) d = len + 1;
    if (d + 4 > capacity) return false;
    std::memcpy(gamefile, name, static_cast<size_t>(d - 1));
    std::memcpy(gamefile + d - 1, ".GAM", 5);
    std::memcpy(linefile, name, static_cast<size_t>(d - 1));
    std::memcpy(linefile + d - 1, ".HBD", 5);
    return true;
}

// ================================================================ save

namespace {

void clearflags() { notfoundflag = badnameflag = unavailableflag = accessflag = nopathflag = 0; }

// A failure that came with a message of its own and lets the user type another name.
bool askagain(const int16_t* flag) { return flag != nullptr && flag != &accessflag; }

enum class Written : uint8_t { done, failed, askagain };

Written writepair(const char* gamefile, const char* linefile) {
    const char* failed = gamefile;
    const PairWrite w = writestudypair(gamefile, linefile, failed);
    if (w == PairWrite::written) return Written::done;
    if (w == PairWrite::notopened && askagain(takefirstflag())) return Written::askagain;
    clearflags();
    panelnotice("Cannot write file", failed);
    return Written::failed;
}

// The question before a save over a pair that changed on disk: true to save over it.
bool saveoverchanged() {
    blanksidepanel(24);
    static const char* const rows[] = {"These study files", "were saved by", "another program", "since this one",
                                       "loaded or saved", "them.", "", "Y  save over them", "Esc  back"};
    for (int i = 0; i < 9; ++i) {
        locate(4 + i, 62);
        writetext(rows[i]);
    }
    speak("these study files were saved by another program since this one loaded or saved them. "
          "Y save over them. Escape back");
    const Key k = waitkey();
    const char c = k.extended() ? 0 : static_cast<char>(k.code());
    return c == 'Y' || c == 'y';
}

void speaksaveprompt() {
    if (gamename[0] == 0) {
        speak("save: study name?");
        return;
    }
    char words[GAMENAMESIZE + 64];
    int len = static_cast<int>(std::strlen(gamename));
    while (len > 0 && gamename[len - 1] == ' ') --len;
    std::snprintf(words, sizeof words, "save: the current file is %.*s. Enter keeps it, or type a new name", len,
                  gamename);
    speak(words);
}

}  // namespace

void savegame() {
    char name[NAMESIZE], gamefile[NAMESIZE], linefile[NAMESIZE];
    for (;;) {
        if (gamename[0] != 0) {
            static const char* const help[] = {"Current File is: ", nullptr, "hit <CR> to  keep", "name or enter a  ",
                                               "new file name"};
            for (int i = 0; i < 5; ++i) {
                locate(15 + i, 62);
                if (help[i] != nullptr) {
                    writetext(help[i]);
                } else {
                    int len = static_cast<int>(std::strlen(gamename));
                    while (len > 0 && gamename[len - 1] == ' ') --len;
                    writetext(gamename, static_cast<size_t>(len));
                }
            }
        }
        locate(14, 62);
        writetext("?");
        locate(14, 64);
        speaksaveprompt();
        nameentry(name, 14, 64);
        if (name[0] == 0) {
            if (gamename[0] == 0) {
                blanks17(14);
                return;
            }
            copytext(name, gamename, NAMESIZE);
        } else if (pgnname(name)) {
            savepgn(name);
            blanksidepanel(24);
            drawsidepanel();
            return;
        }
        beep();
        if (!studyfilenames(name, gamefile, linefile, NAMESIZE)) {
            blanks17(14);
            continue;
        }
        // Another program saved this pair since this one loaded or saved it.
        if (pairchangedsince(gamefile, linefile) && !saveoverchanged()) {
            blanksidepanel(24);
            drawsidepanel();
            return;
        }
        // Flags left over from earlier steps say nothing about this save.
        clearflags();
        const Written w = writepair(gamefile, linefile);
        if (w == Written::askagain) continue;
        if (w == Written::failed) return;
        blanksidepanel(24);
        drawsidepanel();
        copytext(gamename, linefile, GAMENAMESIZE);
        setunsaved(false);
        journalmark(JournalMark::saved);
        return;
    }
}

// ================================================================ load

namespace {

enum class Read : uint8_t { done, failed, askagain };

void loadnotice(const char* first, const char* file) {
    panelnotice(first, file);
    blanksidepanel(24);
    drawsidepanel();
}

// The first steps of a load: the game file into a buffer and checked, then
// the line file into a buffer. Nothing in memory changes.
Read readpair(const char* gamefile, const char* linefile, uint8_t* game, long& gamelen, uint8_t* lines,
              long& linelen) {
    clearflags();
    const int g = openrecords(gamefile, 16, false);
    if (g == 0) {
        if (askagain(takefirstflag())) return Read::askagain;
        clearflags();
        loadnotice("Cannot read file:", gamefile);
        return Read::failed;
    }
    gamelen = filelength(g);
    const long got = gamelen == GAMEBYTES ? readblock(g, 0, game, GAMEBYTES) : 0;
    closefile(g);
    if (gamelen == GAMEBYTES && got != GAMEBYTES) {
        clearflags();
        loadnotice("Cannot read file:", gamefile);
        return Read::failed;
    }
    if (checkgamefile(game, gamelen) != StudyCheck::study) {
        loadnotice("Not a study file:", gamefile);
        return Read::failed;
    }
    // The line file: rows it lacks are rebuilt from the moves.
    linelen = 0;
    const int l = openrecords(linefile, 2, false);
    if (l != 0) {
        const long length = filelength(l);
        const long want = length < LINEBYTES ? length : LINEBYTES;
        linelen = readblock(l, 0, lines, want);
        closefile(l);
        if (linelen != want) {
            clearflags();
            loadnotice("Cannot read file:", linefile);
            return Read::failed;
        }
    }
    clearflags();
    return Read::done;
}

// The last step of a load: the checked study replaces the one in memory and
// is drawn from its start.
void installstudy(const Study& study) {
    putstudy(study);
    mousecall(2);
    cls();
    screenmode(GRAPHICSMODE);
    setview(0, 0, 480, 199);
    loadimages = -1;
    drawboard();
    placepieces();
    for (int cell = 0; cell < 100; ++cell) screenboard[cell] = board[cell];
    loadimages = 0;
    linenum = 0;
    linebranch[0].inuse = -1;
    curindex = 0;
    pendingprev = NOPREV;
    notfoundflag = badnameflag = accessflag = nopathflag = 0;
    if (nodes[0].number != 0) showmove(nodes[0].fromsquare, nodes[0].tosquare);  // the root holds no move
    curnode = nodes[0];
    whiteturn = whiteturnat(nodes[0].number);
    forcegen = -1;
}

}  // namespace

bool loadstudyfiles(const char* gamefile, const char* linefile, const char* name) {
    static uint8_t game[GAMEBYTES], lines[LINEBYTES];
    static Study study;
    settleleftovers();  // a save killed half-way: its pair made whole first
    long gamelen = 0, linelen = 0;
    if (readpair(gamefile, linefile, game, gamelen, lines, linelen) != Read::done) return false;
    if (readstudy(game, gamelen, lines, linelen, study) != StudyCheck::study) {
        loadnotice("Not a study file:", gamefile);
        return false;
    }
    installstudy(study);
    copytext(gamename, name, GAMENAMESIZE);
    setunsaved(false);
    journalmark(JournalMark::loaded);
    blanksidepanel(24);
    drawsidepanel();
    mousecall(1);
    return true;
}

bool loadgame() {
    char name[NAMESIZE], gamefile[NAMESIZE], linefile[NAMESIZE];
    for (;;) {
        blanks17(16);
        locate(16, 62);
        writetext("?");
        locate(16, 65);
        speak("load: study name?");
        nameentry(name, 16, 65);
        if (name[0] == 0) {
            blanks17(16);
            gamename[0] = 0;
            return false;
        }
        if (pgnname(name)) return loadpgn(name);
        if (!studyfilenames(name, gamefile, linefile, NAMESIZE)) continue;
        if (loadstudyfiles(gamefile, linefile, linefile)) return true;
    }
}

}  // namespace lw
