#include "platform/sdlplatform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <unistd.h>

#include "platform/child.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "platform/machine.h"
#include "platform/signals.h"
#include "platform/soundcard.h"
#include "platform/soundserver.h"

namespace lw {

extern const uint16_t cp437unicode[256];
extern const int windowiconsize;
extern const uint8_t windowicon[];

// At the end of this file, after the X11 headers.
void toleratewakeuprace();
// The window's X connection and its file, when the window is an X11 one (else null).
void* xconnection(SDL_Window* window, int& fd);
// Nothing has come in on the connection that is not yet handled.
bool xidle(void* display);

namespace {

// ---------------------------------------------------------------- bell

constexpr int AUDIORATE = 22050;
constexpr int AUDIOBUFFER = 512;               // samples SDL's device takes at a time
constexpr int TONESAMPLES = AUDIORATE / 8;     // an eighth of a second
// Silence after the tone on SDL's device: once the queue is empty, the tone
// has gone through the device's buffers and has been heard, and the device
// can close.
constexpr int TAILSAMPLES = 2 * AUDIOBUFFER;
int16_t tone[TONESAMPLES + TAILSAMPLES];

// An 880 Hz square wave, quietly, then the silent tail.
void maketone() {
    for (int i = 0; i < TONESAMPLES; ++i) tone[i] = ((i / (AUDIORATE / 880 / 2)) & 1) ? 2500 : -2500;
    for (int i = TONESAMPLES; i < TONESAMPLES + TAILSAMPLES; ++i) tone[i] = 0;
}

// SDL's device closes on a thread of its own: closing waits for the device's
// thread (and SDL's ALSA driver sleeps two buffers first), and the main
// thread must never wait for a sound device. Until it is closed, no other
// is opened.
SDL_atomic_t sdlclosing;

int closesdlaudio(void* device) {
    SDL_CloseAudioDevice(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(device)));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_AtomicSet(&sdlclosing, 0);
    return 0;
}

// ---------------------------------------------------------------- keyboard

// Keys that arrive as key presses rather than as typed text.
Key translatekey(const SDL_Keysym& s) {
    const bool numlock = (s.mod & KMOD_NUM) != 0;
    switch (s.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return charkey(13);
    case SDLK_BACKSPACE: return charkey(8);
    case SDLK_ESCAPE: return charkey(27);
    case SDLK_TAB: return charkey(9);
    case SDLK_UP: return scankey(72);
    case SDLK_DOWN: return scankey(80);
    case SDLK_LEFT: return scankey(75);
    case SDLK_RIGHT: return scankey(77);
    case SDLK_HOME: return scankey(71);
    case SDLK_END: return scankey(79);
    case SDLK_PAGEUP: return scankey(73);
    case SDLK_PAGEDOWN: return scankey(81);
    case SDLK_INSERT: return scankey(82);
    case SDLK_DELETE: return scankey(83);
    default: break;
    }
    if (!numlock) {
        switch (s.sym) {
        case SDLK_KP_8: return scankey(72);
        case SDLK_KP_2: return scankey(80);
        case SDLK_KP_4: return scankey(75);
        case SDLK_KP_6: return scankey(77);
        case SDLK_KP_7: return scankey(71);
        case SDLK_KP_1: return scankey(79);
        case SDLK_KP_9: return scankey(73);
        case SDLK_KP_3: return scankey(81);
        case SDLK_KP_0: return scankey(82);
        case SDLK_KP_PERIOD: return scankey(83);
        default: break;
        }
    }
    if (s.sym >= SDLK_F1 && s.sym <= SDLK_F10) return scankey(static_cast<uint8_t>(59 + (s.sym - SDLK_F1)));
    const bool ctrl = (s.mod & KMOD_CTRL) != 0 && (s.mod & KMOD_ALT) == 0;
    if (ctrl && s.sym >= SDLK_a && s.sym <= SDLK_z) return charkey(static_cast<uint8_t>(s.sym - SDLK_a + 1));
    return Key{};
}

// Typed text arrives as UTF-8: each character becomes its code page 437 code.
void typedtext(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t u = *p++;
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        if (more > 0) u &= 0x3F >> more;
        while (more-- > 0 && (*p & 0xC0) == 0x80) u = (u << 6) | (*p++ & 0x3F);
        if (u >= 32 && u < 127) {
            keyevent(charkey(static_cast<uint8_t>(u)));
            continue;
        }
        for (int c = 128; c < 256; ++c)
            if (cp437unicode[c] == u) {
                keyevent(charkey(static_cast<uint8_t>(c)));
                break;
            }
    }
}

