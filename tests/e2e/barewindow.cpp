// The smallest SDL program with a window, as a yardstick for the program's
// own costs: it opens a window the size of the program's and waits for
// events until the window is closed.
//
//   linewise_barewindow [MS]
//
// With MS it wakes at least every MS milliseconds, as a program that polls
// must (the program rests 100 ms at a time when nothing happens); without,
// it sleeps until an event comes.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const int ms = argc > 1 ? std::atoi(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1312, 832, 0);
    if (window == nullptr) return 1;
    SDL_Event e;
    for (;;) {
        const int got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) : SDL_WaitEvent(&e);
        if (got != 0 && e.type == SDL_QUIT) break;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
