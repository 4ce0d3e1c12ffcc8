// The smallest SDL program with a window, as a yardstick for the program's
// own costs: it opens a window the size of the program's and waits for
// events until the window is closed.
//
//   linewise_barewindow [MS [draw|release]]
//
// With MS (other than 0) it wakes at least every MS milliseconds, as a
// program that polls must (the program rests 100 ms at a time when nothing
// happens); without, it sleeps until an event comes. With "draw" it first
// fills the window white once through SDL's software renderer, as the
// program presents its screen, and again at each pointer motion, flipping
// between white and grey: the yardstick of the time to a first frame and of
// the time from input to a frame. With "release" it does the same at each
// release of a mouse button only: the yardstick of a drop's release to its
// frame.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const int ms = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool release = argc > 2 && std::strcmp(argv[2], "release") == 0;
    const bool draw = release || (argc > 2 && std::strcmp(argv[2], "draw") == 0);
    if (draw) {
        // As the program draws: SDL's software renderer into the window's framebuffer.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1312, 832, 0);
    if (window == nullptr) return 1;
    SDL_Renderer* renderer = nullptr;
    Uint8 shade = 255;
    if (draw) {
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer == nullptr) return 1;
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
    SDL_Event e;
    for (;;) {
        const int got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) : SDL_WaitEvent(&e);
        if (got != 0 && e.type == SDL_QUIT) break;
        // Drawing, each pointer motion (or release) flips the window between white and grey.
        const Uint32 flips = release ? SDL_MOUSEBUTTONUP : SDL_MOUSEMOTION;
        if (got != 0 && e.type == flips && renderer != nullptr) {
            shade = shade == 255 ? 128 : 255;
            SDL_SetRenderDrawColor(renderer, shade, shade, shade, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
