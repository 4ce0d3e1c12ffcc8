// The emulated PC's seam with the host.
//
// The rest of the program talks to the machine through the headers of this
// folder, one a device (display.h, input.h, clock.h, sound.h, files.h,
// journalfile.h, printer.h, child.h, hostsettings.h, signals.h, errors.h,
// text.h). Where the host comes in (window, sound, real time, sleeping,
// injected faults), those calls go through one small interface, Platform,
// with two implementations: the SDL window of the product and a headless
// test platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input.h"

namespace lw {

constexpr int PRINTERBUSY = -1;  // Platform::printerend: the printer command still runs

enum class Device : uint8_t { open, read, write, mkdir, printer, memory, sync, close, rename, lock };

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
