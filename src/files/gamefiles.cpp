#include "files/gamefiles.h"

#include <cstdio>
#include <cstring>

#include "graphics/images.h"
#include "graphics/render.h"
#include "platform/platform.h"
#include "rules/movegen.h"
#include "rules/movekinds.h"
#include "shell/errors.h"
#include "shell/program.h"
#include "shell/sidepanel.h"
#include "tree/lines.h"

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
int16_t* firstflag() {
    int16_t* flags[] = {&notfoundflag, &badnameflag, &unavailableflag, &accessflag, &nopathflag};
    for (int16_t* f : flags)
        if (flagset(*f)) return f;
    return nullptr;
}

void copytext(char* to, const char* from, int capacity) {
    std::snprintf(to, static_cast<size_t>(capacity), "%s", from);
}

}  // namespace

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

void applymove(Code* position, const NodeRecord& node) {
    const int f = node.fromsquare, t = node.tosquare;
    if (!onboard(f) || !onboard(t)) return;
    const Code p = position[f];
    position[t] = p;
    position[f] = MT;
    const Code s = node.special;
    if (const Castling* c = castlingof(s, f)) {
        position[c->corner] = MT;
        position[c->castled] = c->rook;
    } else if (s == code("EP")) {
        position[(t / 10 == 6 ? t - 10 : t + 10)] = MT;
    } else if (s.first() == 'P') {
        position[t] = Code{{p.first(), s.second()}};
    }
}

// ================================================================ save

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
        nameentry(name, 14, 64);
        if (name[0] == 0) {
            if (gamename[0] == 0) {
                blanks17(14);
                return;
            }
            copytext(name, gamename, NAMESIZE);
        }
        beep();
        if (!studyfilenames(name, gamefile, linefile, NAMESIZE)) {
            blanks17(14);
            continue;
        }
        // Flags left over from earlier steps say nothing about this open.
        accessflag = 0;
        const int game = openrecords(gamefile, 16, true);
        const int16_t* flag = firstflag();
        if (game == 0 || flag != nullptr) {
            if (game != 0) closefile(game);
            if (flag == &accessflag || flag == nullptr) {
                // No message came with this failure: say it here, and save nothing.
                panelnotice("Cannot write file", gamefile);
                return;
            }
            continue;
        }
        for (int k = 0; k < GAMERECORDS; ++k) putrecord(game, k + 1, &nodes[k]);
        closefile(game);
        const int lines = openrecords(linefile, 2, true);
        if (lines == 0) {
            firstflag();
            panelnotice("Cannot write file", linefile);
            return;
        }
        for (int line = 0; line <= highline; ++line)
            for (int cell = 11; cell <= 88; ++cell)
                putrecord(lines, line * LINEROWCELLS + (cell - 11) + 1, &linestart[line][cell]);
        // Records of an older, longer study would pass for lines of this one.
        cutfile(lines, static_cast<long>(highline + 1) * LINEROWCELLS * 2);
        closefile(lines);
        blanksidepanel(24);
        drawsidepanel();
        copytext(gamename, linefile, GAMENAMESIZE);
        setunsaved(false);
        return;
    }
}

// ================================================================ load

