// Journal files: locked, growing by whole records, left behind by a program
// that did not end in good order.
#pragma once

#include <cstdint>



namespace lw {

// A journal of unsaved changes: a file in the current directory that grows
// by whole records. It is locked (flock) for as long as its program has it
// open, so a later start tells a journal left behind from one in use. Every
// step on its file (open, lock, write, sync, rename) goes through the
// platform's fault seam, as the study files' steps do.
constexpr int JOURNALNAMESIZE = 96;
// A new journal: its first bytes are written under a temporary name
// (NAME.PID.tmp, locked from the moment it has that name) and brought to the
// disk, then the file takes the name (replacing what had it).
int startjournal(const char* name, const void* data, long len);  // journal number, 0 on failure
bool appendjournal(int journal, const void* data, long len);     // written (not yet synced); false on failure
bool syncjournal(int journal);                                    // what was appended is on the disk
void closejournal(int journal, bool remove);   // the lock goes; with remove, the file too
// The name is held by a running program, or by something that is no journal
// file (a FIFO, a device, a folder).
bool journaltaken(const char* name);
// Journals left behind (names ending in suffix, in the current directory)
// that no running program holds; up to max names. A file larger than any
// journal this program writes is passed over, and so is anything under such
// a name that is not a regular file.
int leftoverjournals(const char* suffix, char names[][JOURNALNAMESIZE], int max);
// Temporaries of journals (names ending in suffix, then .PID.tmp) whose
// program died before they took their names: removed; how many.
int clearjournaltemps(const char* suffix);
int openleftover(const char* name);            // locked for this program; 0 when in use, gone or no file
long readjournal(int journal, long offset, void* buffer, long len);  // bytes read, -1 on failure
long journalsize(int journal);
// Renamed to name.aside (or name.aside2 ...), kept, and closed; the new name in newname.
bool setjournalaside(int journal, char* newname, int capacity);

}  // namespace lw
