// Writes a PGN file of generated games for the games database's benchmarks:
// each game starts with a line of the ECO table (whole, or left early, so the
// games branch and transpose), goes on with legal moves chosen at random,
// weighted towards what players do (captures of more valuable pieces,
// castling, development, central pawns), for 40 to 120 half-moves; the seven
// tags and, in most games, both players' ratings; some comments and NAGs.
// The same seed gives the same file whatever the number of jobs.
//
//   mkgames [--games N] [--seed S] [--jobs J] [--eco FILE] -o OUT.pgn
//
// The ECO table is read through the PGN lexer and its lines replayed with
// the notebook's own move rules.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/pgnlexer.h"
#include "rules/chess.h"
#include "rules/san.h"

using namespace lw;

namespace {

// A 64-bit state steps by a fixed odd constant and each output is a mix of the new state, so any
// seed will do, 0 included. Whoever holds the same seed and draws in the same order gets the same
// numbers.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above 0, since it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // The top 53 bits over 2 to the 53rd, as many as a double holds exactly: from 0 up to but not
    // including 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// Filled before the jobs are forked, so that each child has its own copy. game() needs at least
// one line here and no empty line, as both sizes go to below().
std::vector<std::vector<Move>> openings;

// Each game of the table is one opening: the moves of its main line.
bool readopenings(const char* eco) {
    FILE* f = std::fopen(eco, "rb");
    if (f == nullptr) return false;
    // Gives the lexer the bytes read, 0 at the end of the file and -1 on a read error, so that a
    // failing disk is not taken for a short table.
    const PgnSource source = [f](char* buffer, long size) {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f);
        return got > 0 ? static_cast<long>(got) : (std::ferror(f) ? -1L : 0L);
    };
    Lexer lex(source);
    Token t;
    Chess c;
    chessstart(c);
    std::vector<Move> moves;
    int depth = 0;
    bool good = true;
    // Stores the line, if it has moves, and sets up for the next one. It runs at a result, at a
    // tag that follows moves (a game without a result) and once after the loop for the last game.
    auto endgame = [&] {
        if (!moves.empty()) openings.push_back(moves);
        moves.clear();
        chessstart(c);
        depth = 0;
        good = true;
    };
    while (lex.next(t) && t.kind != Tok::end) {
        // Moves inside brackets are variations; only those at depth 0 belong to the main line.
        if (t.kind == Tok::open) ++depth;
        if (t.kind == Tok::close && depth > 0) --depth;
        if (t.kind == Tok::result || (t.kind == Tok::tag && !moves.empty())) endgame();
        if (t.kind != Tok::symbol || depth > 0 || !good) continue;
        Move m;
        // The text of a move has meaning only in the position before it, so each is read on `c`
        // and then played there. After one that cannot be read the rest of the game is skipped,
        // but the moves before it still make an opening.
        good = readsan(c, t.text.c_str(), m) == SanRead::ok;
        if (!good) continue;
        playmove(c, m);
        moves.push_back(m);
    }
    endgame();
    const bool whole = lex.error == Refusal::none && !lex.readfailed;
    std::fclose(f);
    return whole && !openings.empty();
}

int value(char piece) {
    switch (piece) {
    case 'P': return 1;
    case 'N': case 'B': return 3;
    case 'R': return 5;
    case 'Q': return 9;
    default: return 0;
    }
}

