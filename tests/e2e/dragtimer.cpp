// Drags on the board of the program's window, each begun a given time after
// the frame that showed the drop before it, as a hand repeats them quickly;
// the time from each release to the frame that shows the drop recorded.
//
//   linewise_dragtimer WINDOW DRAGS GAP-MS[,GAP-MS...]
//
// The window is the program's at its default scale (the screen at 16,16,
// each screen pixel 2x4). The drags are knights' moves back and forth (g1-f3,
// g8-f6, f3-g1, f6-g8, ...), at a hand's pace through the XTEST extension as
// real input: onto the piece, 30 ms later the press, four steps 16 ms apart
// (a mouse reports 60 times a second), the release 16 ms after the last.
// After each release the side panel's node number is looked at every 0.2 ms
// until it changes (the drop shown) or three seconds have passed. Each drop
// rings the bell, so every drag but the first begins GAP-MS after a bell
// (the gaps given taken in turn).
// Prints a line for each drag, "shown MS" (from the release) or "not
// shown"; whether every drop was recorded the side panel tells at the end.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void pause(double ms) {
    const double until = now() + ms;
    while (now() < until) usleep(100);
}

// The window pixel under the middle of a square ("g1").
void squarepoint(const char* name, int& x, int& y) {
    const int file = name[0] - 'a', rank = name[1] - '0';
    x = 16 + 2 * (file * 60 + 30) + 1;
    y = 16 + 4 * ((8 - rank) * 25 + 12) + 2;
}

// The node number's digits: row 3, columns 78 to 80 of the side panel.
constexpr int NODEX = 16 + 2 * 616, NODEY = 16 + 4 * 16, NODEW = 2 * 24, NODEH = 4 * 8;

bool samepixels(XImage* a, XImage* b) {
    for (int y = 0; y < NODEH; ++y)
        for (int x = 0; x < NODEW; ++x)
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: linewise_dragtimer WINDOW DRAGS GAP-MS[,GAP-MS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int drags = std::atoi(argv[2]);
    double gaps[16];
    int ngaps = 0;
    for (const char* p = argv[3]; *p != 0 && ngaps < 16;) {
        char* end = nullptr;
        gaps[ngaps++] = std::strtod(p, &end);
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p != 0) break;
    }
    if (ngaps == 0) return 2;
    int rootx = 0, rooty = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootx, &rooty, &child);
    const int screen = DefaultScreen(display);
    const auto point = [&](int x, int y) {
        XTestFakeMotionEvent(display, screen, rootx + x, rooty + y, CurrentTime);
        XFlush(display);
    };
    const char* cycle[4][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    XImage* before = XGetImage(display, window, NODEX, NODEY, NODEW, NODEH, AllPlanes, ZPixmap);
    if (before == nullptr) return 1;
    int shown = 0;
    for (int i = 0; i < drags; ++i) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        squarepoint(cycle[i % 4][0], ax, ay);
        squarepoint(cycle[i % 4][1], bx, by);
        point(ax, ay);
        pause(30);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        for (int step = 1; step <= 4; ++step) {
            pause(16);
            point(ax + (bx - ax) * step / 4, ay + (by - ay) * step / 4);
        }
        pause(16);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        const double released = now();
        bool changed = false;
        while (!changed && now() - released < 3000) {
            XImage* image = XGetImage(display, window, NODEX, NODEY, NODEW, NODEH, AllPlanes, ZPixmap);
            if (image == nullptr) return 1;
            changed = !samepixels(image, before);
            if (changed) {
                XDestroyImage(before);
                before = image;
            } else {
                XDestroyImage(image);
                usleep(200);
            }
        }
        if (changed) {
            ++shown;
            std::printf("shown %.2f\n", now() - released);
        } else {
            std::printf("not shown\n");
        }
        std::fflush(stdout);
        pause(gaps[i % ngaps]);
    }
    XDestroyImage(before);
    XCloseDisplay(display);
    return shown == drags ? 0 : 1;
}
