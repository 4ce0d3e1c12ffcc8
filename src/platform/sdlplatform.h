// The machine in an SDL window: the screen scaled by whole factors, the host
// pointer as the mouse, the keyboard, real time and a bell tone.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/windowlayout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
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
    void handle(const SDL_Event& e);
    void relayout();
    void present();
    void presentifdue();
    bool screenpoint(int wx, int wy, int& x, int& y) const;
    void hostpointer(int x, int y);
    void openaudio();
    void closeaudioifdone();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t audio_ = 0;
    bool sound_ = false;        // a sound device or server may be there
    bool serverbell_ = false;   // the bell goes straight to a sound server
    static constexpr int BELLPOLLMS = 10;  // the longest rest while the device is open
    int scalex_ = 2, scaley_ = 4;
    ScreenRect screen_;         // where the screen is drawn in the window
    int hostbuttons_ = 0, hostx_ = 0, hosty_ = 0;
    uint32_t presented_ = 0;
    bool exposed_ = true;
    bool closing_ = false;      // a close request from the window, its quit event still to come
    double lastpresent_ = 0;
    double lastactivity_ = 0;   // when input last arrived or the screen last changed
    uint32_t lastchanges_ = 0;
    double refresh_ = 1.0 / 60;
    uint32_t pixels_[SCREENW * SCREENH];
};

}  // namespace lw
