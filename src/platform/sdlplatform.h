// The machine in an SDL window: the screen scaled by whole factors, the host
// pointer as the mouse, the keyboard, real time and a bell tone.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/windowlayout.h"

struct SDL_Window;
union SDL_Event;

namespace lw {

class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    bool open();  // false (with a message) when no window can be made

    void service() override;
    double clock() override;
    void bell() override;
    void pointerset(int x, int y) override;
    void showframe() override;

private:
    // How the bell sounds: straight to a sound server, on a sound card
    // through ALSA, or through SDL's audio driver named in SDL_AUDIODRIVER.
    enum class Bell : uint8_t { none, server, card, sdl };

    void handle(const SDL_Event& e);
    void relayout();
    void present();
    void presentifdue();
    double restlength(double now);
    void rest(double seconds);
    bool screenpoint(int wx, int wy, int& x, int& y) const;
    void hostpointer(int x, int y);
    void sdlbell();
    double sdlbellpoll(double now);
    double bellpoll(double now);

    SDL_Window* window_ = nullptr;
    void* xdisplay_ = nullptr;  // the X connection, when the window is an X11 one
    int xfd_ = -1;
    Bell bell_ = Bell::none;
    uint32_t audio_ = 0;        // SDL's audio device while the bell sounds on it
    static constexpr double NONE = 1e300;
    double belldue_ = NONE;     // when the bell next needs a look (seconds()), NONE: it is not sounding
    int scalex_ = 2, scaley_ = 4;
    ScreenRect screen_;         // where the screen is drawn in the window
    int hostbuttons_ = 0, hostx_ = 0, hosty_ = 0;
    uint32_t presented_ = 0;
    bool exposed_ = true;       // the whole window must be drawn at the next frame
    bool closing_ = false;      // a close request from the window, its quit event still to come
    double lastpresent_ = 0;
    double lastactivity_ = 0;   // when input last arrived or the screen last changed
    uint32_t lastchanges_ = 0;
    int afterlook_ = 0;         // polls after a look that do not rest: the pass that takes it runs on
    unsigned lookasks_ = 0;     // the looks asked for when the last one came due
    double refresh_ = 1.0 / 60;
    int bordershown_ = -1;      // the border colour in the window, -1 before the first frame
    uint32_t pixels_[SCREENW * SCREENH];
    uint32_t shown_[SCREENW * SCREENH];  // the screen as the window shows it
};

}  // namespace lw
