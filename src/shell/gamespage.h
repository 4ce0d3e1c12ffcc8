// The Games page of the analysis panel (Tab): the moves the games database
// and the opening book give for the position shown, with how they scored; a
// list of the games that reached it (Enter), and one of them taken into the
// study as a new line (Enter again).
#pragma once

#include <cstdint>

namespace lw {

bool gamespageshown();   // the panel shows the Games page instead of the engine's
void gamespagetab();     // Tab: the other page (the panel shown first when it is off)
void gamespagekey(char key);  // ",", "." and Enter on the page
void gamespagepoll();    // each pass while the panel is up: changes of position and of the database
void drawgamespage();    // rows 5 to 21
void gamespageload();    // a program just loaded

// What the page shows, for tests.
struct GamesPageView {
    bool listing;          // the games through the position, instead of the moves
    int moves, books, games;
    int top, selected;     // the first row shown, the game chosen in the list
    char status[40];       // what row 5 says
    char message[40];      // what row 21 says
};
const GamesPageView& gamespageview();
// The rows of the page as they are drawn (rows 6 to 19), for tests.
const char* gamespagerow(int row);

}  // namespace lw
