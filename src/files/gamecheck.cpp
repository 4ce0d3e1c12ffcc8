/*
 * Reads PGN games one after another, checks their main lines by replaying them, and finds where
 * each leaves the repertoire. readgames pulls tokens from the lexer, feeds them to one Reading,
 * and hands each game to the callback when it ends; a game with an error is handed over too.
 * departureof replays a finished game's moves against the repertoire index, and countdepartures
 * joins the two and totals the departures by position.
 */
#include "files/gamecheck.h"

#include <strings.h>

#include <algorithm>

#include "files/pgntables.h"
#include "files/repertoire.h"
#include "rules/positionkey.h"
#include "rules/san.h"

namespace lw {

namespace {

// ply counts from 0: 0 gives "1. " and 3 gives "2... ".
std::string numbered(int ply, const std::string& san) {
    const int number = ply / 2 + 1;
    return std::to_string(number) + (ply % 2 == 0 ? ". " : "... ") + san;
}

// The game being read: its tags, and its main line replayed as it comes.
struct Reading {
    PgnGame game;
    Chess chess;
    int depth = 0;     // variations open
    bool moved = false;  // past the tag section

    void start(int number) {
        game = PgnGame{};
        game.number = number;
        chessstart(chess);
        depth = 0;
        moved = false;
    }
    void tag(const Token& t) {
        const std::string& n = t.text;
        if (n == "White") game.white = t.value;
        else if (n == "Black") game.black = t.value;
        else if (n == "Event") game.event = t.value;
        else if (n == "Site") game.site = t.value;
        else if (n == "Date") game.date = t.value;
        else if (n == "Round") game.round = t.value;
        else if (n == "Result") game.result = t.value;
        else if ((n == "FEN" && !t.value.empty() && !initialfen(t.value)) || (n == "Variant" && !standardvariant(t.value)))
            game.setup = true;
    }
    void move(const Token& t) {
        // Variations are passed over, and nothing is replayed once the game has its own setup or
        // an error. So moves holds the legal main line up to the first move refused.
        if (depth > 0 || game.setup || !game.error.empty()) return;
        const int ply = static_cast<int>(game.moves.size());
        Move m;
        const SanRead r = t.text == "--" || t.text == "Z0" ? SanRead::unreadable : readsan(chess, t.text.c_str(), m);
        if (r != SanRead::ok) {
            const Refusal why = t.text == "--" || t.text == "Z0" ? Refusal::nullmove
                                : r == SanRead::illegal         ? Refusal::illegal
                                : r == SanRead::ambiguous       ? Refusal::ambiguous
                                                                : Refusal::notamove;
            game.error = refusaltext(why, numbered(ply, t.text));
            return;
        }
        game.moves.push_back(m);
        playmove(chess, m);
    }
};

}  // namespace

bool readgames(const PgnSource& source, const std::function<void(const PgnGame&)>& each, std::string& error) {
    Lexer lex(source);
    Token t;
    Reading r;
    int number = 0;
    bool open = false;  // a game has begun
    int skipline = 0;   // the line of a tag that could not be read, passed over
    const auto finish = [&] {
        // The callback gets the one game that the next start resets, so it must copy what it wants
        // to keep.
        if (open) each(r.game);
        open = false;
    };
    for (;;) {
        if (!lex.next(t)) {
            if (lex.readfailed) {
                error = lex.errortext();
                return false;
            }
            // Text that is not PGN: this game goes no further, the next one is read.
            if (!open) r.start(++number), open = true;
            if (r.game.error.empty()) r.game.error = lex.errortext();
            // After a bad tag the rest of its line is dropped, or its remnants could be read as
            // moves.
            if (!r.moved && tagrefusal(lex.error)) skipline = t.line;
            lex.skipbad();
            continue;
        }
        if (t.kind == Tok::end) break;
        if (t.line == skipline) continue;
        skipline = 0;
        // A tag after moves begins a new game even when the last one had no result token.
        if (t.kind == Tok::tag && r.moved) finish();
        if (!open) {
            if (t.kind == Tok::comment) continue;
            r.start(++number);
            open = true;
        }
        switch (t.kind) {
        case Tok::tag:
            if (!r.moved) r.tag(t);
            break;
        case Tok::symbol:
            r.moved = true;
            r.move(t);
            break;
        case Tok::open:
            r.moved = true;
            ++r.depth;
            break;
        case Tok::close:
            if (r.depth > 0) --r.depth;
            break;
        case Tok::result:
            r.moved = true;
            if (r.depth > 0) break;
            // The result tag wins over the one in the moves unless it is absent or "?".
            if (r.game.result.empty() || r.game.result == "?") r.game.result = t.text;
            finish();
            break;
        default: break;
        }
    }
    finish();
    if (number == 0) {
        error = refusaltext(Refusal::notpgn);
        return false;
    }
    return true;
}

Departure departureof(const PgnGame& game) {
    Departure d;
    if (game.setup) return d;
    Chess c;
    chessstart(c);
    uint64_t key = positionkey(c);
    d.entered = repertoireholds(key);
    if (!d.entered) return d;
    // The last position of the repertoire the game reaches: it leaves after
    // it, and does not come back.
    int last = 0;
    uint64_t lastkey = key;
    bool white = true, lastwhite = true;
    const int n = static_cast<int>(game.moves.size());
    for (int ply = 0; ply < n; ++ply) {
        // The key is stepped on before the move is played, because keyaftermove takes the board as
        // it was.
        key = keyaftermove(key, c, game.moves[size_t(ply)]);
        playmove(c, game.moves[size_t(ply)]);
        white = !white;
        if (repertoireholds(key)) {
            // A later return by transposition moves last on. With the positions after half-moves 1
            // to 4 and 7 held in a game of 10, last is 7 and left is true; if the final position
            // is held, left is false.
            last = ply + 1;
            lastkey = key;
            lastwhite = white;
        }
    }
    d.left = last < n;
    d.ply = last;
    d.key = lastkey;
    d.whitetomove = lastwhite;
    return d;
}

bool playerof(const PgnGame& game, const std::string& player, bool& white) {
    // Case is ignored, and white wins when both names match.
    white = strcasecmp(game.white.c_str(), player.c_str()) == 0;
    return white || strcasecmp(game.black.c_str(), player.c_str()) == 0;
}

bool countdepartures(const PgnSource& source, const std::string& player, std::vector<DepartureCount>& counts,
                     std::string& error) {
    counts.clear();
    const bool read = readgames(
        source,
        [&](const PgnGame& g) {
            bool white = true;
            if (!player.empty() && !playerof(g, player, white)) return;
            const Departure d = departureof(g);
            if (d.left) counts.push_back({d.key, 1});
        },
        error);
    // Sorting brings equal keys together, so one pass can total them in place: A, A, B becomes A
    // with 2 games and B with 1. This also runs after a failed read, on the games seen before it.
    std::sort(counts.begin(), counts.end(), [](const DepartureCount& a, const DepartureCount& b) { return a.key < b.key; });
    size_t out = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (out > 0 && counts[out - 1].key == counts[i].key) ++counts[out - 1].games;
        else counts[out++] = counts[i];
    }
    counts.resize(out);
    return read;
}

}  // namespace lw