// How likely a player is to choose the move, roughly.
double weight(const Chess& c, Move m, int ply) {
    const Code p = c.pos[m.from];
    const char kind = p.second();
    double w = 1.0;
    const Code taken = c.pos[m.to];
    // Taking a queen gives 1 + 4 * 9 = 37 against 1 for a quiet move. An en passant capture lands
    // on an empty square and gets no bonus.
    if (!(taken == MT)) w += 4.0 * value(taken.second());
    // A king that moves two files is castling, as from 15 to 17; its other moves are made rare.
    if (kind == 'K') w *= (m.to - m.from == 2 || m.from - m.to == 2) ? 12.0 : 0.15;
    // Replaces the weight so far, a capture's bonus included.
    if (m.promo != 0) w = m.promo == 'Q' ? 40.0 : 0.2;
    const int file = m.to % 10, rank = m.to / 10;
    // In the first 24 half-moves a knight going from 12 to 33 weighs 1 + 3 for leaving its home
    // rank + 0.5 for the centre = 4.5.
    if (ply < 24) {
        if (kind == 'P' && file >= 3 && file <= 6) w += 2.0;
        if ((kind == 'N' || kind == 'B') && (m.from / 10 == 1 || m.from / 10 == 8)) w += 3.0;
        if (kind == 'Q') w *= 0.3;
        if (kind == 'R') w *= 0.5;
    }
    if (file >= 3 && file <= 6 && rank >= 3 && rank <= 6) w += 0.5;
    return w;
}

// Picks a move with a chance in proportion to its weight, by one draw; n must be at least 1. With
// weights 1, 4.5 and 0.5 and a draw of 0.5, r starts at 3, falls to 2, then below 0 at the second
// move. The last return serves when rounding leaves r just above 0.
Move choose(const Chess& c, const Move* moves, int n, int ply, Rng& rng) {
    double w[MAXMOVES], total = 0;
    for (int i = 0; i < n; ++i) total += w[i] = weight(c, moves[i], ply);
    double r = rng.unit() * total;
    for (int i = 0; i < n; ++i)
        if ((r -= w[i]) <= 0) return moves[i];
    return moves[n - 1];
}

// player() draws from exactly 40 names; keep its number in step with this list.
const char* const surnames[] = {"Abel", "Baker", "Carrow", "Dunmore", "Ellis", "Farrant", "Garvey", "Holm", "Irving",
                                "Jessop", "Keller", "Lindqvist", "Moreau", "Novak", "Okafor", "Petrov", "Quint",
                                "Rasmussen", "Sato", "Tanaka", "Ulrich", "Varga", "Weller", "Xu", "Yilmaz", "Zorin",
                                "Alvarez", "Brandt", "Costa", "Dahl", "Eriksen", "Fischbach", "Gallo", "Haas",
                                "Ivanova", "Janssen", "Kovacs", "Larsen", "Mendes", "Nilsen"};
const char* const cities[] = {"Aldhurst", "Brennick", "Castlemoor", "Dunvale", "Eastwick", "Fairholm", "Greystone",
                              "Highmere", "Ivybridge", "Kingsford", "Longmarsh", "Millbrook", "Northam", "Oakridge"};
const char* const events[] = {"Open", "Championship", "Masters", "Rapid", "Club Match", "Invitational", "Cup",
                              "Weekend Congress"};
const char* const words[] = {"a", "strong", "idea", "with", "the", "knight", "better", "is", "pawn", "weak",
                             "square", "White", "Black", "plan", "attack", "on", "king", "side", "trade",
                             "queens", "bishop", "pair", "initiative", "endgame", "loses", "time", "here"};
const char* const nags[] = {"$1", "$2", "$3", "$4", "$5", "$6", "$10", "$13", "$14", "$15", "$16", "$18", "$19"};
const char* const marks[] = {"!", "?", "!?", "?!"};

template <size_t N>
const char* pick(const char* const (&list)[N], Rng& rng) { return list[rng.below(static_cast<int>(N))]; }

constexpr int PLAYERS = 24000;

// The name comes from the id alone, through a generator of its own, so a player is called the same
// in every game and job, and the game's own draws are not disturbed. Id 85 gets 85 / 40 = 2 after
// the surname.
std::string player(int id) {
    Rng r{static_cast<uint64_t>(id) * 7919 + 17};
    std::string name = surnames[r.below(40)];
    if (id >= 40) name += std::to_string(id / 40);  // a pool of many players from few names
    name += ", ";
    name += static_cast<char>('A' + r.below(26));
    name += '.';
    return name;
}