namespace {

NodeRecord loaded[NODESLOTS];
Code loadedrows[LINES][91];
bool rowfromfile[LINES];
int16_t loadedhigh;
BranchRecord loadedbranch[LINES];

bool validpiece(Code c) {
    static const char* const pieces[] = {"WP", "WR", "WN", "WB", "WQ", "WK", "BP", "BR", "BN", "BB", "BQ", "BK", "MT"};
    for (const char* p : pieces)
        if (c.c[0] == p[0] && c.c[1] == p[1]) return true;
    return false;
}

bool validspecial(Code c) {
    static const char* const kinds[] = {"RM", "CK", "CQ", "EP", "PR", "PN", "PB", "PQ"};
    for (const char* k : kinds)
        if (c.c[0] == k[0] && c.c[1] == k[1]) return true;
    return false;
}

bool inuse(int i) { return i >= 0 && i < ENDINDEX && loaded[i].line != -1; }

// A game file is a study when every node in use is a move on the board, its
// links stay inside the store and inside its line, every line is one chain from
// one first node, and no chain runs in a circle.
bool checkstudy() {
    // Slot 1000 holds no move, whatever a file has there.
    loaded[ENDINDEX].line = -1;
    const bool root = loaded[0].line == 0 && loaded[0].number == 0;
    if (!root && !(loaded[0].line == 0 && loaded[0].number == 1 && loaded[0].previndex == NOPREV)) return false;
    loadedhigh = 0;
    int firsts[LINES];
    for (int& f : firsts) f = -1;
    for (int i = 0; i < ENDINDEX; ++i) {
        const NodeRecord& n = loaded[i];
        if (n.line == -1) continue;
        if (n.line < 0 || n.line >= LINES) return false;
        if (i == 0 && root) {
            if (n.nextindex != ENDINDEX) return false;
            continue;
        }
        if (n.number < 1 || n.number > 999) return false;
        if (!onboard(n.fromsquare) || !onboard(n.tosquare) || n.fromsquare == n.tosquare) return false;
        if (!validpiece(n.material) || !validspecial(n.special)) return false;
        const int next = n.nextindex, prev = n.previndex;
        if (next != ENDINDEX) {
            if (!inuse(next) || loaded[next].line != n.line || loaded[next].previndex != i ||
                loaded[next].number != n.number + 1)
                return false;
        }
        const bool first = prev == NOPREV || (inuse(prev) && loaded[prev].line != n.line);
        if (prev != NOPREV && !inuse(prev)) return false;
        if (prev == NOPREV && n.number != 1) return false;
        if (prev != NOPREV && (loaded[prev].number != n.number - 1 || (i == 0))) return false;
        if (!first && loaded[prev].nextindex != i) return false;
        if (first) {
            if (firsts[n.line] != -1) return false;  // two first nodes in one line
            firsts[n.line] = i;
        }
        if (n.special == code("EP") && prev == NOPREV) return false;
        if (n.line > loadedhigh) loadedhigh = n.line;
    }
    if (root) firsts[0] = -1;
    // Every node must lie on its line's chain, walked from the first node.
    static bool seen[NODESLOTS];
    std::memset(seen, 0, sizeof seen);
    for (int line = 0; line < LINES; ++line) {
        int i = firsts[line];
        for (int steps = 0; i != -1 && i != ENDINDEX; ++steps) {
            if (steps > ENDINDEX || seen[i]) return false;
            seen[i] = true;
            i = loaded[i].nextindex;
        }
    }
    for (int i = 0; i < ENDINDEX; ++i)
        if (loaded[i].line != -1 && !seen[i] && !(i == 0 && root)) return false;
    // The first node of a line other than 0 follows a node of a lower line (or the initial position).
    for (int line = 1; line < LINES; ++line) {
        const int f = firsts[line];
        if (f == -1) continue;
        const int prev = loaded[f].previndex;
        if (prev != NOPREV && loaded[prev].line >= line) return false;
    }
    if (firsts[0] != -1 && firsts[0] != 0) return false;  // line 0 begins in slot 0
    return true;
}

// The first node of a line among the loaded records, -1 for none.
int firstloaded(int line) {
    for (int x = 0; x < ENDINDEX; ++x)
        if (inuse(x) && loaded[x].line == line && loaded[x].number != 0 &&
            (loaded[x].previndex == NOPREV || loaded[loaded[x].previndex].line != line))
            return x;
    return -1;
}

// The position after every node of a line, starting from its start row.
// Calls match(node index, position) after each node; stops when it says so.
template <typename Match>
bool walkline(int line, const Code* start, Match match) {
    static Code position[100];
    std::memcpy(position, start, sizeof position);
    int i = firstloaded(line);
    for (int steps = 0; i >= 0 && i < ENDINDEX && steps < ENDINDEX; ++steps) {
        applymove(position, loaded[i]);
        if (match(i, position)) return true;
        i = loaded[i].nextindex;
    }
    return false;
}

void initialposition(Code* p) {
    for (int cell = 0; cell < 100; ++cell) p[cell] = (cell % 10 == 0 || cell % 10 == 9 || cell < 10 || cell > 89) ? KO : MT;
    static const char back[] = "RNBQKBNR";
    for (int f = 1; f <= 8; ++f) {
        p[10 + f] = Code{{'W', back[f - 1]}};
        p[20 + f] = code("WP");
        p[70 + f] = code("BP");
        p[80 + f] = Code{{'B', back[f - 1]}};
    }
}

// Restore what the files do not hold: each line's branch point, and the start
// rows the line file lacks.
void restorelines() {
    static Code initial[100];
    initialposition(initial);
    for (int line = 0; line <= loadedhigh; ++line) {
        BranchRecord& b = loadedbranch[line];
        b = BranchRecord{-1, line == 0 ? int16_t(-1) : int16_t(0), line == 0 ? int16_t(-1) : int16_t(0)};
        if (line == 0) {
            if (!rowfromfile[0]) std::memcpy(loadedrows[0], initial, sizeof initial);
            continue;
        }
        const int first = firstloaded(line);
        bool found = false;
        if (first >= 0) {
            const int prev = loaded[first].previndex;
            if (prev != NOPREV) {
                b.branchnode = loaded[prev].number;
                b.parentline = loaded[prev].line;
            }
            found = true;
        }
        Code start[100];
        if (rowfromfile[line]) {
            std::memcpy(start, loadedrows[line], sizeof start);
        } else {
            std::memcpy(start, initial, sizeof start);
            if (b.branchnode > 0) {
                const int target = b.branchnode, parent = b.parentline;
                walkline(parent, loadedrows[parent], [&](int i, const Code* pos) {
                    if (loaded[i].number != target) return false;
                    std::memcpy(start, pos, sizeof start);
                    return true;
                });
            }
            for (int cell = 11; cell <= 88; ++cell) loadedrows[line][cell] = start[cell];
        }
        if (!found) {
            // A line without moves: it starts after the first node whose position
            // is its start row. A row that is no position of the study belonged
            // to a line a take-back removed, and that line stays removed.
            bool same = true;
            for (int cell = 11; cell <= 88; ++cell) same = same && start[cell] == initial[cell];
            bool matched = same;
            for (int parent = 0; parent < line && !matched; ++parent) {
                if (loadedbranch[parent].inuse != -1) continue;
                matched = walkline(parent, loadedrows[parent], [&](int i, const Code* pos) {
                    for (int cell = 11; cell <= 88; ++cell)
                        if (!(pos[cell] == start[cell])) return false;
                    b.branchnode = loaded[i].number;
                    b.parentline = loaded[i].line;
                    return true;
                });
            }
            if (!matched) b.inuse = 0;
        }
    }
}

}  // namespace

