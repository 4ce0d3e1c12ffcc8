#include "tree/lineinfo.h"

#include "platform/platform.h"
#include "tree/sidepanel.h"
#include "tree/tree.h"

namespace lw {

void lineinfo() {
    blanksidepanel(24);
    locate(1, 62);
    writetext("Any key scrolls");
    locate(2, 62);
    writetext("Except 'Q' quits");
    locate(3, 62);
    writetext("      line ");
    writetext("node");
    locate(4, 62);
    for (int n = 0; n < LINES; ++n) {
        if (linebranch[n].inuse != -1) continue;  // removed by a take-back; later lines may be in use
        locate(cursorrow(), 62);
        writenumber(n);
        writetext("  ");
        writenumber(linebranch[n].parentline);
        writetext("  ");
        writenumber(linebranch[n].branchnode);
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
    drawsidepanel();
}

}  // namespace lw
