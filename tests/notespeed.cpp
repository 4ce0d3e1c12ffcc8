// How long the note editor and the help take on the headless machine, in
// wall-clock time (run by scripts/bench): a key in the editor (drawn and
// written to the disk), a note of 124 rows opened, a help file of 1000 lines
// opened and scrolled through. The goals are what the eye notices: an open
// under 100 ms, a key or a scroll within one frame at 60 frames a second.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/help.h"
#include "files/noteeditor.h"
#include "shell/program.h"
#include "support.h"

using namespace lw;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    test::Session s;
    std::snprintf(gamename, GAMENAMESIZE, "speed");
    std::filesystem::create_directory("speed");
    {
        std::ofstream note("speed/TXT00000.DAT", std::ios::binary);
        for (int i = 0; i < 124; ++i) note << "a row of a note ";
    }
    // Opening and closing alone.
    s.tp.wait(0.01).key(17);
    auto start = std::chrono::steady_clock::now();
    noteeditor();
    const double open = since(start);

    // 400 printable keys, each shown and written to the disk.
    const int keys = 400;
    s.tp.wait(0.01);
    for (int i = 0; i < keys; ++i) s.tp.wait(0.002).key(static_cast<char>('a' + i % 26));
    s.tp.wait(0.01).key(17);
    start = std::chrono::steady_clock::now();
    noteeditor();
    const double perkey = (since(start) - open) / keys;

    std::ofstream help("QUIP.HLP");
    for (int i = 1; i <= 1000; ++i) help << "help line number " << i << ", with its second item\n";
    help.close();
    s.tp.wait(0.01).key('q');
    start = std::chrono::steady_clock::now();
    helpviewer();
    const double helpopen = since(start);
    for (int i = 0; i < 1000; ++i) s.tp.wait(0.002).extkey(80);
    s.tp.wait(0.01).key('q');
    start = std::chrono::steady_clock::now();
    helpviewer();
    const double perdown = (since(start) - helpopen) / 1000;

    std::printf("note of 124 rows opened and closed: %.3f ms\n", open);
    std::printf("note editor, one typed key (shown, written, synced): %.3f ms\n", perkey);
    std::printf("help of 1000 lines (2000 items) opened and closed: %.3f ms\n", helpopen);
    std::printf("help, one Down: %.3f ms\n", perdown);
    return 0;
}
