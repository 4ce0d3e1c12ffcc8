// The journal of unsaved changes: every change to the study in memory is
// appended to a file beside the study files and brought to the disk as soon
// as the frame that shows it is drawn, so that a program killed, cut off or
// logged out loses nothing; the next start offers to recover it.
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
// synced, a step or line switch (only the position shown) is written.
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