// A sound server that speaks PulseAudio's protocol (PipeWire's does too),
// named in the environment or at its usual place.
bool soundservernamed() {
    if (std::getenv("PULSE_SERVER") != nullptr) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    char path[512];
    std::snprintf(path, sizeof path, "%s/pulse/native", runtime);
    return ::access(path, F_OK) == 0;
}

bool named(const char* driver, const char* name) { return SDL_strcasecmp(driver, name) == 0; }

// How the bell sounds here. A driver named in SDL_AUDIODRIVER is taken as
// asked: ALSA and PulseAudio are played to straight, any other through SDL.
// Otherwise a sound server where one is found, then a sound card; SDL's
// PipeWire driver where only PipeWire's own socket is there. Where there is
// nothing to play on the bell is silent (asking for audio where there is
// none only fills standard error with the sound libraries' complaints).
int bellway() {
    enum { none, server, card, sdl };
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver != nullptr && driver[0] != 0) {
        if (named(driver, "alsa")) return card;
        if (named(driver, "pulseaudio") || named(driver, "pulse")) return server;
        return sdl;
    }
    if (soundservernamed()) return server;
    if (soundcardnamed()) return card;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return none;
    char path[512];
    std::snprintf(path, sizeof path, "%s/pipewire-0", runtime);
    return ::access(path, F_OK) == 0 ? sdl : none;
}

// The screen is drawn into the window's own framebuffer (shared memory with
// the X server), and only the parts that changed are sent: a 640x200
// two-colour screen needs no graphics stack, and an OpenGL renderer without
// a GPU driver loads a software OpenGL library with a pool of threads and
// about a hundred megabytes.
void frugalrendering() {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The program sleeps until an event comes; it keeps no screen saver away.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
}

double seconds() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

// The window scale setting, "AxB": across and down.
void readscale(int& sx, int& sy) {
    const char* s = hostsetting("LINEWISE_SCALE");
    int a = 0, b = 0;
    if (s != nullptr && std::sscanf(s, "%dx%d", &a, &b) == 2 && a >= 1 && b >= 1 && a <= 8 && b <= 8) sx = a, sy = b;
}

// Video drivers that show nothing on a screen.
bool invisibledriver(const char* name) {
    return SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0 ||
           SDL_strncasecmp(name, "evdev", 5) == 0;
}

// Starts SDL's video with a driver that shows a window. A driver named in
// SDL_VIDEODRIVER is taken as it is (tests run with the invisible ones);
// otherwise SDL's drivers are tried in its own order, leaving out those that
// open invisible windows, which SDL would otherwise fall back to where no
// display is reachable (over ssh, on a text console), running unseen for ever.
bool startvideo() {
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named != nullptr && named[0] != 0) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        std::fprintf(stderr, "linewise: cannot start the display: %s\n", SDL_GetError());
        return false;
    }
    char reasons[1024] = "";
    size_t len = 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || invisibledriver(driver)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        if (len < sizeof reasons)
            len += static_cast<size_t>(std::snprintf(reasons + len, sizeof reasons - len, "%s%s: %s",
                                                     len > 0 ? "; " : "", driver, SDL_GetError()));
    }
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "linewise: no window can open here (DISPLAY %s%s, WAYLAND_DISPLAY %s%s): %s\n",
                 x != nullptr ? "is " : "is not set", x != nullptr ? x : "", wayland != nullptr ? "is " : "is not set",
                 wayland != nullptr ? wayland : "", len > 0 ? reasons : "no video driver that shows a window");
    return false;
}

