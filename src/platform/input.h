// Input: the mouse driver's functions 0 to 5, the window's close request and
// the keyboard with its type-ahead buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lw {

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
// Whether a Shift key was held at the last read of position and buttons. The
// host gives it with the buttons (the bit SHIFTHELD of mouseevent's buttons).
bool mouseshift();
constexpr int SHIFTHELD = 4;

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
// The same, where Esc leaves the question: then `escaped` is set and the line is empty.
int readline(char* buffer, int capacity, bool& escaped);

}  // namespace lw
