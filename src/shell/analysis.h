// The analysis panel (key A): the opening's name, the other places of the
// study and of the folder's other studies with the same position (key J
// goes to the first, loading its study as G does), and a chess
// engine's evaluation of the position shown, live as the user steps: one or
// several lines (key C), the engine's line taken into the study (key E), the
// threat (key W), and the evaluation of the whole line (key V, Esc stops it)
// with a graph of it.
#pragma once

#include <cstdint>

#include "rules/chess.h"

namespace lw {

extern int16_t analysisshown;  // the panel shows the analysis instead of the command list

// What the engine settings are (tests and measurements set them).
struct EngineSettings {
    int depth = 24;          // the search stops by itself at this depth
    int time = 0;            // milliseconds a position, in place of the depth (0: the depth)
    int hash = 16;           // megabytes
    int threads = 1;
    double answer = 3;       // seconds the engine has for each answer it owes
    double quiet = 2;        // seconds a search may be silent before "isready" asks whether it is alive
    double grace = 0.5;      // seconds after "quit", and after SIGTERM, before the next step
    double offlong = 60;     // seconds off after which the engine is ended
};
extern EngineSettings enginesettings;

void analysisload();        // a program just loaded: panel off, no engine
void analysistoggle();      // A
void analysisjump();        // J
void analysiscycle();       // C: 1, 2, 3 or 5 lines
void analysisaddline();     // E: the engine's line as a new line of the study
void analysisthreat();      // W: what the side not to move would play
void analysisevaluate();    // V: every position of the current line
void analysisescape();      // Esc: the line's evaluation stops
void analysisspeak();       // Q, with speech on: the opening and the best line said
void analysisoff();         // the command list again (X's prompts)
void analysisnewstudy();    // a study begun or loaded: panel off, the engine starts a new game
void analysispoll();        // each main-loop pass: the engine's output, changes of position, the panel
void analysisend();         // the engine told to quit, and reaped

constexpr int MAXLINES = 5;
constexpr int LINEMOVES = 32;   // the moves of an engine line kept (and added by E)

// One of the engine's lines as the panel shows it.
struct EngineLine {
    int depth;               // 0 while it has not come
    char score[24];          // "+0.35", "#3", from White's side
    char text[128];          // the line in SAN, with move numbers
    Move moves[LINEMOVES];   // its legal moves
    int count;
};

// What the panel shows, for tests.
struct AnalysisView {
    char opening[160];       // "C65 Ruy Lopez: Berlin defence", "" for none
    int places;              // other places with the position, in the study shown and the folder's others
    int16_t placeline[3], placenumber[3];
    char placestudy[3][16];  // the other study's name, "" for the study shown
    int mygames;             // games of LINEWISE_MYGAMES that left the studies here; -1 without the setting
    int depth;               // of the best line, 0 before the first evaluation
    char score[24];          // of the best line: "+0.35", "#3"
    char line[128];          // the best line in SAN
    int lines;               // lines asked for
    EngineLine multi[MAXLINES];  // the lines, the best first
    char threatscore[24];    // the threat's score, from White's side, "" before it has come
    char threat[128];        // its line in SAN ("1...Nxe4 2.d3"), as if the side to move had passed
    char threatstatus[40];   // why there is none ("in check"), "" when it was not refused
    bool threatasked;        // W was pressed for the position shown
    bool threatsearching;
    int evaluating;          // positions of the line evaluated so far, -1 when no evaluation runs
    int toevaluate;          // positions of the line to evaluate
    char status[64];         // what the panel says instead of an evaluation, "" for none
    bool searching;          // the engine is searching the position shown
};
const AnalysisView& analysisview();

}  // namespace lw