int rating(int id) {
    Rng r{static_cast<uint64_t>(id) * 104729 + 3};
    // Four draws less 2, times 1.7, have a spread of about 1, so ratings centre on 1900 with a
    // deviation near 330. The extremes, about 778 and 3022, are cut to 1000 and 2850.
    const double g = (r.unit() + r.unit() + r.unit() + r.unit() - 2.0) * 1.7;  // about normal
    return static_cast<int>(std::lround(std::fmin(2850, std::fmax(1000, 1900 + 330 * g))));
}

// Tokens of movetext, wrapped at 80 columns.
struct Out {
    std::string text;
    int col = 0;
    void token(const std::string& t) {
        // The space before the token counts: at column 76 three characters still fit (80), four
        // start a new line. A token is not split, so a comment stays on one line.
        if (col > 0 && col + 1 + static_cast<int>(t.size()) > 80) {
            text += '\n';
            col = 0;
        } else if (col > 0) {
            text += ' ';
            ++col;
        }
        text += t;
        col += static_cast<int>(t.size());
    }
};

// The value is written as it stands, so it must hold no quote or backslash.
void tag(std::string& out, const char* name, const std::string& value) {
    out += '[';
    out += name;
    out += " \"";
    out += value;
    out += "\"]\n";
}

std::string game(uint64_t seed, long index) {
    // Each game has its own generator, made from the seed and its index, so its text does not
    // depend on which job writes it. An added or moved draw changes what follows in the game.
    Rng rng{seed ^ (static_cast<uint64_t>(index) * 0xD1B54A32D192ED03ULL)};
    rng.next();
    const int length = 40 + rng.below(81);
    for (;;) {
        const std::vector<Move>& line = openings[rng.below(static_cast<int>(openings.size()))];
        // Six times in ten the whole line is played, otherwise its first 1 to size moves.
        const int book = rng.unit() < 0.6 ? static_cast<int>(line.size()) : 1 + rng.below(static_cast<int>(line.size()));
        Chess c;
        chessstart(c);
        Out moves;
        bool mated = false, stalemate = false;
        int ply = 0;
        const bool commented = rng.unit() < 0.25;
        for (; ply < length; ++ply) {
            Move legal[MAXMOVES];
            const int n = legalmoves(c, legal);
            if (n == 0) {
                mated = incheck(c);
                stalemate = !mated;
                break;
            }
            const Move m = ply < book ? line[ply] : choose(c, legal, n, ply, rng);
            char san[SANSIZE];
            // Written before the move is played, since the notation depends on the position it is
            // played from.
            writesan(c, m, san);
            if (c.white) moves.token(std::to_string(ply / 2 + 1) + ".");
            // One draw decides both, so a move gets a mark or a NAG but not both; 1.0 keeps book
            // moves free of either.
            const double r = ply >= book ? rng.unit() : 1.0;
            moves.token(r < 0.01 ? std::string(san) + pick(marks, rng) : san);
            if (r >= 0.01 && r < 0.02) moves.token(pick(nags, rng));
            if (commented && ply >= book && rng.unit() < 0.04) {
                std::string comment = "{";
                const int count = 3 + rng.below(8);
                for (int k = 0; k < count; ++k) comment += std::string(k ? " " : "") + pick(words, rng);
                moves.token(comment + "}");
            }
            playmove(c, m);
        }
        // The loop looks for the end only before a move, so a mate or stalemate given by the very
        // last move is found here.
        if (ply == length && !haslegalmove(c)) {
            mated = incheck(c);
            stalemate = !mated;
        }
        if (ply < 40) continue;  // too short a game: another opening and continuation
        // Black is 1 to PLAYERS - 1 places after White, going round, so nobody plays himself:
        // 23999 with a draw of 0 meets player 0.
        const int w = rng.below(PLAYERS), b = (w + 1 + rng.below(PLAYERS - 1)) % PLAYERS;
        const int rw = rating(w), rb = rating(b);
        std::string result;
        // The side to move is the one mated.
        if (mated) result = c.white ? "0-1" : "1-0";
        else if (stalemate) result = "1/2-1/2";
        else {
            // The Elo expectation shares out the games that are not drawn, with a little extra for
            // White. Equal ratings give 0.5, so White wins 0.68 * 0.53, about 36%, and Black about
            // 32%.
            const double expect = 1.0 / (1.0 + std::pow(10.0, (rb - rw) / 400.0)), draw = 0.32, r = rng.unit();
            result = r < draw ? "1/2-1/2" : (r < draw + (1 - draw) * (expect + 0.03) ? "1-0" : "0-1");
        }
        // The square root favours later years: a draw of 0.25 gives 1975 + 25 = 2000, so only a
        // quarter of the games are older.
        const int year = 1975 + static_cast<int>(std::sqrt(rng.unit()) * 50);
        char date[32];
        std::snprintf(date, sizeof date, "%04d.%02d.%02d", year, 1 + rng.below(12), 1 + rng.below(28));
        const char* city = pick(cities, rng);
        std::string out;
        tag(out, "Event", std::string(city) + " " + pick(events, rng) + " " + std::to_string(year));
        tag(out, "Site", city);
        tag(out, "Date", date);
        tag(out, "Round", std::to_string(1 + rng.below(11)));
        tag(out, "White", player(w));
        tag(out, "Black", player(b));
        tag(out, "Result", result);
        if (rng.unit() < 0.85) {
            tag(out, "WhiteElo", std::to_string(rw));
            tag(out, "BlackElo", std::to_string(rb));
        }
        out += '\n';
        moves.token(result);
        out += moves.text;
        out += "\n\n";
        return out;
    }
}