// The program's icon for the window's frame and the task list.
void seticon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(windowicon), windowiconsize,
                                                           windowiconsize, 32, windowiconsize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Where the window is not an X11 one: waits up to `ms` for an event through
// SDL. While an outside program is watched, the wait is cut into short
// slices that sleep on its pipe, and ends early when it writes (false then,
// as when no event came): SDL's wait cannot watch a pipe.
bool waitevent(SDL_Event& e, int ms) {
    if (childunread()) return SDL_PollEvent(&e) != 0;
    if (childwaitfd() < 0) return SDL_WaitEventTimeout(&e, ms) != 0;
    const double until = seconds() + ms / 1000.0;
    for (;;) {
        if (SDL_PollEvent(&e)) return true;
        const int fd = childwaitfd();
        const double left = until - seconds();
        if (left <= 0) return false;
        if (fd < 0) return SDL_WaitEventTimeout(&e, static_cast<int>(left * 1000) + 1) != 0;
        const int slice = left < 0.01 ? static_cast<int>(left * 1000) + 1 : 10;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, slice) > 0) {
            childgather();
            return false;
        }
    }
}

}  // namespace

SdlPlatform::SdlPlatform() {
    setplatform(this);
    machinereset();
}

SdlPlatform::~SdlPlatform() {
    closeallfiles();
    printerclose();
    // The window goes first: what follows waits, bounded, for the engine and
    // a printer command to end, which need not keep the window up.
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    childend("quit\n", 0.5);
    spawnsweep(0.5);
    while (SDL_AtomicGet(&sdlclosing) != 0) SDL_Delay(1);
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SDL_Quit();
    setplatform(nullptr);
}