void loadgame() {
    char name[NAMESIZE], gamefile[NAMESIZE], linefile[NAMESIZE];
    for (;;) {
        blanks17(16);
        locate(16, 62);
        writetext("?");
        locate(16, 65);
        nameentry(name, 16, 65);
        if (name[0] == 0) {
            blanks17(16);
            gamename[0] = 0;
            return;
        }
        if (!studyfilenames(name, gamefile, linefile, NAMESIZE)) continue;
        const int game = openrecords(gamefile, 16, false);
        if (firstflag() != nullptr || game == 0) {
            if (game != 0) closefile(game);
            continue;
        }
        const long length = filelength(game);
        const long got = length == GAMERECORDS * 16 ? readblock(game, 0, loaded, GAMERECORDS * 16) : 0;
        closefile(game);
        if (got != GAMERECORDS * 16 || !checkstudy()) {
            panelnotice("Not a study file:", gamefile);
            blanksidepanel(24);
            drawsidepanel();
            continue;
        }
        // The line file: rows it lacks are rebuilt from the moves.
        static uint8_t rows[LINERECORDS * 2];
        long rowbytes = 0;
        for (int line = 0; line < LINES; ++line) rowfromfile[line] = false;
        const int lines = openrecords(linefile, 2, false);
        if (lines != 0) {
            rowbytes = readblock(lines, 0, rows, sizeof rows);
            closefile(lines);
        }
        notfoundflag = 0;
        int filerows = 0;
        for (int line = 0; line < LINES; ++line) {
            if (static_cast<long>(line + 1) * LINEROWCELLS * 2 > rowbytes) break;
            bool valid = true;
            for (int cell = 11; cell <= 88; ++cell) {
                const uint8_t* r = rows + (line * LINEROWCELLS + (cell - 11)) * 2;
                const Code c{{static_cast<char>(r[0]), static_cast<char>(r[1])}};
                valid = valid && (onboard(cell) ? validpiece(c) : c == KO);
                loadedrows[line][cell] = c;
            }
            if (!valid) break;  // not a start position: the line file ends here
            rowfromfile[line] = true;
            filerows = line + 1;
        }
        // Lines without moves above the last line with moves are known from the line file.
        if (filerows - 1 > loadedhigh) loadedhigh = static_cast<int16_t>(filerows - 1);
        restorelines();
        while (loadedhigh > 0 && loadedbranch[loadedhigh].inuse != -1) --loadedhigh;
        // The study in memory is replaced only now that the files have been read.
        std::memcpy(nodes, loaded, sizeof nodes);
        highline = loadedhigh;
        for (int line = 0; line < LINES; ++line) {
            if (line <= highline) {
                linebranch[line] = loadedbranch[line];
                for (int cell = 11; cell <= 88; ++cell) linestart[line][cell] = loadedrows[line][cell];
                if (line == 0) {
                    linestart[0][89] = code("00");
                    linestart[0][90] = code("00");
                } else {
                    encodebranch(line, linebranch[line].branchnode);
                }
            } else {
                linebranch[line].inuse = 0;
            }
        }
        mousecall(2);
        cls();
        screenmode(GRAPHICSMODE);
        setview(0, 0, 480, 199);
        loadimages = -1;
        exitflag = 0;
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
        whiteturn = (nodes[0].number % 2 == 0) ? -1 : 0;
        forcegen = -1;
        copytext(gamename, linefile, GAMENAMESIZE);
        setunsaved(false);
        blanksidepanel(24);
        drawsidepanel();
        mousecall(1);
        return;
    }
}

}  // namespace lw
