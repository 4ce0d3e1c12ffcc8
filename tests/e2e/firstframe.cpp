// Time from starting a program to its first picture in its window: the time
// until a pixel that is not black shows in the window's region
// WxH+X+Y, looked for every millisecond in what the X server holds.
//
//   linewise_firstframe REGION PROGRAM [ARGS...]
//   linewise_firstframe --move WINDOW PX PY REGION
//
// The second form is the time from a pointer motion to a frame: the pointer
// is put at (PX,PY) of the window, and the time until the region changes is
// printed.
//
// Prints the milliseconds on standard output and leaves the program running;
// its process number goes to standard error as "pid N", and so does the
// program's own output.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// A window that is not viewable yet answers an image request with an error.
int ignore(Display*, XErrorEvent*) { return 0; }

bool lit(Display* display, Window w, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (int j = 0; j < height && !found; ++j)
        for (int i = 0; i < width && !found; ++i) found = (XGetPixel(image, i, j) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return found;
}

}  // namespace

// --move WINDOW PX PY REGION: the pointer is put at (PX,PY) of the window;
// the time until the region of the window changes from what it held.
int aftermove(Display* display, int argc, char** argv) {
    int w = 0, h = 0, x = 0, y = 0;
    if (argc != 6 || std::sscanf(argv[5], "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
        std::fprintf(stderr, "usage: linewise_firstframe --move WINDOW PX PY WxH+X+Y\n");
        return 2;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    XImage* before = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                               ZPixmap);
    if (before == nullptr) return 1;
    const double start = now();
    XWarpPointer(display, None, window, 0, 0, 0, 0, std::atoi(argv[3]), std::atoi(argv[4]));
    XFlush(display);
    while (now() - start < 2000) {
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) break;
        bool changed = false;
        for (int j = 0; j < h && !changed; ++j)
            for (int i = 0; i < w && !changed; ++i) changed = XGetPixel(image, i, j) != XGetPixel(before, i, j);
        XDestroyImage(image);
        if (changed) {
            std::printf("%.2f\n", now() - start);
            return 0;
        }
        usleep(200);
    }
    std::fprintf(stderr, "linewise_firstframe: the region did not change within 2 s\n");
    return 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--move") == 0) {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return 1;
        XSetErrorHandler(ignore);
        return aftermove(display, argc, argv);
    }
    int w = 0, h = 0, x = 0, y = 0;
    if (argc < 3 || std::sscanf(argv[1], "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
        std::fprintf(stderr, "usage: linewise_firstframe WxH+X+Y PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "linewise_firstframe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(2, 1);  // the figure alone on standard output, which a caller may read to its end
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::fprintf(stderr, "pid %d\n", static_cast<int>(pid));
    Window window = 0;
    while (now() - start < 10000) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            // The program's window, not the small helper windows a toolkit makes.
            if (e.type == CreateNotify && e.xcreatewindow.width >= x + w && e.xcreatewindow.height >= y + h)
                window = e.xcreatewindow.window;
        }
        if (window != 0 && lit(display, window, x, y, w, h)) {
            std::printf("%.1f\n", now() - start);
            return 0;
        }
        usleep(1000);
    }
    std::fprintf(stderr, "linewise_firstframe: nothing showed within 10 s\n");
    return 1;
}