bool SdlPlatform::open() {
    readscale(scalex_, scaley_);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    frugalrendering();
    toleratewakeuprace();  // before SDL's video, which restores it when it ends
    if (!startvideo()) return false;
    // The border: 8 screen pixels across and 4 down on each side.
    const int w = SCREENW * scalex_ + 16 * scalex_, h = SCREENH * scaley_ + 8 * scaley_;
    window_ = SDL_CreateWindow("LINEWISE", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        std::fprintf(stderr, "linewise: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    seticon(window_);
    // No smaller than the screen at the smallest step of the scale.
    int ux = 1, uy = 1;
    scalestep(scalex_, scaley_, ux, uy);
    SDL_SetWindowMinimumSize(window_, (SCREENW + 16) * ux, (SCREENH + 8) * uy);
    if (SDL_GetWindowSurface(window_) == nullptr) {
        std::fprintf(stderr, "linewise: cannot draw in the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 && mode.refresh_rate > 0)
        refresh_ = 1.0 / mode.refresh_rate;
    SDL_ShowCursor(SDL_DISABLE);  // the program draws its own pointer
    SDL_StartTextInput();
    xdisplay_ = xconnection(window_, xfd_);
    // Whatever the engine or a printer command leaves behind is reaped here,
    // and their ends wake the platform's rests.
    reaporphans();
    watchchildsignal();
    // Sound is optional: without a device the bell stays silent.
    bell_ = static_cast<Bell>(bellway());
    // Nothing is presented yet: the first frame is the program's first
    // screen, drawn as soon as it is there, with no frame of black before it
    // that would hold it back until the next refresh.
    relayout();
    return true;
}

// The screen's place for the window's size now.
void SdlPlatform::relayout() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    screen_ = layout(w, h, scalex_, scaley_);
    exposed_ = true;
}

// The screen pixel under a window point of an event.
bool SdlPlatform::screenpoint(int wx, int wy, int& x, int& y) const {
    int ww = 0, wh = 0, rw = 0, rh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &rw, &rh);
    return tohost(screen_, ww, wh, rw, rh, wx, wy, x, y);
}

void SdlPlatform::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // The window's close button comes as a close event and then this; on
        // its own it is an interrupt or terminate signal, which ends at once.
        if (!closing_) endprogram(0);
        closing_ = false;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            closing_ = true;
            requestclose();  // the program asks first when moves are not saved
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
            relayout();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            exposed_ = true;
        else if (e.window.event == SDL_WINDOWEVENT_LEAVE)
            mouseinside(false);
        else if (e.window.event == SDL_WINDOWEVENT_ENTER)
            mouseinside(true);
        break;
    case SDL_MOUSEMOTION: {
        int x = 0, y = 0;
        const bool inside = screenpoint(e.motion.x, e.motion.y, x, y);
        mouseinside(inside);
        hostpointer(x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
        if (bit == 0) break;
        int x = 0, y = 0;
        screenpoint(e.button.x, e.button.y, x, y);
        hostbuttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (hostbuttons_ | bit) : (hostbuttons_ & ~bit);
        hostpointer(x, y);
        break;
    }
    case SDL_KEYDOWN: {
        const Key k = translatekey(e.key.keysym);
        if (!k.none()) keyevent(k);
        break;
    }
    case SDL_TEXTINPUT:
        if ((SDL_GetModState() & KMOD_CTRL) == 0 || (SDL_GetModState() & KMOD_ALT) != 0) typedtext(e.text.text);
        break;
    default: break;
    }
}

// The pointer goes to the driver as it is, also beyond the screen's edges
// (the driver tells the program it is off the screen); the host position
// kept here is the nearest screen pixel.
void SdlPlatform::hostpointer(int x, int y) {
    mouseevent(x, y, hostbuttons_ | ((SDL_GetModState() & KMOD_SHIFT) != 0 ? SHIFTHELD : 0));
    hostx_ = x < 0 ? 0 : (x >= SCREENW ? SCREENW - 1 : x);
    hosty_ = y < 0 ? 0 : (y >= SCREENH ? SCREENH - 1 : y);
}

// The screen into the window: only the areas that changed since the last
// frame, or the whole window with its border after a change of size, an
// exposure or a new border colour.
void SdlPlatform::present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    renderscreen(pixels_, true);
    WindowPixels win{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch, PixelLayout{}};
    const SDL_PixelFormat* f = surface->format;
    win.layout = PixelLayout{f->BytesPerPixel, f->Rshift, f->Gshift, f->Bshift, f->Rloss, f->Gloss, f->Bloss};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const int border = bordercolor();
    static Area areas[MAXAREAS];
    static SDL_Rect rects[MAXAREAS];
    int n = 0;
    if (exposed_ || border != bordershown_) {
        drawborder(palettecolor(border), screen_, win);
        drawarea(pixels_, Area{0, 0, SCREENW, SCREENH}, screen_, win);
        std::memcpy(shown_, pixels_, sizeof shown_);
        bordershown_ = border;
        n = -1;
    } else {
        n = changedareas(pixels_, shown_, areas, MAXAREAS);
        for (int i = 0; i < n; ++i) {
            const ScreenRect r = drawarea(pixels_, areas[i], screen_, win);
            rects[i] = SDL_Rect{r.x, r.y, r.w, r.h};
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (n < 0)
        SDL_UpdateWindowSurface(window_);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(window_, rects, n);
    presented_ = displaychanges();
    exposed_ = false;
    lastpresent_ = seconds();
}

void SdlPlatform::presentifdue() {
    if (displaychanges() == presented_ && !exposed_) return;
    if (seconds() - lastpresent_ < refresh_) return;
    present();
}

void SdlPlatform::showframe() {
    if (displaychanges() != presented_) present();
}

// Right after input or drawing the program is likely busy with it: the
// rests are short then.
constexpr double ACTIVE = 0.05;   // seconds after activity of short rests
constexpr double SHORTREST = 0.001;
constexpr double LOOKPASS = 0.005;  // seconds of short rests after a look the program asked for
// Where SDL's own wait is used, it cannot see a signal or an outside
// program's pipe: it wakes this often to look.
constexpr double SDLWAITLIMIT = 0.1;

double SdlPlatform::bellpoll(double now) {
    switch (bell_) {
    case Bell::server: return soundserverpoll(now);
    case Bell::card: return soundcardpoll(now);
    case Bell::sdl: return sdlbellpoll(now);
    case Bell::none: break;
    }
    return -1;
}

void SdlPlatform::service() {
    // Terminate, hang-up or interrupt: the program ends in good order, its journal on the disk.
    if (endsignal() != 0) endprogram(0);
    SDL_Event e;
    bool arrived = false;
    while (SDL_PollEvent(&e)) {
        handle(e);
        arrived = true;
    }
    const double now = seconds();
    const uint32_t changes = displaychanges();
    if (arrived || changes != lastchanges_) lastactivity_ = now;
    lastchanges_ = changes;
    presentifdue();
    // The bell goes on its way at every poll, also while input keeps coming.
    if (now >= belldue_) {
        const double next = bellpoll(now);
        belldue_ = next < 0 ? NONE : now + next;
    }
    if (arrived) return;
    rest(restlength(now));
    presentifdue();
}

// How long this poll may rest, in seconds; -1: until an event comes.
double SdlPlatform::restlength(double now) {
    bool looked = false;
    double wait = machinerest(looked);
    if (looked) {
        // A look the program asked for: the pass that takes it runs at once,
        // its other polls with short rests, but only for as long as a pass
        // takes; what the pass draws or starts makes them short for longer.
        lastactivity_ = std::max(lastactivity_, now - (ACTIVE - LOOKPASS));
        return 0;
    }
    const auto limit = [&wait](double seconds) {
        if (seconds >= 0 && (wait < 0 || seconds < wait)) wait = seconds;
    };
    if (now - lastactivity_ < ACTIVE) limit(SHORTREST);
    if (belldue_ < NONE) limit(belldue_ > now ? belldue_ - now : 0);
    if (displaychanges() != presented_ || exposed_) {
        const double due = lastpresent_ + refresh_ - now;
        limit(due > 0 ? due : 0);
    }
    if (childunread()) limit(0);
    return wait;
}

// Rests until an event, the outside program's output, a signal or the end
// of `length` seconds (-1: no end).
void SdlPlatform::rest(double length) {
    if (length == 0) return;
    SDL_Event e;
    const int ms = length < 0 ? -1 : static_cast<int>(length * 1000) + 1;
    signalwakedrain();
    if (xdisplay_ == nullptr) {
        const int limit = static_cast<int>(SDLWAITLIMIT * 1000);
        if (waitevent(e, ms < 0 || ms > limit ? limit : ms)) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
            lastactivity_ = seconds();
        }
        return;
    }
    // A signal that came before this look is not lost: its byte is drained
    // only now, and what it tells is looked at before the rest.
    if (endsignal() != 0) return;
    if (spawncollect()) {
        lastactivity_ = seconds();  // a printer command ended: its owner looks at once
        return;
    }
    if (!xidle(xdisplay_)) {
        while (SDL_PollEvent(&e)) handle(e);
        lastactivity_ = seconds();
        return;
    }
    pollfd fds[3];
    int n = 0;
    fds[n++] = pollfd{xfd_, POLLIN, 0};
    if (signalwakefd() >= 0) fds[n++] = pollfd{signalwakefd(), POLLIN, 0};
    const int child = childwaitfd();
    if (child >= 0) fds[n++] = pollfd{child, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), ms) <= 0) return;
    if (child >= 0 && (fds[n - 1].revents & (POLLIN | POLLHUP)) != 0) childgather();
    bool came = false;
    while (SDL_PollEvent(&e)) {
        handle(e);
        came = true;
    }
    if (came) lastactivity_ = seconds();
}

