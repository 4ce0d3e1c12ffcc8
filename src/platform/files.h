// Record files, text files, folders and files written whole on the host
// file system, and the folder locks of study saves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

// Names use "\" between directories; a name that differs only in letter case
// is used when the exact one does not exist. Files opened for reading are
// looked for in the current directory, then in the program's data folder.
// Every failure goes to the error handler; after "go on" the call returns 0/false.
int openrecords(const char* name, int reclen, bool create);  // file number, 0 on failure
// Open for records a file the caller knows has no name in any letter case
// yet: made under exactly this name, without a look through its folder.
int createrecords(const char* name, int reclen);
bool getrecord(int file, long recno, void* buffer);  // false past the end (rest zero-filled)
void putrecord(int file, long recno, const void* buffer);
long filelength(int file);
long readblock(int file, long offset, void* buffer, long len);  // bytes read
void cutfile(int file, long bytes);                 // the file ends after that many bytes
int opentext(const char* name);                     // sequential reading
bool readitem(int file, char* buffer, int capacity);  // one comma-separated item
bool endoffile(int file);
void closefile(int file);            // a replacement not yet installed is dropped
void closeallfiles();
void makedirectory(const char* name);
bool isdirectory(const char* name);                 // in the current directory, any letter case
bool isfile(const char* name);                      // a file there, any letter case; asks no handler
void syncfile(int file);                            // what was written is on the disk
// A record written and brought to the disk without the error handler: 0, or
// the error number of the failure, for the caller to deal with.
int trywriterecord(int file, long recno, const void* buffer);
// Every file in a folder of the current directory (found in any letter
// case), by name; false when there is no such folder.
bool folderfiles(const char* folder, void (*visit)(const char* name, void* context), void* context);
// Everything written to the files of a folder's disk is on it, and so is the folder.
void syncfolderdisk(const char* folder);

// Files written whole. Each is written under a temporary name in the folder
// of the file it replaces and reaches the disk before it takes that file's
// name; a set of them takes their names together or not at all, so an older
// file is never left half written or out of step with the others.
int openreplacement(const char* name);  // file number, 0 on failure
bool writeblock(int file, long offset, const void* buffer, long len);  // false on failure
bool finishreplacement(int file);       // on the disk and closed; false on failure
bool installreplacements(const int* files, int count);  // false: the older files as they were
int failedreplacement();   // after a failed install: which of the set failed, -1 for none
void dropreplacement(int file);         // the temporary removed

// A file read whole without the handler: its length, or -1 when it cannot be read.
long readquietly(const char* name, void* buffer, long capacity);

// What tells one state of a file on the disk from another: its size, times
// of change (nanoseconds) and inode. A save that replaces the file, or any
// program that writes it, gives another stamp; but the disk's clock moves
// in ticks, so a file written again within a tick of the stamp may keep it:
// a `recent` file (changed within the last two seconds) is not to be taken
// as unchanged by its stamp alone.
struct FileStamp {
    int64_t size = 0, modified = 0, changed = 0;
    uint64_t inode = 0;
    bool recent = false;
    bool operator==(const FileStamp& o) const {
        return size == o.size && modified == o.modified && changed == o.changed && inode == o.inode;
    }
};
// The regular files of a host folder ("/" between folders; "." is the
// current directory), each by name with its stamp; false when the folder
// cannot be read. Asks no handler.
bool hostfolderfiles(const char* folder, void (*visit)(const char* name, const FileStamp& stamp, void* context),
                     void* context);
// Whether two host folders are one (the same folder by another path).
bool samehostfolder(const char* a, const char* b);

// Study pairs written while a lock on their folder is held, so that two
// programs never mix their renames; a save killed half-way is finished or
// rolled back by settleleftovers, which removes its temporaries.
int lockfolder(const char* name);   // the folder of the named file; 0 on failure
void unlockfolder(int lock);
int settleleftovers();              // the current directory; how many saves were settled

}  // namespace lw
