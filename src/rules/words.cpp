/*
 * Turns moves, refusals and positions into English phrases written to a caller's buffer. Each of
 * the four public functions builds its text through a small appender that cuts off what does not
 * fit, and returns the length written. A line of moves is played out on a copy of the position,
 * each move worded by the same function that words a single one.
 */
#include "rules/words.h"

#include <initializer_list>

namespace lw {

namespace {

const char* piecename(char kind) {
    switch (kind) {
    case 'K': return "king";
    case 'Q': return "queen";
    case 'R': return "rook";
    case 'B': return "bishop";
    case 'N': return "knight";
    case 'P': return "pawn";
    default: return "piece";
    }
}

// Appends to a text of fixed capacity, always ended with a zero.
struct Words {
    char* out;
    int capacity;
    int len = 0;
    Words& add(const char* text) {
        while (*text != 0 && len < capacity - 1) out[len++] = *text++;
        // Since len stops at capacity - 1, this zero stays inside the buffer; the capacity must be
        // at least 1.
        out[len] = 0;
        return *this;
    }
    Words& square(int s) {
        // Tens are the rank, units the file from 1: 25 gives 'e' and '2'.
        const char text[3] = {static_cast<char>('a' + s % 10 - 1), static_cast<char>('0' + s / 10), 0};
        return add(text);
    }
};

}  // namespace

int movewords(Code piece, int to, Code material, Code kind, char* out, int capacity) {
    Words w{out, capacity};
    w.add("");
    if (kind == code("CK") || kind == code("CQ")) return w.add(kind == code("CK") ? "castles king side" : "castles queen side").len;
    const bool promotion = kind.first() == 'P';
    w.add(piecename(promotion ? 'P' : piece.second())).add(" ");
    // An en passant capture lands on an empty square, so with that square as material it gets no
    // "takes", only the ending below.
    if (!(material == MT) && material.first() != ' ') w.add("takes ");
    w.square(to);
    if (kind == code("EP")) w.add(" en passant");
    if (promotion) w.add(" becomes ").add(piecename(kind.second()));
    return w.len;
}

int linewords(const Chess& from, const Move* moves, int count, char* out, int capacity) {
    Words w{out, capacity};
    // Leaves an empty string when no move is played.
    w.add("");
    Chess c = from;
    for (int i = 0; i < count && islegal(c, moves[i]); ++i) {
        const Move m = moves[i];
        if (i > 0) w.add(", ");
        // Worded before the move is played, while the board still holds the mover and what it
        // takes. The remaining capacity is at least 1 here, even once the text is full.
        w.len += movewords(c.pos[m.from], m.to, c.pos[m.to], chessmovekind(c, m), out + w.len, capacity - w.len);
        playmove(c, m);
    }
    return w.len;
}

int refusalwords(Code piece, int from, bool whitetomove, const int16_t* allowed, int count, char* out, int capacity) {
    Words w{out, capacity};
    w.add("illegal: ");
    if (piece.first() != 'W' && piece.first() != 'B') return w.add("nothing on ").square(from).len;
    if ((piece.first() == 'W') != whitetomove) return w.add(whitetomove ? "white to move" : "black to move").len;
    w.add("the ").add(piecename(piece.second())).add(" on ").square(from);
    if (count == 0) return w.add(" cannot move").len;
    w.add(" may go to ");
    for (int i = 0; i < count; ++i) {
        // Three squares read "e3, e4 or d3"; a single one gets no separator.
        if (i > 0) w.add(i == count - 1 ? " or " : ", ");
        w.square(allowed[i]);
    }
    return w.len;
}

int positionwords(const Code* position, bool whitetomove, char* out, int capacity) {
    Words w{out, capacity};
    w.add(whitetomove ? "white to move." : "black to move.");
    for (const char side : {'W', 'B'}) {
        w.add(side == 'W' ? " white:" : " black:");
        bool first = true;
        for (const char kind : {'K', 'Q', 'R', 'B', 'N', 'P'}) {
            int count = 0;
            // Counted ahead of the listing because the plural comes before the squares; onboard
            // skips numbers such as 19 and 20.
            for (int s = 11; s <= 88; ++s) count += onboard(s) && position[s] == Code{{side, kind}} ? 1 : 0;
            if (count == 0) continue;
            w.add(first ? " " : ", ").add(piecename(kind)).add(count > 1 ? "s" : "");
            first = false;
            for (int s = 11; s <= 88; ++s)
                if (onboard(s) && position[s] == Code{{side, kind}}) w.add(" ").square(s);
        }
        if (first) w.add(" none");
        w.add(".");
    }
    return w.len;
}

}  // namespace lw