double SdlPlatform::clock() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
}

// The sound device, or the connection to the sound server, is open only
// while the bell sounds: an open SDL device wakes the program dozens of times
// a second and streams silence to a sound server, even when it is paused.
void SdlPlatform::bell() {
    if (bell_ == Bell::none) return;
    if (tone[1] == 0) maketone();
    belldue_ = 0;  // looked at from the next poll on
    if (bell_ == Bell::server) {
        if (soundserverbell(tone, TONESAMPLES, AUDIORATE)) return;
        bell_ = Bell::sdl;  // no client library for the server: SDL's audio tries
    }
    if (bell_ == Bell::card) {
        if (soundcardbell(tone, TONESAMPLES, AUDIORATE, seconds())) return;
        bell_ = Bell::sdl;  // no ALSA library: SDL's audio tries
    }
    sdlbell();
}

void SdlPlatform::sdlbell() {
    if (audio_ != 0) {
        // A bell while one still sounds starts the tone again.
        SDL_ClearQueuedAudio(audio_);
        SDL_QueueAudio(audio_, tone, sizeof tone);
        return;
    }
    if (SDL_AtomicGet(&sdlclosing) != 0) return;  // the last device is still closing: this bell is silent
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        bell_ = Bell::none;  // no sound on this machine: the bell stays silent
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = AUDIORATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = AUDIOBUFFER;
    want.callback = nullptr;  // the tone is queued
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        bell_ = Bell::none;
        return;
    }
    SDL_QueueAudio(audio_, tone, sizeof tone);
    SDL_PauseAudioDevice(audio_, 0);
}