int usage() {
    std::fprintf(stderr, "usage: mkgames [--games N] [--seed S] [--jobs J] [--eco FILE] -o OUT.pgn\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long games = 1000000;
    uint64_t seed = 1;
    int jobs = 6;
    const char* eco = "/usr/share/pgn-extract/eco.pgn";
    const char* outpath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last word without one is a mistake.
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (a == "--games") games = std::atol(v);
        else if (a == "--seed") seed = std::strtoull(v, nullptr, 10);
        else if (a == "--jobs") jobs = std::atoi(v);
        else if (a == "--eco") eco = v;
        else if (a == "-o") outpath = v;
        else return usage();
    }
    if (outpath == nullptr || games < 0 || jobs < 1) return usage();
    if (!readopenings(eco)) {
        std::fprintf(stderr, "mkgames: cannot read the openings of %s\n", eco);
        return 1;
    }
    // Each job writes its share of the games to a part file; the parts are
    // joined in order.
    std::vector<std::string> parts;
    std::vector<pid_t> children;
    for (int j = 0; j < jobs; ++j) {
        parts.push_back(std::string(outpath) + ".part" + std::to_string(j));
        // Each share ends where the next begins: 10 games in 3 jobs are 0-2, 3-5 and 6-9. With
        // more jobs than games some parts are empty.
        const long from = games * j / jobs, to = games * (j + 1) / jobs;
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            FILE* f = std::fopen(parts.back().c_str(), "w");
            if (f == nullptr) _exit(1);
            for (long g = from; g < to; ++g) {
                const std::string text = game(seed, g);
                std::fwrite(text.data(), 1, text.size(), f);
            }
            // _exit keeps the child from flushing stdio buffers copied from the parent. Closing
            // the file first writes out its last bytes and shows in the status if that failed.
            _exit(std::fclose(f) == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        // Waits for every child even after one has failed, so none is still writing when the parts
        // are removed.
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Opened only when all jobs succeeded, so a failed run leaves an earlier output as it was.
    FILE* out = ok ? std::fopen(outpath, "w") : nullptr;
    ok = out != nullptr;
    for (const std::string& part : parts) {
        FILE* in = ok ? std::fopen(part.c_str(), "r") : nullptr;
        char buffer[1 << 16];
        size_t n;
        while (in != nullptr && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = ok && std::fwrite(buffer, 1, n, out) == n;
        if (in != nullptr) std::fclose(in);
        // Runs after a failure too, so that no part files stay behind.
        std::remove(part.c_str());
    }
    // The close comes first in the test, so it happens whatever `ok` says, and an error in the
    // last flush counts.
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    if (!ok) std::fprintf(stderr, "mkgames: cannot write %s\n", outpath);
    return ok ? 0 : 1;
}
