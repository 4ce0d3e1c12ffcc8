// The analysis panel (key A): the opening's name, the other places of the
// study and of the folder's other studies with the same position (key J
// goes to the first, loading its study as G does), and a chess
// engine's evaluation of the position shown, live as the user steps.
#pragma once

#include <cstdint>

namespace lw {

extern int16_t analysisshown;  // the panel shows the analysis instead of the command list

// What the engine settings are (tests and measurements set them).
struct EngineSettings {
    int depth = 24;          // the search stops by itself at this depth
    int hash = 16;           // megabytes
    double answer = 3;       // seconds the engine has for each answer it owes
    double quiet = 2;        // seconds a search may be silent before "isready" asks whether it is alive
    double grace = 0.5;      // seconds after "quit", and after SIGTERM, before the next step
    double offlong = 60;     // seconds off after which the engine is ended
};
extern EngineSettings enginesettings;

void analysisload();        // a program just loaded: panel off, no engine
void analysistoggle();      // A
void analysisjump();        // J
void analysisoff();         // the command list again (X's prompts)
void analysisnewstudy();    // a study begun or loaded: panel off, the engine starts a new game
void analysispoll();        // each main-loop pass: the engine's output, changes of position, the panel
void analysisend();         // the engine told to quit, and reaped

// What the panel shows, for tests.
struct AnalysisView {
    char opening[160];       // "C65 Ruy Lopez: Berlin defence", "" for none
    int places;              // other places with the position, in the study shown and the folder's others
    int16_t placeline[3], placenumber[3];
    char placestudy[3][16];  // the other study's name, "" for the study shown
    int mygames;             // games of LINEWISE_MYGAMES that left the studies here; -1 without the setting
    int depth;               // 0 before the first evaluation
    char score[24];          // "+0.35", "#3"
    char line[128];          // the best line in SAN
    char status[64];         // what the panel says instead of an evaluation, "" for none
    bool searching;          // the engine is searching this position
};
const AnalysisView& analysisview();

}  // namespace lw