// Once the queue is empty the tone has played: the device is closed, by a
// thread of its own that waits for it.
double SdlPlatform::sdlbellpoll(double now) {
    (void)now;
    if (audio_ == 0) return -1;
    const uint32_t queued = SDL_GetQueuedAudioSize(audio_);
    if (queued > 0) return static_cast<double>(queued) / (2.0 * AUDIORATE) + 0.005;
    SDL_AtomicSet(&sdlclosing, 1);
    SDL_Thread* closer =
        SDL_CreateThread(closesdlaudio, "bell", reinterpret_cast<void*>(static_cast<uintptr_t>(audio_)));
    if (closer != nullptr)
        SDL_DetachThread(closer);
    else
        closesdlaudio(reinterpret_cast<void*>(static_cast<uintptr_t>(audio_)));
    audio_ = 0;
    return -1;
}

void SdlPlatform::pointerset(int x, int y) {
    if (x == hostx_ && y == hosty_) return;  // already there
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) == 0) return;
    int ww = 0, wh = 0, rw = 1, rh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &rw, &rh);
    const int px = screen_.x + (x * screen_.w + screen_.w / 2) / SCREENW;
    const int py = screen_.y + (y * screen_.h + screen_.h / 2) / SCREENH;
    SDL_WarpMouseInWindow(window_, px * ww / (rw > 0 ? rw : 1), py * wh / (rh > 0 ? rh : 1));
    hostx_ = x, hosty_ = y;
}

}  // namespace lw

// ---------------------------------------------------------------- X11
// The X11 headers define many short names (None, Status, True...): they come
// last, for this one handler.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <SDL_syswm.h>

namespace lw {

namespace {

int (*previousxhandler)(Display*, XErrorEvent*) = nullptr;

// SDL wakes its event wait by sending the window a message over a second
// connection to the X server. One sent in the program's last wait can reach
// the server only after the window is destroyed at the end, and the X
// library's own handler then ends the program with status 1 over a window
// that is gone on purpose. That one error is let pass; every other goes to
// the handler that was there before.
//
// SDL's X11 video puts its own handler in front when it starts and, when it
// ends, puts back the one it found before closing its connections, which is
// when the late error is read. So this one is set before SDL's video starts:
// it is the one SDL puts back.
int xerror(Display* display, XErrorEvent* e) {
    if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
    return previousxhandler != nullptr ? previousxhandler(display, e) : 0;
}

}  // namespace

// The handler is the X library's, so it is harmless when another video
// driver is taken.
void toleratewakeuprace() {
    if (previousxhandler == nullptr) previousxhandler = XSetErrorHandler(xerror);
}

void* xconnection(SDL_Window* window, int& fd) {
    fd = -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    fd = ConnectionNumber(info.info.x11.display);
    return info.info.x11.display;
}

bool xidle(void* display) {
    // Sent what is waiting to go out, and read what has come in: with
    // nothing queued, what comes next makes the connection readable.
    return XEventsQueued(static_cast<Display*>(display), QueuedAfterFlush) == 0;
}

}  // namespace lw
