// The emulated PC that the rest of the program talks to.
//
// Everything outside src/platform uses only the free functions declared here:
// a 640x200 two-colour graphics screen and an 80x25 colour text screen in 8x8
// character cells, the mouse driver's functions 0 to 5, a keyboard with a
// type-ahead buffer, the time-of-day clock, the bell, record files and the
// printer. Where the host comes in (window, sound, real time, sleeping), the
// calls go through one small interface, Platform, with two implementations:
// the SDL window of the product and a headless test platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

// ---------------------------------------------------------------- errors
// A failing step hands its error number to the installed handler, which ends
// the program, asks for the step to be tried again, or lets it go on with the
// step after it.
enum class Resume : uint8_t { retry, next };
using ErrorHandler = Resume (*)(int errnum);
void seterrorhandler(ErrorHandler handler);
Resume raiseerror(int errnum);

// Flags the handler sets for the file error a step met, for the step to read.
extern int16_t notfoundflag;     // 53
extern int16_t badnameflag;      // 64
extern int16_t unavailableflag;  // 68
extern int16_t accessflag;       // 75
extern int16_t nopathflag;       // 76

// The file-error flags as they stand, to be put back: commands other than the
// save and the load leave no flag behind that those two would take as theirs.
struct FileFlags {
    int16_t notfound, badname, unavailable, access, nopath;
};
FileFlags fileflags();
void restorefileflags(const FileFlags& flags);

// Thrown by endprogram and caught by the program entry (and by tests).
struct ProgramEnd {
    int status;
};
[[noreturn]] void endprogram(int status);

// Report on standard error (for failures the handler does not know).
void reporterror(const char* text);

// ---------------------------------------------------------------- display
constexpr int TEXTMODE = 0;      // 80x25, 16 colours
constexpr int GRAPHICSMODE = 2;  // 640x200, two colours
constexpr int SCREENW = 640, SCREENH = 200, SCREENBYTES = SCREENW / 8 * SCREENH;
constexpr int TEXTROWS = 25, TEXTCOLS = 80;

void screenmode(int mode);  // switch mode: clears the screen, default colours
int currentmode();
void cls();                 // graphics: only the drawing region while one is set
void locate(int row, int col);
int cursorrow();
int cursorcol();            // 81 means "past the last column": the next character wraps
void showcursor(bool on);
bool cursorshown();
void textcolor(int fg, int bg, int border);
int bordercolor();

void writechar(uint8_t ch);
void writetext(const char* text);
void writetext(const char* text, size_t len);
void lineend();             // on row 24 or 25 scrolls rows 1 to 24 up by one row
void tabto(int col);        // to column col of this row, or of the next one when past it
void writenumber(long n);   // number format: " 7 ", "-7 "
int numbertext(long n, char* out);  // " 7" or "-7", no trailing blank; returns the length
int screenchar(int row, int col);   // character shown at a text position

// Drawing region (clip rectangle, inclusive corners); graphics coordinates stay absolute.
void setview(int x1, int y1, int x2, int y2);
void clearview();
bool viewset();
// Draw an image (width, height, rows: the screen's own bitmap layout) by
// exclusive-or; raises error 5 and draws nothing when it leaves the drawing region.
void putxor(int x, int y, const uint8_t* image);
// Copy a screen rectangle into a buffer in image layout, and put such a buffer back.
void getimage(int x1, int y1, int x2, int y2, uint8_t* buffer, size_t capacity);
void putimage(int x, int y, const uint8_t* buffer);
// Video BIOS scroll of a text window (function 6 up, 7 down; rows and columns from 0).
void scrollwindow(int function, int lines, int attr, int top, int left, int bottom, int right);

void gettextscreen(uint8_t* buffer);        // 4,000 bytes: characters, then attributes
void puttextscreen(const uint8_t* buffer);

const uint8_t* graphicsmemory();   // 16,000 bytes, row after row, most significant bit leftmost
uint8_t textcharat(int row, int col);   // text mode memory
uint8_t textattrat(int row, int col);
uint32_t displaychanges();          // counts every visible change (for presenting frames)

// The picture as the user sees it, 640x200 pixels of 0xRRGGBB; with overlays the
// mouse pointer and a visible text cursor are drawn on top.
void renderscreen(uint32_t* pixels, bool overlays);
uint32_t palettecolor(int index);

