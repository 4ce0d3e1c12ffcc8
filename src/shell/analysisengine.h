// The analysis panel's engine: one UCI engine run beside the program from
// the first A, given one search at a time. It may hang, die or lie: what it
// says is read at each pass without waiting, and an engine that stops
// answering is ended.
#pragma once

#include <cstdint>

namespace lw {

// One line of a search ("info ... multipv K score ... pv ..."), for the side to move.
struct EngineInfo {
    int line;                 // 1 for the best
    int depth;
    bool mate;
    long value;               // centipawns, or moves to mate
    char* const* pv;          // the moves, in the engine's notation ("e2e4", "e7e8q")
    int pvcount;
};

enum class EngineState : uint8_t {
    none,      // not running
    starting,  // started, not ready for a search yet
    idle,      // ready for a search
    busy,      // a search is asked for, runs or is ending
};

EngineState enginestate();
void engineload();                       // a program just loaded: an engine only if one still runs
// Started from the settings (command, hash, threads, options); false when it cannot be.
bool enginestart();
void enginequit();                       // told to quit, and reaped
// A search of a position ("position startpos moves e2e4"), with that many
// lines, to the depth or for the time of the settings; only when idle.
void enginesearch(const char* position, int lines);
void enginestop();                       // the search ends early; what it says after this is not given
void enginenewgame();                    // "ucinewgame" before the next search
void enginepoll();                       // what the engine has said; whether it is still alive
const char* enginefailure();             // why there is no engine (after a start or a failure), "" for none
const char* enginename();                // as it calls itself, "" before it has said
// What was wrong with the options given for it (a name it does not have, a
// value outside its bounds), first of them; "" for none.
const char* enginenotice();
int enginelinesmost();                   // the most lines it gives (1 without MultiPV)
int enginedepth();                       // where its searches end: the depth, or
int enginetime();                        // the milliseconds a search takes (0: the depth)

// The panel's side, called while the engine's lines are read.
void analysisinfo(const EngineInfo& info);
void analysisdone(bool finished);        // the search has ended: by its limit (finished), or stopped
void analysischanged();                  // started, ready or failed: the panel says so

}  // namespace lw
