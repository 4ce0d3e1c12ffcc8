#include "tree/lineinfo.h"

#include "platform/display.h"
#include "platform/input.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

DueLines duelines = nullptr;

void lineinfo() {
    uint8_t due[LINES] = {};
    const bool drilled = duelines != nullptr && duelines(due);
    blanksidepanel(24);
    locate(1, 62);
    writetext("Any key scrolls");
    locate(2, 62);
    writetext("Except 'Q' quits");
    locate(3, 62);
    writetext("      line ");
    writetext("node");
    if (drilled) {
        locate(3, 78);
        writetext("due");
    }
    locate(4, 62);
    for (int n = 0; n < LINES; ++n) {
        if (linebranch[n].inuse != -1) continue;  // removed by a take-back; later lines may be in use
        locate(cursorrow(), 62);
        writenumber(n);
        writetext("  ");
        writenumber(linebranch[n].parentline);
        writetext("  ");
        writenumber(linebranch[n].branchnode);
        // The sides the line is due for, in columns 78 and 79.
        if (due[n] != 0) {
            locate(cursorrow(), 78);
            writetext((due[n] & 1) != 0 ? "W" : " ");
            writetext((due[n] & 2) != 0 ? "B" : " ");
        }
        panellineend();  // past row 24 the panel scrolls, never the board
        const Key k = waitkey();
        if (!k.extended() && (k.code() == 'Q' || k.code() == 'q')) break;
    }
    locate(23, 62);
    writetext("Press Any Key To");
    locate(24, 62);
    writetext("Exit This Screen");
    waitkey();
    blanksidepanel(24);
    // The header's last letter stood in column 80, which the panel's blanks leave.
    for (int row = 1; row <= 3 && drilled; ++row) {
        locate(row, 80);
        writetext(" ");
    }
    drawsidepanel();
}

}  // namespace lw