// ---------------------------------------------------------------- mouse
// The driver's interrupt 33h interface: AX selects the function.
void mousedriver(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
int mousecounter();   // visibility counter: 0 shown, below 0 hidden
// A driver function that takes and gives nothing more (0 reset, 1 show, 2 hide).
inline void mousecall(int16_t function) {
    int16_t bx = 0, cx = 0, dx = 0;
    mousedriver(function, bx, cx, dx);
}
// Whether the pointer stood outside the screen at the last read of position
// and buttons (function 3 then gives the nearest edge pixel). With a button
// held, the host keeps reporting the pointer beyond the window's edges.
bool mouseoffscreen();

// ---------------------------------------------------------------- closing the window
// A close request (the window's close button) ends the program at once,
// unless the program guards it: then it waits for the program to ask.
void guardclose(bool on);
bool closeguarded();
bool closerequested();      // a guarded request is waiting
void clearcloserequest();

// ---------------------------------------------------------------- keyboard
struct Key {
    uint8_t len = 0;  // 0 none, 1 a character, 2 extended (NUL and the scan code)
    char ch[2] = {0, 0};
    bool none() const { return len == 0; }
    bool extended() const { return len == 2; }
    uint8_t code() const { return static_cast<uint8_t>(len == 2 ? ch[1] : ch[0]); }
};
inline Key charkey(uint8_t c) {
    Key k;
    k.len = 1;
    k.ch[0] = static_cast<char>(c);
    return k;
}
inline Key scankey(uint8_t scan) {
    Key k;
    k.len = 2;
    k.ch[1] = static_cast<char>(scan);
    return k;
}
Key inkey();                          // one key without waiting
Key waitkey();                        // polls inkey until a key arrives
bool takeescape();                    // an Esc typed is taken out of the buffer; other keys stay for later
int readline(char* buffer, int capacity);  // echoed line up to Enter; returns its length

// ---------------------------------------------------------------- clock, bell
double timer();   // seconds since local midnight
long today();     // the local date as days since 1 January 1970
double clockreading();  // the same without the poll timer() makes first
// Waits until the clock has passed the given number of whole seconds (across midnight too).
void waitseconds(long seconds);
void beep();

// ---------------------------------------------------------------- memory
// A step that reserves working memory (error 7 when there is none).
bool claimmemory(size_t bytes);

// ---------------------------------------------------------------- files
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

// ---------------------------------------------------------------- journals
// A journal of unsaved changes: a file in the current directory that grows
// by whole records. It is locked (flock) for as long as its program has it
// open, so a later start tells a journal left behind from one in use.
constexpr int JOURNALNAMESIZE = 96;
// A new journal: its first bytes are written under a temporary name and
// brought to the disk, then the file takes the name (replacing what had it).
int startjournal(const char* name, const void* data, long len);  // journal number, 0 on failure
bool appendjournal(int journal, const void* data, long len, bool sync);  // false on failure
void closejournal(int journal, bool remove);   // the lock goes; with remove, the file too
bool journaltaken(const char* name);           // the name is held by a running program
// Journals left behind (names ending in suffix, in the current directory)
// that no running program holds; up to max names.
int leftoverjournals(const char* suffix, char names[][JOURNALNAMESIZE], int max);
int openleftover(const char* name);            // locked for this program; 0 when in use or gone
long readjournal(int journal, long offset, void* buffer, long len);  // bytes read, -1 on failure
long journalsize(int journal);
// Renamed to name.aside (or name.aside2 ...), kept, and closed; the new name in newname.
bool setjournalaside(int journal, char* newname, int capacity);

// A file read whole without the handler: its length, or -1 when it cannot be read.
long readquietly(const char* name, void* buffer, long capacity);

// Study pairs written while a lock on their folder is held, so that two
// programs never mix their renames; a save killed half-way is finished or
// rolled back by settleleftovers, which removes its temporaries.
int lockfolder(const char* name);   // the folder of the named file; 0 on failure
void unlockfolder(int lock);
int settleleftovers();              // the current directory; how many saves were settled

// ---------------------------------------------------------------- signals that end the program
// Terminate and hang-up (logout, shutdown) are noted, for the program to end
// in good order at its next poll.
void watchendsignals();
int endsignal();                    // the signal that came, 0 for none

// ---------------------------------------------------------------- printer
// Each is false when the user gave the failed step up: nothing more of this
// listing should be printed.
bool printtext(const char* text);
bool printlineend();
bool printtab(int col);
// Printing is over for now: what was printed is in the printer file, or
// handed to the printer command, which has finished. False while the command
// still runs: nothing waits for it here, so ask again (or printstop).
bool printend();
// Printing is given up: the printer file is closed, a printer command is ended.
void printstop();
constexpr int PRINTERBUSY = -1;  // Platform::printerend: the printer command still runs

// ---------------------------------------------------------------- the host's settings and files
// A setting from the environment (LINEWISE_ENGINE...), null when not set or empty.
const char* hostsetting(const char* name);
// Part of a file named by a path of the host ("/" between folders): bytes
// read from offset, 0 past its end, -1 when it cannot be read.
long readhostfile(const char* path, long offset, void* buffer, long len);

// ---------------------------------------------------------------- an outside program
// One program run beside this one (a chess engine), its standard input and
// output joined to this one by pipes. What it writes is gathered at the
// platform's polls while it is watched, and a wait of the platform ends
// when it writes, so a program waiting for it sleeps as long as it would.
// The program is any program: it may hang, die or write anything.
enum class ChildStart : uint8_t { started, notfound, failed };
ChildStart childstart(const char* const* argv);  // argv[0] looked up on PATH when it has no "/"
bool childrunning();                 // started and not yet known to have ended
bool childwrite(const char* text);   // false when it has gone
// Gathered output, taken out: bytes, 0 when there is none, -1 once it has
// ended and all was taken.
int childread(char* buffer, int capacity);
void childwatch(bool on);            // whether polls gather and waits end for it
// Ends it: `farewell` written to it, then after `grace` seconds SIGTERM, after
// another `grace` SIGKILL; it is reaped in every case (also after it died).
void childend(const char* farewell, double grace);

// ---------------------------------------------------------------- text helpers
double numericvalue(const char* text);  // leading numeric part, 0 when none
long roundeven(double value);           // halves to the even neighbour
// The character each code of the screen's font (code page 437) shows, as a
// Unicode code point.
extern const uint16_t cp437unicode[256];

// ================================================================ the seam
enum class Device : uint8_t { open, read, write, mkdir, printer, memory, sync, close, rename };

class Platform {
public:
    virtual ~Platform() = default;
    // Called at every poll (mouse, keyboard, clock): gather host input, present
    // the screen when it changed, and rest briefly when nothing is going on.
    virtual void service() = 0;
    virtual double clock() = 0;  // seconds since local midnight
    virtual long date();         // today's local date, days since 1 January 1970
    virtual void bell() = 0;
    virtual void pointerset(int x, int y) { (void)x, (void)y; }  // the program moved the pointer
    // Injected failure for a device step (tests); 0 for none.
    virtual int fault(Device device, const char* name) { (void)device, (void)name; return 0; }
    // Printer output: 0 or an error number.
    virtual int printer(const char* text, size_t len);
    virtual void printerclose();
    virtual int printerend();  // 0, an error number or PRINTERBUSY; never waits
    // The folders where files shipped with the program are looked for after
    // the current directory, in order: fills folders, returns how many.
    virtual int datafolders(const char* folders[], int max);
    // Show what the screen holds now, not only when the next frame is due.
    virtual void showframe() {}
};

constexpr int MAXDATAFOLDERS = 4;
constexpr int FOLDERPATHMAX = 4096;

// The data folders for a program at the absolute path exe: the setting
// (LINEWISE_DATA) when not empty, data/ beside the program when it exists (a
// build tree), ../share/linewise from the program's folder (an installed
// program, wherever it was installed), then the configured folder (or the
// LINEWISE_DATA_DEFAULT setting in its place, none when empty); each once.
int searchfolders(const char* exe, const char* setting, const char* configured, char out[][FOLDERPATHMAX], int max);

void setplatform(Platform* p);
Platform& platform();

// Feeding the machine (used by the platform implementations only).
void machinereset();                          // state of a machine just switched on
void mouseevent(int x, int y, int buttons);   // host pointer moved or buttons changed (x, y may lie off the screen)
void requestclose();                          // the user asked to close the window
void mouseinside(bool inside);                // whether the host pointer is over the screen
bool mousequeued();                           // events waiting for a mouse read
void keyevent(Key key);                       // a key for the type-ahead buffer
bool keyqueued();

}  // namespace lw
