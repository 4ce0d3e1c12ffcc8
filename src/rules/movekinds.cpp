#include "rules/movekinds.h"

#include "graphics/render.h"
#include "platform/platform.h"
#include "shell/sidepanel.h"
#include "tree/tree.h"

namespace lw {

namespace {

void setspecial(Code kind) {
    curnode.special = kind;
    nodes[curindex].special = kind;
}

bool castle(Code king, int f, int t) {
    const Castling* c = castlingby(king, f, t);
    if (c == nullptr) return false;
    setspecial(c->kind);
    togglepiece(c->rook, c->corner);
    togglepiece(c->rook, c->castled);
    board[c->corner] = MT;
    board[c->castled] = c->rook;
    return true;
}

bool enpassant(Code pawn, int f, int t) {
    const int prev = nodes[curindex].previndex;
    if (prev < 0 || prev >= ENDINDEX) return false;
    const int qf = nodes[prev].fromsquare, qt = nodes[prev].tosquare;
    if (qt < 11 || qt > 88) return false;
    const bool white = pawn.first() == 'W';
    const Code victim = white ? code("BP") : code("WP");
    const bool shape = white ? (f / 10 == 5 && t / 10 == 6 && qf / 10 - qt / 10 == 2)
                             : (f / 10 == 4 && t / 10 == 3 && qf / 10 - qt / 10 == -2);
    if (!shape || qt % 10 != t % 10 || board[qt] != victim) return false;
    board[qt] = MT;
    togglepiece(victim, qt);
    setspecial(code("EP"));
    curnode.material = victim;
    nodes[curindex].material = victim;
    return true;
}

}  // namespace

const Castling castlings[4] = {
    {code("CK"), 15, 17, code("WR"), 18, 16},
    {code("CQ"), 15, 13, code("WR"), 11, 14},
    {code("CK"), 85, 87, code("BR"), 88, 86},
    {code("CQ"), 85, 83, code("BR"), 81, 84},
};

const Castling* castlingof(Code kind, int kingfrom) {
    for (const Castling& c : castlings)
        if (c.kind == kind && c.kingfrom == kingfrom) return &c;
    return nullptr;
}

const Castling* castlingby(Code king, int from, int to) {
    for (const Castling& c : castlings)
        if (c.kingfrom == from && c.kingto == to && c.rook.first() == king.first()) return &c;
    return nullptr;
}

void replaymove(Code* position, int from, int to, Code kind) {
    if (!onboard(from) || !onboard(to)) return;
    const Code p = position[from];
    position[to] = p;
    position[from] = MT;
    if (const Castling* c = castlingof(kind, from)) {
        position[c->corner] = MT;
        position[c->castled] = c->rook;
    } else if (kind == code("EP")) {
        position[enpassantvictim(from, to)] = MT;
    } else if (kind.first() == 'P') {
        position[to] = Code{{p.first(), kind.second()}};
    }
}

void classifymove() {
    const int f = curnode.fromsquare, t = curnode.tosquare;
    const Code p = board[t];
    if (p.second() != 'K' && p.second() != 'P') return;
    if (p.second() == 'K') {
        if (!castle(p, f, t)) return;
    } else if (!enpassant(p, f, t)) {
        Code r = board[t];
        if (!((r == code("BP") && t / 10 == 1) || (r == code("WP") && t / 10 == 8))) return;
        promotionmenu(r);
        setspecial(Code{{'P', r.second()}});
        board[t] = r;
    }
    if (!(curnode.special == code("RM"))) matchscreenboard();
}

void promotionmenu(Code& piece) {
    const Code pawn = piece;
    blanksidepanel(25);
    struct Row {
        int row;
        const char* text;
    };
    static const Row rows[] = {{1, "Promotion Pieces:"}, {6, "Rook:   (Enter R)"}, {11, "Knight: (Enter N)"},
                               {16, "Bishop: (Enter B)"}, {21, "Queen:  (Enter Q)"}};
    for (const Row& r : rows) {
        locate(r.row, 62);
        writetext(r.text);
    }
    char choice = 0;
    while (choice == 0) {
        locate(24, 62);
        writetext("Make A Choice: ");
        locate(24, 77);
        showcursor(true);
        const Key k = waitkey();
        if (k.extended()) continue;
        char c = static_cast<char>(k.code());
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == 'R' || c == 'N' || c == 'B' || c == 'Q') choice = c;
    }
    showcursor(false);
    const int t = curnode.tosquare;
    piece = Code{{board[t].first(), choice}};
    togglepiece(pawn, t);
    togglepiece(piece, t);
    blanksidepanel(25);
    drawsidepanel();
}

}  // namespace lw
