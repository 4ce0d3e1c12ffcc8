// Input: the mouse driver (functions 0 to 5 of interrupt 33h over the host
// pointer), the window's close request and the keyboard's type-ahead buffer.
//
// The mouse:
//
// Host events wait in a queue until the program reads the mouse; one read
// takes in either the motion up to the next change of the buttons or that
// change, so that events that arrived in one burst are seen one state at a
// time, as polls in step with the hand would see them: the pointer arriving
// on a piece, then the press on it, then the drag, then the release.
#include "platform/input.h"

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace lw {

namespace {

struct MouseEvent {
    int16_t x, y;
    uint8_t buttons;
    bool offscreen;  // the host pointer stood outside the screen (clamped to its edge)
    bool shift;
};

constexpr int QUEUESIZE = 256;

struct Mouse {
    int counter = -1;  // 0 shown, below 0 hidden
    int x = 0, y = 0;
    int buttons = 0;
    int pressx = 0, pressy = 0;  // at the most recent left press
    bool offscreen = false;      // at the last event taken in
    bool shift = false;          // at the last event taken in
    bool inside = false;         // host pointer over the screen
    MouseEvent queue[QUEUESIZE];
    int head = 0, count = 0;
    // After a reset the next read shows where the pointer is, before what
    // came in meanwhile is taken in; resetx, resety: where it was before.
    bool held = false;
    int resetx = -1, resety = -1;
};

Mouse m;

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Take in one queued event; true when it changed the buttons.
bool applyone() {
    const MouseEvent e = m.queue[m.head];
    m.head = (m.head + 1) % QUEUESIZE;
    --m.count;
    const bool moved = e.x != m.x || e.y != m.y;
    m.x = e.x, m.y = e.y;
    m.offscreen = e.offscreen;
    m.shift = e.shift;
    if (moved && m.counter >= 0 && m.inside) markchanged();
    if (e.buttons == m.buttons) return false;
    if ((e.buttons & 1) && !(m.buttons & 1)) m.pressx = e.x, m.pressy = e.y;
    m.buttons = e.buttons;
    return true;
}

// True when the next queued event changes the buttons.
bool buttonsnext() { return m.count > 0 && m.queue[m.head].buttons != m.buttons; }

void applyuptobutton() {
    if (buttonsnext()) {
        applyone();
        return;
    }
    while (m.count > 0 && !buttonsnext()) applyone();
}

// Queues a host event; a move that follows a pure move replaces it: only
// button changes must stay apart.
void queueevent(const MouseEvent& e) {
    if (m.count > 0) {
        MouseEvent& last = m.queue[(m.head + m.count - 1) % QUEUESIZE];
        const int before = m.count > 1 ? m.queue[(m.head + m.count - 2) % QUEUESIZE].buttons : m.buttons;
        if (last.buttons == before && e.buttons == last.buttons) {
            last = e;
            return;
        }
    } else if (e.buttons == m.buttons && e.x == m.x && e.y == m.y && e.offscreen == m.offscreen) {
        return;
    }
    if (m.count == QUEUESIZE) applyone();  // a full queue drops nothing: the oldest is taken in
    m.queue[(m.head + m.count) % QUEUESIZE] = e;
    ++m.count;
}

// Where the pointer is drawn: where the hand has put it, also while the
// program is in a wait and reads nothing (a flash, a pause, a message), as a
// driver moves its pointer on its own; the reads still take the events in
// one state at a time.
void drawnat(int& x, int& y) {
    if (m.count > 0) {
        const MouseEvent& last = m.queue[(m.head + m.count - 1) % QUEUESIZE];
        x = last.x, y = last.y;
    } else {
        x = m.x, y = m.y;
    }
}

}  // namespace

void mousereset() { m = Mouse{}; }

void mouseevent(int x, int y, int buttons) {
    const bool offscreen = x < 0 || y < 0 || x >= SCREENW || y >= SCREENH;
    MouseEvent e{static_cast<int16_t>(clampi(x, 0, SCREENW - 1)), static_cast<int16_t>(clampi(y, 0, SCREENH - 1)),
                 static_cast<uint8_t>(buttons & 3), offscreen, (buttons & SHIFTHELD) != 0};
    int wasx = 0, wasy = 0, nowx = 0, nowy = 0;
    drawnat(wasx, wasy);
    queueevent(e);
    drawnat(nowx, nowy);
    if ((nowx != wasx || nowy != wasy) && m.counter >= 0 && m.inside) markchanged();
}

void mouseinside(bool inside) {
    if (inside != m.inside && m.counter >= 0) markchanged();
    m.inside = inside;
}

bool mousequeued() { return m.count > 0; }

bool mouseoffscreen() { return m.offscreen; }

bool mouseshift() { return m.shift; }

bool pointervisible() { return m.counter >= 0 && m.inside; }

void pointerposition(int& x, int& y) { drawnat(x, y); }

int mousecounter() { return m.counter; }

void mousedriver(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
    switch (ax) {
    case 0:  // reset: pointer hidden, in the middle, press record cleared
        // What the host has sent and the program has not read yet comes after
        // the reset: it stays queued, and the read after the reset still sees
        // the pointer where the program puts it, so that a drag begun while
        // the program was busy is seen from its start.
        if (m.counter >= 0 && m.inside) markchanged();
        if (!m.held) m.resetx = m.x, m.resety = m.y;  // a second reset keeps the first's
        m.held = true;
        m.counter = -1;
        m.x = SCREENW / 2, m.y = SCREENH / 2;
        m.pressx = 0, m.pressy = 0;
        ax = -1;  // driver installed
        bx = 2;   // two buttons
        break;
    case 1:  // show: the counter rises, but never above 0
        if (m.counter < 0) {
            ++m.counter;
            if (m.counter == 0 && m.inside) markchanged();
        }
        break;
    case 2:  // hide
        if (m.counter == 0 && m.inside) markchanged();
        --m.counter;
        break;
    case 3:  // position and buttons
        platform().service();
        if (m.held)
            m.held = false;
        else
            applyuptobutton();
        bx = static_cast<int16_t>(m.buttons);
        cx = static_cast<int16_t>(m.x);
        dx = static_cast<int16_t>(m.y);
        break;
    case 4:  // move the pointer
        m.x = clampi(cx, 0, SCREENW - 1);
        m.y = clampi(dx, 0, SCREENH - 1);
        if (m.counter >= 0 && m.inside) markchanged();
        // Put back where it was before a reset, the host's pointer is there or
        // has moved on since: it is not sent back.
        if (m.x != m.resetx || m.y != m.resety) platform().pointerset(m.x, m.y);
        m.resetx = m.resety = -1;
        break;
    case 5:  // button press information (left button only here)
        if (bx == 0) {
            cx = static_cast<int16_t>(m.pressx);
            dx = static_cast<int16_t>(m.pressy);
        }
        bx = static_cast<int16_t>(m.buttons);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- closing the window

namespace {
bool closeguard = false, closepending = false;
}  // namespace

void closereset() { closeguard = closepending = false; }

void guardclose(bool on) { closeguard = on; }
bool closeguarded() { return closeguard; }
bool closerequested() { return closepending; }
void clearcloserequest() { closepending = false; }

void requestclose() {
    if (!closeguard) endprogram(0);
    closepending = true;
}

// ---------------------------------------------------------------- keyboard

namespace {
constexpr int KEYBUFFER = 64;
Key keys[KEYBUFFER];
int keyhead = 0, keycount = 0;
}  // namespace

void keyboardreset() { keyhead = keycount = 0; }

void keyevent(Key key) {
    if (key.none() || keycount == KEYBUFFER) return;  // a full buffer drops the key, as the BIOS does
    keys[(keyhead + keycount) % KEYBUFFER] = key;
    ++keycount;
}

bool keyqueued() { return keycount > 0; }

Key inkey() {
    platform().service();
    if (keycount == 0) return Key{};
    const Key k = keys[keyhead];
    keyhead = (keyhead + 1) % KEYBUFFER;
    --keycount;
    return k;
}

bool takeescape() {
    platform().service();
    for (int i = 0; i < keycount; ++i) {
        const Key k = keys[(keyhead + i) % KEYBUFFER];
        if (k.extended() || k.code() != 27) continue;
        for (int j = i; j + 1 < keycount; ++j) keys[(keyhead + j) % KEYBUFFER] = keys[(keyhead + j + 1) % KEYBUFFER];
        --keycount;
        return true;
    }
    return false;
}

Key waitkey() {
    for (;;) {
        const Key k = inkey();
        if (!k.none()) return k;
    }
}

namespace {

int readlinewith(char* buffer, int capacity, bool* escaped) {
    int len = 0;
    const bool wasshown = cursorshown();
    showcursor(true);
    for (;;) {
        const Key k = waitkey();
        if (k.extended()) continue;
        const uint8_t c = k.code();
        if (c == 13) break;
        if (c == 27 && escaped != nullptr) {
            *escaped = true;
            len = 0;
            break;
        }
        if (c == 8) {
            if (len == 0) continue;
            --len;
            int row = cursorrow(), col = cursorcol() - 1;
            if (col < 1) row = row > 1 ? row - 1 : 1, col = TEXTCOLS;
            locate(row, col);
            writechar(' ');
            locate(row, col);
            continue;
        }
        if (c < 32 || c == 127 || len >= capacity - 1) continue;
        buffer[len++] = static_cast<char>(c);
        writechar(c);
    }
    buffer[len] = 0;
    showcursor(wasshown);
    return len;
}

}  // namespace

int readline(char* buffer, int capacity) { return readlinewith(buffer, capacity, nullptr); }

int readline(char* buffer, int capacity, bool& escaped) {
    escaped = false;
    return readlinewith(buffer, capacity, &escaped);
}

}  // namespace lw
