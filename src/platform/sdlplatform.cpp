#include "platform/sdlplatform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <poll.h>
#include <unistd.h>

#include "platform/child.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hostsettings.h"
#include "platform/machine.h"
#include "platform/signals.h"
#include "platform/soundserver.h"

namespace lw {

extern const uint16_t cp437unicode[256];
extern const int windowiconsize;
extern const uint8_t windowicon[];

void toleratewakeuprace();  // at the end of this file, after the X11 headers

namespace {

// ---------------------------------------------------------------- bell

constexpr int AUDIORATE = 22050;
constexpr int AUDIOBUFFER = 512;               // samples the device takes at a time
constexpr int TONESAMPLES = AUDIORATE / 8;     // an eighth of a second
// Silence after the tone: once the queue is empty, the tone has gone through
// the device's buffers and has been heard, and the device can close.
constexpr int TAILSAMPLES = 2 * AUDIOBUFFER;
int16_t tone[TONESAMPLES + TAILSAMPLES];

// An 880 Hz square wave, quietly, then the silent tail.
void maketone() {
    for (int i = 0; i < TONESAMPLES; ++i) tone[i] = ((i / (AUDIORATE / 880 / 2)) & 1) ? 2500 : -2500;
    for (int i = TONESAMPLES; i < TONESAMPLES + TAILSAMPLES; ++i) tone[i] = 0;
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

// A sound server or a sound card to play the bell on (asking for audio
// where there is none only fills standard error with the sound library's complaints).
bool audioavailable() {
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) return true;
    if (::access("/dev/snd", F_OK) == 0) return true;
    if (soundservernamed()) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    char path[512];
    std::snprintf(path, sizeof path, "%s/pipewire-0", runtime);
    return ::access(path, F_OK) == 0;
}

// The window is presented by SDL's software renderer into the window's own
// framebuffer: a 640x200 two-colour screen needs no graphics stack, and an
// OpenGL renderer without a GPU driver loads a software OpenGL library with
// a pool of threads and about a hundred megabytes.
void frugalrendering() {
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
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

// Waits up to `ms` for an event. While an outside program is watched, the
// wait is cut into short slices that sleep on its pipe, and ends early when
// it writes (false then, as when no event came): SDL's wait cannot watch a pipe.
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
    childend("quit\n", 0.5);
    closeallfiles();
    printerclose();
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    setplatform(nullptr);
}

bool SdlPlatform::open() {
    readscale(scalex_, scaley_);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "linewise: cannot draw in the window: %s\n", SDL_GetError());
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SCREENW, SCREENH);
    if (texture_ == nullptr) {
        std::fprintf(stderr, "linewise: cannot draw in the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 && mode.refresh_rate > 0)
        refresh_ = 1.0 / mode.refresh_rate;
    SDL_ShowCursor(SDL_DISABLE);  // the program draws its own pointer
    SDL_StartTextInput();
    // Sound is optional: without an audio device the bell stays silent.
    sound_ = audioavailable();
    // A sound server gets the bell straight; SDL's audio (a sound card, or
    // the driver named in SDL_AUDIODRIVER) serves the rest.
    serverbell_ = sound_ && std::getenv("SDL_AUDIODRIVER") == nullptr && soundservernamed();
    // Nothing is presented yet: the first frame is the program's first
    // screen, drawn as soon as it is there, with no frame of black before it
    // that would hold it back until the next refresh.
    relayout();
    return true;
}

// The screen's place for the window's size now.
void SdlPlatform::relayout() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    screen_ = layout(w, h, scalex_, scaley_);
    exposed_ = true;
}

// The screen pixel under a window point of an event.
bool SdlPlatform::screenpoint(int wx, int wy, int& x, int& y) const {
    int ww = 0, wh = 0, rw = 0, rh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &rw, &rh);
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

void SdlPlatform::present() {
    renderscreen(pixels_, true);
    SDL_UpdateTexture(texture_, nullptr, pixels_, SCREENW * 4);
    const uint32_t border = palettecolor(bordercolor());
    SDL_SetRenderDrawColor(renderer_, border >> 16, (border >> 8) & 0xFF, border & 0xFF, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dst{screen_.x, screen_.y, screen_.w, screen_.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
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

void SdlPlatform::service() {
    // Terminate or hang-up: the program ends in good order, its journal on the disk.
    if (endsignal() != 0) endprogram(0);
    SDL_Event e;
    bool arrived = false;
    while (SDL_PollEvent(&e)) {
        handle(e);
        arrived = true;
    }
    const uint32_t changes = displaychanges();
    if (arrived || changes != lastchanges_) lastactivity_ = seconds();
    lastchanges_ = changes;
    presentifdue();
    closeaudioifdone();
    const bool ringing = soundserverpoll(seconds()) || audio_ != 0;
    if (arrived) return;
    // Nothing came in: rest until an event arrives or the next frame is due.
    // Right after input or drawing the program is likely busy with it, so the
    // rest is short; when all is quiet it is long, and costs next to nothing.
    const double now = seconds();
    int wait = now - lastactivity_ < 0.05 ? 1 : 100;
    // While the bell sounds, its end is looked for often, so the device closes soon after.
    if (ringing && wait > BELLPOLLMS) wait = BELLPOLLMS;
    if (displaychanges() != presented_ || exposed_) {
        const double due = lastpresent_ + refresh_ - now;
        const int ms = due <= 0 ? 0 : static_cast<int>(due * 1000) + 1;
        if (ms < wait) wait = ms;
    }
    if (wait > 0 && waitevent(e, wait)) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
        lastactivity_ = seconds();
    }
    presentifdue();
}

double SdlPlatform::clock() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
}

// The audio device, or the connection to the sound server, is open only
// while the bell sounds: an open SDL device wakes the program dozens of times
// a second and streams silence to a sound server, even when it is paused.
void SdlPlatform::bell() {
    if (!sound_) return;
    if (tone[1] == 0) maketone();
    if (serverbell_) {
        if (soundserverbell(tone, TONESAMPLES, AUDIORATE)) return;
        serverbell_ = false;  // no client library for the server: SDL's audio tries
    }
    if (audio_ == 0) openaudio();
    if (audio_ == 0) return;
    // A bell while one still sounds starts the tone again.
    SDL_ClearQueuedAudio(audio_);
    SDL_QueueAudio(audio_, tone, sizeof tone);
}

void SdlPlatform::openaudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sound_ = false;  // no sound on this machine: the bell stays silent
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
        sound_ = false;
        return;
    }
    SDL_PauseAudioDevice(audio_, 0);
}

// Once the queue is empty the tone has played: the device and the sound
// system are closed again at once.
void SdlPlatform::closeaudioifdone() {
    if (audio_ == 0 || SDL_GetQueuedAudioSize(audio_) > 0) return;
    SDL_CloseAudioDevice(audio_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ = 0;
}

void SdlPlatform::pointerset(int x, int y) {
    if (x == hostx_ && y == hosty_) return;  // already there
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) == 0) return;
    int ww = 0, wh = 0, rw = 1, rh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &rw, &rh);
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

}  // namespace lw
