// A message sent to a window that is already gone, whose error reaches the
// X library only after the platform has closed its window and SDL: the
// program must still end with its own status, not the X library's 1.
//
//   linewise_lateerror
//
// SDL sends such messages itself (to wake its event wait) over a connection
// it closes last; this sends one over a connection of its own and reads the
// error after the platform is gone, which is as late as it can come.
#include <X11/Xlib.h>

#include <cstdio>

#include "platform/sdlplatform.h"

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "linewise_lateerror: cannot open the display\n");
        return 1;
    }
    auto* platform = new lw::SdlPlatform;
    if (!platform->open()) return 1;
    platform->service();

    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &e);
    XFlush(display);

    delete platform;
    XSync(display, False);  // the BadWindow error is handled here
    XCloseDisplay(display);
    std::puts("ended normally");
    return 0;
}
