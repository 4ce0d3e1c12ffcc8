// The journal of unsaved changes: every change to the study in memory is
// appended to a file beside the study files before the frame that shows it
// is drawn, and brought to the disk right after that frame, so that a
// program killed, cut off or logged out loses nothing; the next start offers
// to recover it.
#pragma once

#include <cstdint>

#include "rules/board.h"
#include "tree/tree.h"

namespace lw {

// The window program keeps a journal; programs that run studies without a
// user (tests, tools) do so only when they turn it on.
extern bool journalenabled;

enum class JournalMark : uint8_t { newstudy = 1, loaded, saved, recovered };

// The journal starts afresh from the study in memory (a new study, a load, a
// save, a recovery): the one of the study before is removed, or kept when it
// held changes that no save took.
void journalmark(JournalMark mark);
// After a main-loop pass: what changed is appended; a change to the study is
// synced, a step or line switch (only the position shown) is written. After
// a failed write the panel says that moves are not safe, a fresh journal is
// tried every second, and the panel says when they are safe again.
void journalpass();
// The program ends: the journal goes when nothing is unsaved, else it stays
// for the next start.
void journalend();
// The user chose to end without saving: the journal goes with the changes.
void journaldiscard();
// At a new study: at the first of a run, each journal that a program left
// behind is offered in the side panel (Y recover, N set aside); then this
// program's journal begins. True when a study was recovered.
bool journalstartup();
void journalload();   // as when the program has just been loaded (tests run many programs)

// ---- the journal's records (for tests and tools)
constexpr int JOURNALRECORD = 256;
constexpr int JOURNALDATA = 224;
constexpr const char* JOURNALSUFFIX = ".journal";
// A journal is started afresh (a begin record and the tables as they stand)
// once it is this long, so that reading it back stays quick and a long
// session cannot fill the disk: about 290 moves.
constexpr long JOURNALBOUND = 256L * 1024;

// What a journal holds, read without changing anything in memory.
struct JournalContents {
    int changes = 0;          // changes to the study (moves, take-backs, lines, names)
    int records = 0;          // whole, sound records; a torn or damaged tail is left out
    double since = -1;        // time of day of the first change (of the start when none)
    JournalMark mark = JournalMark::newstudy;
    char gamename[GAMENAMESIZE] = {};   // the study it began from ("" for none)
    bool pairchanged = false;           // that study's files changed on disk since
    bool unsaved = false;               // it holds changes no save took
};
// Reads a journal file already opened (platform journal number) into the
// recovery tables; false when it holds no sound beginning.
bool readjournalfile(int journal, JournalContents& contents);
// The study read last by readjournalfile takes the place of the one in memory
// and is shown as it was.
void installrecovered();

// The study pair as this program last loaded or saved it, to tell whether
// another program has saved over it since.
void stamppair(const char* gamefile, const char* linefile);
bool pairchangedsince(const char* gamefile, const char* linefile);

}  // namespace lw
