// linewise-pgn as a user runs it: studies to PGN and back, the messages of
// files it refuses, and the opening lines shipped with pgn-extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <cstring>
#include <sstream>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "files/evalsfile.h"
#include "files/pgnfiles.h"
#include "files/pgntables.h"
#include "pgnsupport.h"
#include "platform/hostsettings.h"
#include "rules/chess.h"
#include "rules/san.h"
#include "support.h"

using namespace lw;
using namespace lw::test;

namespace {

const std::string FIXTURES = std::string(LINEWISE_SOURCE_DIR) + "/tests/pgn/";

// Import a file as a study, export it, and hold the export to the format,
// pgn-extract and the round trip. Returns the export.
std::string roundtrip(const std::string& pgnfile, const std::string& study) {
    const Ran in = run(pgntool() + " import '" + pgnfile + "' " + study);
    EXPECT_EQ(in.status, 0) << in.err;
    const Ran out = run(pgntool() + " export " + study);
    EXPECT_EQ(out.status, 0) << out.err;
    expectexportformat(out.out);
    expectpgnextractreads(out.out);
    // The export imported again gives the same study, and the same text.
    spill("again.pgn", out.out);
    const Ran back = run(pgntool() + " import again.pgn again --force");
    EXPECT_EQ(back.status, 0) << back.err;
    // The tags come back with the study, so the text is the same, Event included.
    const Ran second = run(pgntool() + " export again");
    EXPECT_EQ(second.out, out.out);
    return out.out;
}

// Every game of a PGN file, as pgn-extract reads its moves, is a path of the
// study from its initial position.
void expectgamesarepaths(const std::string& pgnfile, const std::string& study) {
    if (!checkedbypgnextract()) return;
    const Ran lalg = run(std::string(PGN_EXTRACT) + " -s -Wlalg -C -N -V -w10000 " + pgnfile);
    ASSERT_TRUE(loadstudy(study.c_str()));
    std::istringstream games(lalg.out);
    std::string textline;
    int checked = 0;
    while (std::getline(games, textline)) {
        if (textline.empty() || textline[0] == '[') continue;
        std::istringstream words(textline);
        std::string w;
        int slot = -1;
        bool found = true;
        while (words >> w && found) {
            if (w.size() < 4 || w == "1-0" || w == "0-1" || w == "1/2-1/2") continue;
            if (w.back() == '.') continue;
            const size_t p = w.find_first_of("abcdefgh");
            const std::string sq = w.substr(p);
            const int from = (sq[1] - '0') * 10 + (sq[0] - 'a' + 1), to = (sq[3] - '0') * 10 + (sq[2] - 'a' + 1);
            found = false;
            for (int i = 0; i < ENDINDEX && !found; ++i) {
                const NodeRecord& n = nodes[i];
                if (n.line == -1 || n.previndex != slot || n.fromsquare != from || n.tosquare != to) continue;
                if (slot == -1 && n.number != 1) continue;
                slot = i;
                found = true;
            }
        }
        EXPECT_TRUE(found) << textline;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

struct Readback {
    std::string description;
    Notes notes;
};

Readback readback(const char* name) {
    seterrorhandler(quiet);
    Readback s;
    EXPECT_TRUE(loadstudy(name)) << name;
    s.notes = readnotes(name);
    s.description = describestudy(s.notes);
    return s;
}

}  // namespace

class Pgn : public ::testing::Test {
protected:
    Session session{false};
};

TEST_F(Pgn, NoteRowsAndText) {
    struct Case {
        std::string rows;
        const char* text;
    };
    const std::string stars(16, '*');
    const Case cases[] = {
        {"Hello***********" + stars, "Hello"},                                   // typed over a new note
        {"the quick brown fox jumps over  " + stars, "the quick brown fox jumps over"},  // wrapped at the edge
        {"Hello           World*********** ", "Hello World"},                   // Down to the next row
        {stars + "after a gap     ", "after a gap"},
        {"a}b  two  blanks" + stars, "a)b  two  blanks"},                        // no brace in a comment
        {std::string("x\0y", 3) + std::string(13, '\0'), "x y"},
        {stars + stars, ""},
    };
    for (const Case& k : cases) {
        const std::string text = notefromrows(k.rows.data(), static_cast<int>(k.rows.size() / 16));
        EXPECT_EQ(text, k.text);
        // What a note's rows become is word-wrapped back into rows that give the same text.
        std::string rows;
        ASSERT_TRUE(notetorows(text, rows));
        EXPECT_EQ(rows.size() % 16, 0u);
        EXPECT_EQ(notefromrows(rows.data(), static_cast<int>(rows.size() / 16)), text);
    }
    std::string rows;
    ASSERT_TRUE(notetorows("Sharp: 9. Bxf7+ Kxf7 10. Ng5+ wins back the piece", rows));
    EXPECT_EQ(rows, "Sharp: 9. Bxf7+ Kxf7 10. Ng5+   wins back the   piece           ");
    EXPECT_TRUE(notetorows(std::string(124 * 16, 'x'), rows));
    EXPECT_FALSE(notetorows(std::string(124 * 16 + 1, 'x'), rows));
}

TEST_F(Pgn, NestedVariationsCommentsAndMarks) {
    const std::string pgn = roundtrip(FIXTURES + "variations.pgn", "var");
    // The game's own tags, kept with the study.
    EXPECT_EQ(pgn.rfind("[Event \"Open \\\"Spring\\\" \\\\ 2026\"]\n[Site \"?\"]\n[Date \"2026.03.01\"]\n[Round \"1\"]\n"
                        "[White \"A\"]\n[Black \"B\"]\n[Result \"*\"]\n\n{Before the first move} 1. e4",
                        0),
              0u)
        << pgn;
    const Readback s = readback("var");
    EXPECT_EQ(s.description,
              "line 0 {Before the first move}: 1.25-45RMxMT {The king's pawn} 2.75-55RMxMT {!} 3.17-36RMxMT {!?} "
              "4.82-63RMxMT 5.16-52RMxMT 6.71-61RMxMT {?!} 7.52-41RMxMT {and now} 8.87-66RMxMT\n"
              "line 1 from 0/1: 2.73-53RMxMT {Sicilian} 3.17-36RMxMT 4.74-64RMxMT {?} 5.24-44RMxMT\n"
              "line 2 from 1/2: 3.12-33RMxMT 4.82-63RMxMT 5.27-37RMxMT\n"
              "line 3 from 2/3: 4.75-65RMxMT 5.27-37RMxMT\n"
              "line 4 from 1/3: 4.82-63RMxMT 5.24-44RMxMT 6.53-44RMxWP 7.36-44RMxBP\n"
              "line 5 from 4/6: 7.23-33RMxMT {gambit}\n"
              "line 6 from 0/6 {a comment before}: 7.52-63RMxBN 8.74-63RMxWB\n");
    // Marks are NAGs again; a line's start note follows its mark.
    for (const char* text : {"1... e5 $1 (", "2... d6 $2 (", "a6 $6 4. Ba4", "( {[%line 6] a"})
        EXPECT_NE(pgn.find(text), std::string::npos) << text << "\n" << pgn;
}

TEST_F(Pgn, SpecialMovesAndMarks) {
    const std::string pgn = roundtrip(FIXTURES + "movekinds.pgn", "kinds");
    for (const char* san : {"3. exf6", "5. gxh8=Q", "5. gxf8=N", "5. gxh8=R", "5. gxh8=B", "6. Qxg8 O-O-O", "9. O-O",
                            "Qxh2+", "Qxf3+"})
        EXPECT_NE(pgn.find(san), std::string::npos) << san << "\n" << pgn;
    const Readback s = readback("kinds");
    EXPECT_NE(s.description.find("5.55-66EPxBP"), std::string::npos) << s.description;
    EXPECT_NE(s.description.find("9.77-88PQxBR"), std::string::npos) << s.description;
    EXPECT_NE(s.description.find("12.85-83CQxMT"), std::string::npos) << s.description;
    roundtrip(FIXTURES + "disambiguation.pgn", "which");
    EXPECT_NE(run(pgntool() + " export which").out.find("3. Nbd2 Nbd7 4. Ng5 Nb6 5. Ndf3 Nc4 6. Ng1 Nd6 7. N1f3 Nfe4"),
              std::string::npos);
    // A long game in which three knights of one side reach one square: by
    // file and rank at once (pgn-extract writes the same from long notation).
    const std::string both = roundtrip(FIXTURES + "both.pgn", "both");
    for (const char* san : {"Ndf6", "N3xh5", "a1=N", "N2h4", "Ng6f4 *"})
        EXPECT_NE(both.find(san), std::string::npos) << san << "\n" << both;
}

// Two games that share their first moves share those nodes; the second is a
// line where it leaves the first.
TEST_F(Pgn, SeveralGamesBecomeOneStudy) {
    const std::string pgn = roundtrip(FIXTURES + "fools.pgn", "fools");
    EXPECT_NE(pgn.find("2... Qh4#"), std::string::npos) << pgn;
    const Readback s = readback("fools");
    EXPECT_EQ(s.description,
              "line 0: 1.26-36RMxMT 2.75-55RMxMT 3.27-47RMxMT 4.84-48RMxMT\n"
              "line 1 from 0/2: 3.15-26RMxMT {the king walks} 4.84-48RMxMT 5.27-37RMxMT\n"
              "line 2 from 0/2: 3.25-45RMxMT 4.86-53RMxMT\n");
}

// Notes that a PGN line could not hold, escape lines, a long comment, a file
// that starts with the byte order mark of UTF-8.
TEST_F(Pgn, LongCommentsAndEscapes) {
    std::string text = "\xEF\xBB\xBF[Event \"Long\"]\n[Result \"*\"]\n\n%  an escaped line: 1. e4 is no move here\n"
                       "1. d4 {";
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    text += "%percent at a break %again} d5 *\n";
    spill("long.pgn", text);
    const std::string pgn = roundtrip("long.pgn", "long");
    const Readback s = readback("long");
    EXPECT_EQ(s.description.substr(0, 28), "line 0: 1.24-44RMxMT {word0 ");
    EXPECT_NE(s.description.find("word39 %percent at a break %again} 2.74-54RMxMT"), std::string::npos) << s.description;
    // Files joined by cat, each starting with the mark: the later marks too
    // are no more than a blank, and an escaped line after one is still one.
    {
        Notes notes;
        std::string error;
        const std::string mark = "\xEF\xBB\xBF";
        ASSERT_TRUE(importpgn(mark + "1. e4 e5 *\n" + mark + "[Event \"b\"]\n\n1. d4 d5 *\n" + mark +
                                  "% no move here: zz\n1. c4 *\n",
                              notes, error))
            << error;
    }
    // A rest-of-line comment may hold a brace, which no brace comment can:
    // the note keeps it, and the export writes ")" for it.
    {
        Notes notes, back;
        std::string error;
        ASSERT_TRUE(importpgn("1. e4 ; a } b {c}\n e5 *", notes, error)) << error;
        EXPECT_EQ(notes[std::make_pair(0, 1)], "a } b {c}");
        const std::string pgn = exportpgn("p", notes);
        EXPECT_NE(pgn.find("1. e4 {a ) b {c)} 1... e5 *"), std::string::npos) << pgn;
        expectpgnextractreads(pgn);
        ASSERT_TRUE(importpgn(pgn, back, error)) << error << pgn;
        EXPECT_EQ(back[std::make_pair(0, 1)], "a ) b {c)");
    }
    // A word starting with "%" wherever the comment has to break (up to the
    // longest word that leaves room for "{", " %b" and " %c" on one line).
    for (int k = 1; k <= 73; ++k) {
        const std::string note = std::string(static_cast<size_t>(k), 'a') + " %b %c d";
        Notes notes, back;
        std::string error;
        ASSERT_TRUE(importpgn("1. e4 {" + note + "} *", notes, error)) << error;
        const std::string pgn = exportpgn("p", notes);
        expectexportformat(pgn);
        expectpgnextractreads(pgn);
        ASSERT_TRUE(importpgn(pgn, back, error)) << error;
        EXPECT_EQ(back, notes) << pgn;
    }
}

// Line marks as the export writes them are read back to the same lines;
// marks that cannot all be kept give way to the order of reading.
TEST_F(Pgn, LineMarks) {
    struct Case {
        const char* movetext;
        const char* study;
        const char* exported;  // the movetext exported again, when it differs
    };
    const Case cases[] = {
        {"{[%line 1]} 1. e4 e5 {[%end]} *", "line 0:\nline 1 from 0/0: 1.25-45RMxMT 2.75-55RMxMT\n", nullptr},
        {"1. e4 {[%line 2] empty} {[%end]} 1... e5 *",
         "line 0: 1.25-45RMxMT 2.75-55RMxMT\nline 2 from 0/1 {empty}:\n", nullptr},
        {"1. e4 ( {[%line 5]} 1. d4 ) *", "line 0: 1.25-45RMxMT\nline 5 from 0/0: 1.24-44RMxMT\n", nullptr},
        {"1. e4 ( {[%line 3]} 1. d4 ) ( {[%line 3]} 1. c4 ) *",
         "line 0: 1.25-45RMxMT\nline 1 from 0/0: 1.24-44RMxMT\nline 2 from 0/0: 1.23-43RMxMT\n",
         "1. e4 ( {[%line 1]} 1. d4 ) ( {[%line 2]} 1. c4 ) *"},
        {"1. e4 {[%note] [%line 5] is what I typed} 1... e5 {[%note] [%end]} *",
         "line 0: 1.25-45RMxMT {[%line 5] is what I typed} 2.75-55RMxMT {[%end]}\n", nullptr},
        // Black leaves the king in check, then White takes it: moves of the notebook only.
        {"1. e4 f5 2. Qh5+ {[%line 1]} {[%moves A7-A6 H5-E8]} {[%end]} 2... g6 *",
         "line 0: 1.25-45RMxMT 2.76-56RMxMT 3.14-58RMxMT 4.77-67RMxMT\n"
         "line 1 from 0/3: 4.71-61RMxMT 5.58-85RMxBK\n",
         nullptr},
    };
    for (const Case& k : cases) {
        spill("marks.pgn", std::string("[Event \"m\"]\n\n") + k.movetext + "\n");
        const Ran in = run(pgntool() + " import marks.pgn marks --force");
        ASSERT_EQ(in.status, 0) << k.movetext << ": " << in.err;
        EXPECT_EQ(readback("marks").description, k.study) << k.movetext;
        const std::string out = run(pgntool() + " export marks").out;
        const std::string body = out.substr(out.find("\n\n") + 2);
        EXPECT_EQ(body, std::string(k.exported != nullptr ? k.exported : k.movetext) + "\n\n") << k.movetext;
        expectpgnextractreads(out);
        // The export read twice (a file and the same file again) is the same study.
        spill("twice.pgn", out + "\n" + out);
        const Ran twice = run(pgntool() + " import twice.pgn twice --force");
        ASSERT_EQ(twice.status, 0) << k.movetext << ": " << twice.err;
        EXPECT_EQ(run(pgntool() + " export twice").out, out) << k.movetext;
    }
}

// What the games say more than once is kept once: a move read in a later
// game or in a variation that plays it again, a note or a NAG said again at
// the same position; different notes there are kept, each where it was said.
TEST_F(Pgn, WhatIsReadTwiceIsKeptOnce) {
    struct Case {
        const char* games;
        const char* exported;  // the movetext exported
    };
    const Case cases[] = {
        {"1. e4 {good} e5 *\n\n1. e4 {good} e5 *", "1. e4 {good} 1... e5 *"},
        {"1. e4! e5 *\n\n1. e4! e5 *", "1. e4 $1 e5 *"},
        {"1. e4 $14 {White is better} e5 *\n\n1. e4? {a mistake} c5 *",
         "1. e4 $14 $2 {White is better a mistake} 1... e5 ( {[%line 1]} 1... c5 ) *"},
        {"1. e4 {first} {again} {first} e5 *", "1. e4 {first again} 1... e5 *"},
        // A variation that plays the move played before it, or the move that
        // comes after it: one move, in the line that plays it.
        {"1. e4 e5 (1... c5 (1... e5 2. Nf3)) 2. Nf3 *", "1. e4 e5 ( {[%line 1]} 1... c5 ) 2. Nf3 *"},
        {"1. e4 (1. e4 e5 2. Nf3) e5 2. Nf3 *", "1. e4 e5 2. Nf3 *"},
        {"1. e4 (1. e4 e5 {the note} 2. Nf3 Nc6) e5 2. Bc4 *",
         "1. e4 e5 {the note} 2. Bc4 ( {[%line 1]} 2. Nf3 Nc6 ) *"},
        {"1. e4 (1. e4 e5 2. Nf3 (2. Nc3)) e5 2. Nc3 Nc6 *", "1. e4 e5 2. Nc3 ( {[%line 1]} 2. Nf3 ) 2... Nc6 *"},
    };
    for (const Case& k : cases) {
        Notes notes;
        std::string error;
        ASSERT_TRUE(importpgn(k.games, notes, error)) << error;
        const std::string pgn = exportpgn("t", notes);
        EXPECT_EQ(pgn.substr(pgn.find("\n\n") + 2), std::string(k.exported) + "\n\n") << k.games;
        expectpgnextractreads(pgn);
    }
}

TEST_F(Pgn, WhatIsRefusedAndWhy) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    std::string manylines = "[Event \"Many\"]\n\n";
    const char* const first[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3", "d4", "e3", "e4", "f3", "f4",
                                 "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
    const char* const second[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6", "d5", "e6", "e5", "f6"};
    for (const char* w : first)
        for (const char* b : second) manylines += std::string("1. ") + w + " " + b + " *\n";
    std::string manymoves = "[Event \"Long\"]\n\n";
    for (int i = 1; i <= 250; ++i) manymoves += std::to_string(2 * i - 1) + ". Nf3 Nf6 " + std::to_string(2 * i) + ". Ng1 Ng8 ";
    manymoves += "501. e4 *\n";
    const Case cases[] = {
        {"illegal", "[Event \"Bad\"]\n\n1. e4 e5 2. Ke3 *\n", "game 1 (Bad), line 3: 2. Ke3 is not a legal move"},
        {"second", "1. e4 *\n\n[Event \"Two\"]\n\n1. d4 d5\n2. c4 Nxc4 *\n", "game 2 (Two), line 6: 2... Nxc4 is not a legal move"},
        {"unreadable", "1. e4 e5 2. @ *\n", "line 1: unreadable text \"@\""},
        {"notpgn", "\x7f\x45\x4c\x46\x02\x01", "line 1: unreadable text \"\\x7f\""},
        {"escaped", "[Event \"A \\\"B\\\" \\\\ C\"]\n\n1. e9 *\n", "game 1 (A \"B\" \\ C), line 3: 1. e9 is not a move"},
        {"longnote", "1. e4 {" + std::string(2000, 'x') + "} *\n", "game 1, line 1: the note after 1. e4 is longer than 124 rows"},
        // Words that fill rows badly: short in characters, too long in rows; named where the note starts.
        {"longnote2", "[White \"W\"]\n[Black \"B\"]\n\n1. e4 {short}\n{" + [] {
             std::string t;
             for (int k = 0; k < 130; ++k) t += "abcdefghi ";
             return t;
         }() + "} *\n",
         "game 1 (W - B), line 4: the note after 1. e4 is longer than 124 rows"},
        {"null", "[White \"Ann\"]\n[Black \"Bo\"]\n\n1. e4 e5 2. -- Nc6 *\n", "game 1 (Ann - Bo), line 4: 2. -- is a null move"},
        {"lalg", "1. e4 e5\n2. g1f3 *\n", "game 1, line 2: 2. g1f3 is a long algebraic move, give SAN: Nf3"},
        {"lexer", "1. e4 *\n\n[White \"X\"]\n[Black \"Y\"]\n\n1. d4 d5 2. @ *\n", "game 2 (X - Y), line 6: unreadable text \"@\" after 1... d5"},
        {"deep", "1. e4 " + [] {
             std::string t;
             for (int k = 0; k < 40000; ++k) t += "( 1. e4 ";
             return t;
         }(), "variations nested deeper than 100"},
        {"variant", "[Event \"x\"]\n[Variant \"Chess960\"]\n\n1. e4 *\n", "the game is of the Chess960 variant"},
        {"empty", "", "no game in the file: it is not PGN"},
        {"words", "Dear reader\n", "1. Dear is not a move"},
        {"fen", "[Event \"Endgame\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n",
         "game 1 (Endgame), line 5: the game starts from a set-up position (FEN); a study's files keep no start for line 0 "
         "but the initial position, and no side to move, castling rights or en passant square of it"},
        // The initial placement with Black to move is no initial position either.
        {"blacktomove", "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n\n1... e5 *\n",
         "the game starts from a set-up position (FEN)"},
        {"open", "1. e4 (1. d4 d5 *\n", "the game ends inside a variation"},
        {"close", "1. e4 e5) *\n", "\")\" with no variation open"},
        {"novar", "(1. d4) 1. e4 *\n", "a variation with no move before it"},
        {"comment", "1. e4 {not closed *\n", "a comment that is never closed"},
        {"lines", manylines, "game 101, line 103: 1... a5: the games need more than 100 lines; a study holds 100 lines and 1000 moves; choose games "
                   "with --games"},
        {"moves", manymoves, "501. e4: the games need more than 1000 moves"},
        {"ambiguous", "1. Nf3 Nf6 2. d4 d5 3. Nd2 *\n", "3. Nd2 could be more than one move"},
        {"firsttag", "[Event \"Broken\n1. e4 *\n", "game 1, line 1: a tag value that runs past the end of its line"},
    };
    for (const Case& k : cases) {
        spill(std::string(k.name) + ".pgn", k.text);
        const Ran r = run(pgntool() + " import " + k.name + ".pgn study");
        EXPECT_EQ(r.status, 1) << k.name;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.name << ": " << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << k.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.name << ": " << r.err;
        EXPECT_FALSE(std::ifstream("study.GAM").good()) << k.name;
        EXPECT_FALSE(std::ifstream("study.HBD").good()) << k.name;
    }
    // A set-up position that is the initial one is no set-up, nor is an
    // empty FEN tag (as the games database reads it too).
    spill("initial.pgn", "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n\n1. e4 *\n\n"
                         "[SetUp \"1\"]\n[FEN \"\"]\n\n1. d4 *\n");
    EXPECT_EQ(run(pgntool() + " import initial.pgn initial").status, 0);
}

TEST_F(Pgn, AnExistingStudyIsKeptUnlessForced) {
    spill("a.pgn", "1. e4 {first} e5 *\n");
    spill("b.pgn", "1. d4 d5 {second} *\n");
    ASSERT_EQ(run(pgntool() + " import a.pgn Study").status, 0);
    const std::string game = slurp("Study.GAM");
    // Found in any letter case, with or without .GAM.
    const Ran again = run(pgntool() + " import b.pgn study.gam");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists already; give --force"), std::string::npos) << again.err;
    EXPECT_EQ(slurp("Study.GAM"), game);
    EXPECT_EQ(run(pgntool() + " export STUDY.GAM").out.find("1. e4 {first}") != std::string::npos, true);
    ASSERT_EQ(run(pgntool() + " import b.pgn Study --force").status, 0);
    const std::string pgn = run(pgntool() + " export study").out;
    EXPECT_NE(pgn.find("1. d4 d5 {second} *"), std::string::npos) << pgn;
    expectpgnextractreads(pgn);
    EXPECT_EQ(pgn.find("first"), std::string::npos) << "the older study's note shows on the new one";
    // A file where the notes' folder would go stops the import before anything is written.
    spill("blocked", "x");
    const Ran blocked = run(pgntool() + " import a.pgn blocked");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("blocked: a file of this name stands where the notes' folder goes; nothing written"),
              std::string::npos)
        << blocked.err;
    EXPECT_FALSE(std::ifstream("blocked.GAM").good());
    // The notes go to the disk before the study pair takes its names: a note
    // that cannot be written (a folder stands under its name) leaves no study.
    ASSERT_EQ(run("mkdir -p Noroom/TXT00001.DAT").status, 0);
    const Ran unwritable = run(pgntool() + " import a.pgn Noroom");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("linewise-pgn: Noroom/TXT00001.DAT: "), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::ifstream("Noroom.GAM").good());
    EXPECT_FALSE(std::ifstream("Noroom.HBD").good());
}

TEST_F(Pgn, CommandLine) {
    struct Case {
        const char* args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"--help", 0, "linewise-pgn export STUDY", ""},
        {"--help", 0, "linewise-pgn games add DB FILE.pgn...", ""},
        {"--version", 0, "linewise-pgn 1.0\n", ""},
        {"", 2, "", "usage: linewise-pgn export STUDY [--plain] [--evals] | import FILE.pgn STUDY [--force] [--games LIST] | list FILE.pgn | "
                    "check GAMES.pgn [--player NAME] [--pgn FILE] [STUDY or FOLDER...] | "
                    "drill stats STUDY | drill misses STUDY [--since DATE] [--pgn FILE] | "
                    "games add DB FILE.pgn... [--depth N] [--group N] | games list DB | games stats DB | games moves DB [MOVE...] | "
                    "--help | --version\n"},
        {"check", 2, "", "usage: "},
        {"check g.pgn --games 3", 2, "", "usage: "},
        {"check g.pgn nosuch", 1, "", "linewise-pgn: nosuch: no study there\n"},
        {"list", 2, "", "usage: "},
        {"import a.pgn s --games 3-1", 2, "", "--games 3-1: give game numbers and ranges, as in 3,5-7"},
        {"import a.pgn s --plain", 2, "", "usage: "},
        {"import a.pgn s --evals", 2, "", "usage: "},
        {"export s --pgn out.pgn", 2, "", "usage: "},
        {"import a.pgn s --since 2027-01-01", 2, "", "usage: "},
        {"list a.pgn --pgn out.pgn", 2, "", "usage: "},
        {"list missing.pgn", 1, "", "missing.pgn: not found"},
        {"--frobnicate", 2, "", "usage: linewise-pgn export STUDY"},
        {"export", 2, "", "usage: "},
        {"export a b", 2, "", "usage: "},
        {"convert x", 2, "", "usage: "},
        {"export nosuch", 1, "", "linewise-pgn: nosuch.GAM: no such study\n"},
        {"export toolongname", 1, "", "not a study name"},
        {"import missing.pgn s", 1, "", "missing.pgn: not found"},
        {"import -- -x.pgn s", 1, "", "-x.pgn: not found"},
        {"list folder.pgn", 1, "", "linewise-pgn: folder.pgn: is a folder\n"},
        {"import folder.pgn s", 1, "", "linewise-pgn: folder.pgn: is a folder\n"},
        // Games chosen that the file does not hold: it is PGN all the same.
        {"import two.pgn s --games 5", 1, "",
         "linewise-pgn: two.pgn: no game of the file is among the games chosen: it holds 2 games; nothing written\n"},
    };
    ASSERT_EQ(run("mkdir folder.pgn").status, 0);
    spill("two.pgn", "1. e4 e5 *\n\n1. d4 d5 *\n");
    for (const Case& k : cases) {
        const Ran r = run(pgntool() + " " + k.args);
        EXPECT_EQ(r.status, k.status) << k.args;
        EXPECT_NE(r.out.find(k.out), std::string::npos) << k.args << ": " << r.out;
        EXPECT_NE(r.err.find(k.err), std::string::npos) << k.args << ": " << r.err;
        if (k.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.args;
        }
    }
    spill("bad.GAM", std::string(100, 'x'));
    EXPECT_NE(run(pgntool() + " export bad").err.find("bad.GAM: not a study file"), std::string::npos);

    // Standard output full: each command says so, with status 1.
    spill("one.pgn", "1. e4 e5 *\n");
    ASSERT_EQ(run(pgntool() + " import one.pgn one").status, 0);
    ASSERT_EQ(run(pgntool() + " games add one.db one.pgn").status, 0);
    for (const char* args : {"export one", "list one.pgn", "check one.pgn one", "games moves one.db", "drill stats one"}) {
        const Ran r = run("sh -c '" + pgntool() + " " + args + " >/dev/full'");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << args << ": " << r.err;
    }
}

// The opening lines shipped with pgn-extract: far too many for one study, and
// each family of ten ECO codes that fits imported, exported and compared.
TEST_F(Pgn, OpeningLinesOfPgnExtract) {
    if (!havepgnextract() || ::access(LINEWISE_ECO, R_OK) != 0)
        GTEST_SKIP() << "pgn-extract and its opening lines are not installed (scripts/packages installs them)";
    const Ran all = run(pgntool() + " import " LINEWISE_ECO " eco");
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.err.find("the games need more than 100 lines; a study holds 100 lines and 1000 moves; choose games with --games; nothing written"), std::string::npos) << all.err;
    const Ran some = run(pgntool() + " import " LINEWISE_ECO " eco --games 1-500");
    EXPECT_EQ(some.status, 1);
    EXPECT_NE(some.err.find("a study holds 100 lines and 1000 moves; choose fewer games; nothing written"), std::string::npos) << some.err;
    int fitted = 0, refused = 0;
    for (char letter = 'A'; letter <= 'E'; ++letter)
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string family{letter, digit};
            spill("tags", "ECO \"" + family + "\"\n");
            const Ran pick = run(std::string(PGN_EXTRACT) + " -s -ttags " LINEWISE_ECO);
            ASSERT_EQ(pick.status, 0);
            spill(family + ".pgn", pick.out);
            const Ran in = run(pgntool() + " import " + family + ".pgn f" + family);
            if (in.status != 0) {
                EXPECT_NE(in.err.find("a study holds 100 lines and 1000 moves"), std::string::npos) << in.err;
                ++refused;
                continue;
            }
            ++fitted;
            SCOPED_TRACE(family);
            roundtrip(family + ".pgn", "g" + family);
            // Every game of the family, as pgn-extract reads its moves, is a path of the study.
            expectgamesarepaths(family + ".pgn", "g" + family);
        }
    EXPECT_GT(fitted, 40);
    EXPECT_GT(refused, 0);
}

// The largest study there is: 100 lines, 1000 moves. Exported, imported and
// compared.
TEST_F(Pgn, TheLargestStudy) {
    Chess start;
    chessstart(start);
    // Line 0 of ten moves; 99 lines of ten moves each, branching from its first moves.
    auto continuation = [](Chess c, int plies, std::string& text, int number) {
        for (int k = 0; k < plies; ++k, ++number) {
            Move moves[MAXMOVES];
            const int n = legalmoves(c, moves);
            if (n == 0) return;  // mate or stalemate: the line is shorter, and the count below says so
            const Move m = moves[(number * 7) % n];
            char san[SANSIZE];
            writesan(c, m, san);
            text += (number % 2 == 1 ? std::to_string((number + 1) / 2) + ". " : std::to_string(number / 2) + "... ") + san + " ";
            playmove(c, m);
        }
    };
    std::string pgn = "[Event \"Largest\"]\n\n";
    Chess c = start;
    int lines = 1;
    for (int ply = 1; ply <= 10; ++ply) {
        Move moves[MAXMOVES];
        const int n = legalmoves(c, moves);
        char san[SANSIZE];
        writesan(c, moves[0], san);
        pgn += (ply % 2 == 1 ? std::to_string((ply + 1) / 2) + ". " : std::to_string(ply / 2) + "... ") + san + " ";
        for (int alt = 1; alt < n && lines < 100 && alt <= 10; ++alt, ++lines) {
            Chess v = c;
            std::string text = "( ";
            writesan(v, moves[alt], san);
            text += (ply % 2 == 1 ? std::to_string((ply + 1) / 2) + ". " : std::to_string(ply / 2) + "... ") + san + " ";
            playmove(v, moves[alt]);
            continuation(v, 9, text, ply + 1);
            pgn += text + ") ";
        }
        playmove(c, moves[0]);
    }
    pgn += "*\n";
    ASSERT_EQ(lines, 100);
    spill("largest.pgn", pgn);
    const std::string exported = roundtrip("largest.pgn", "largest");
    readback("largest");
    int moves = 0;
    for (int i = 0; i < ENDINDEX; ++i) moves += nodes[i].line != -1;
    EXPECT_EQ(moves, 1000);
    EXPECT_EQ(highline, 99);
    // The export read twice is the same study: no line is made twice.
    spill("twice.pgn", exported + "\n" + exported);
    const Ran twice = run(pgntool() + " import twice.pgn twice");
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(run(pgntool() + " export twice").out, exported);
    // scripts/bench times the converter on this study's PGN.
    if (const char* keep = std::getenv("LINEWISE_LARGEST_PGN")) spill(keep, exported);
}

// Inputs that crashed the reader, or lost what they said: no crash on any of
// them, every move merged wherever it is read, every character kept.
TEST_F(Pgn, LargeDeepAndOddInputs) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* message;  // on standard error
    };
    std::string longgame;  // 33,000 half moves: node numbers past 16 bits
    for (int i = 0; i < 8250; ++i) longgame += "Nf3 Nf6 Ng1 Ng8 ";
    std::string ply1001;  // the 1,001st move took the slot number that means "no next move"
    for (int i = 0; i < 250; ++i) ply1001 += "Nf3 Nf6 Ng1 Ng8 ";
    ply1001 += "Nf3 *\n\n";
    std::string numbers, nested = "1. e4 ";
    for (int i = 0; i < 40000; ++i) numbers += "1. ";
    for (int i = 0; i < 40000; ++i) nested += "(1. d4 ";
    const Case cases[] = {
        {"wrap", longgame + "*\n\n1. e4 e5 2. Nf3 *\n\n1. e4 e5 *\n", 1, "game 1, line 1: 501. Nf3: the games need more than 1000 moves"},
        {"slot1000", ply1001 + ply1001, 1, "game 1, line 1: 501. Nf3: the games need more than 1000 moves"},
        {"numbers", numbers + "*\n", 1, "no game in the file"},
        {"nested", nested, 1, "variations nested deeper than 100"},
    };
    for (const Case& k : cases) {
        spill(std::string(k.name) + ".pgn", k.text);
        const Ran r = run(pgntool() + " import " + k.name + ".pgn " + k.name);
        EXPECT_EQ(r.status, k.status) << k.name << ": " << r.err;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.name << ": " << r.err;
    }
    // The listing passes over what it cannot read and goes on to the next game.
    const std::pair<const char*, const char*> odd[] = {
        {"{n  })", "1\t\t\t\t\t\t0\t0\t\")\" with no variation open\n"},
        {"1. e4 e5) 2. Nf3 *\n\n1. d4 *", "1\t\t\t\t\t*\t2\t0\t\")\" with no variation open\n2\t\t\t\t\t*\t1\t0\tfits\n"},
        {"1. e4 (1. d4 *\n[White \"x\"]\n\n1. c4 *", "1\t\t\t\t\t\t1\t1\tthe game ends inside a variation\n2\tx\t\t\t\t*\t1\t0\tfits\n"},
        {"1. e4 @ e5 *\n\n1. d4 *", "1\t\t\t\t\t*\t2\t0\tunreadable text \"@\" after 1. e4\n2\t\t\t\t\t*\t1\t0\tfits\n"},
        {"[Event \"a\n1. e4 *", "1\t\t\t\t\t*\t1\t0\ta tag value that runs past the end of its line\n"},
        {"(", "1\t\t\t\t\t\t0\t1\ta variation with no move before it\n"},
    };
    for (const auto& [text, rows] : odd) {
        spill("odd.pgn", text);
        const Ran r = run("timeout 20 " + pgntool() + " list odd.pgn");
        EXPECT_EQ(r.status, 0) << text << ": " << r.err;
        EXPECT_EQ(r.out, rows) << text;
    }

    // A variation in a later game joins the moves read before it.
    spill("merge.pgn", "1. e4 e5 *\n\n1. d4 (1. e4 c5) d5 *\n");
    roundtrip("merge.pgn", "merge");
    EXPECT_EQ(readback("merge").description,
              "line 0: 1.25-45RMxMT 2.75-55RMxMT\nline 1 from 0/0: 1.24-44RMxMT 2.74-54RMxMT\nline 2 from 0/1: 2.73-53RMxMT\n");
}

// The games of a text one at a time, for readers of large files: each game's
// tags and its main line, the variations left aside, a refused game without
// moves and the reading going on after it.
TEST_F(Pgn, GamesAreReadOneAtATime) {
    const std::string text = "[White \"A\"]\n[WhiteElo \"2100\"]\n\n1. e4 (1. d4) e5 {x} 2. Nf3 $1 1-0\n\n"
                             "[White \"B\"]\n\n1. e4 Ke7e5 *\n\n1. c4 *\n";
    PgnGames games(textsource(text));
    ASSERT_TRUE(games.next());
    EXPECT_EQ(games.tags(), "[White \"A\"]\n[WhiteElo \"2100\"]\n");
    EXPECT_EQ(games.row().result, "1-0");
    EXPECT_EQ(games.mainline(), (std::vector<Move>{{25, 45, 0}, {75, 55, 0}, {17, 36, 0}}));
    ASSERT_TRUE(games.next());
    EXPECT_EQ(games.row().white, "B");
    EXPECT_EQ(games.row().refusal, Refusal::longalgebraic);
    EXPECT_TRUE(games.mainline().empty());
    ASSERT_TRUE(games.next());
    EXPECT_EQ(games.tags(), "");
    EXPECT_EQ(games.mainline(), (std::vector<Move>{{23, 43, 0}}));
    EXPECT_FALSE(games.next());
    EXPECT_EQ(games.error(), "");

    // A file that cannot be read from its first byte is no empty file.
    PgnGames unread([](char*, long) { return -1L; });
    EXPECT_FALSE(unread.next());
    EXPECT_EQ(unread.error(), "the file cannot be read on after game 0");
}

// A PGN file read from a pipe, a FIFO or standard input reads as the file does.
TEST_F(Pgn, PipesFifosAndStandardInputReadAsFiles) {
    spill("two.pgn", "[White \"A\"]\n\n1. e4 e5 *\n\n[White \"B\"]\n\n1. d4 d5 1-0\n");
    const std::string rows = "1\tA\t\t\t\t*\t2\t0\tfits\n2\tB\t\t\t\t1-0\t2\t0\tfits\n";
    const std::string tool = pgntool();
    for (const std::string& command : {tool + " list two.pgn", "cat two.pgn | " + tool + " list -", tool + " list - < two.pgn",
                                       "rm -f fifo.pgn && mkfifo fifo.pgn && (cat two.pgn > fifo.pgn &) && " + tool +
                                           " list fifo.pgn"}) {
        const Ran r = run(command);
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_EQ(r.out, rows) << command;
    }
    ASSERT_EQ(run(tool + " import two.pgn file").status, 0);
    const Ran piped = run("cat two.pgn | " + tool + " import - piped");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(slurp("piped.GAM"), slurp("file.GAM"));
    EXPECT_EQ(run(tool + " export piped").out, run(tool + " export file").out);
}

// The export says what the games said: the result of the move text, tags
// without control codes, "?" for an Event the game did not name, a comment's
// word longer than a line cut over lines (and joined again by the import),
// the NAGs it leaves out said.
TEST_F(Pgn, TheExportSaysWhatTheGameSaid) {
    const std::string word(200, 'w');
    const struct {
        std::string text;
        const char* head;  // the tags up to Result
        std::string body;  // the move text
        const char* said;  // on standard error by the import
    } cases[] = {
        {"1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n",
         "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"1-0\"]\n",
         "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n", ""},
        {std::string("[White \"A\0B\tC\"]\n\n1. d4 *\n", 24),
         "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"AB C\"]\n[Black \"?\"]\n[Result \"*\"]\n",
         "1. d4 *\n", ""},
        {"[Event \"E\"]\n\n1. e4 {" + word + "} *\n", nullptr,
         "1. e4\n{" + word.substr(0, 77) + "}{\n" + word.substr(77, 78) + "}{\n" + word.substr(155) + "} *\n", ""},
        {"$10 1. e4 ( $3 1. d4 ) e5 $99999999999999999999 *\n", nullptr, "1. e4 ( {[%line 1]} 1. d4 ) 1... e5 *\n",
         "linewise-pgn: said.pgn: NAGs that follow no move are left out\n"
         "linewise-pgn: said.pgn: NAGs above $255 are left out\n"},
    };
    int n = 0;
    for (const auto& k : cases) {
        spill("said.pgn", k.text);
        const Ran in = run(pgntool() + " import said.pgn said --force");
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err, k.said);
        const std::string pgn = roundtrip("said.pgn", "said" + std::to_string(++n));
        const size_t body = pgn.find("\n\n") + 2;
        if (k.head != nullptr) {
            EXPECT_EQ(pgn.substr(0, body), std::string(k.head) + "\n");
        }
        EXPECT_EQ(pgn.substr(body), k.body + "\n");
    }
    // The word cut over lines is one word of the note again.
    EXPECT_EQ(readback("said3").notes.at({0, 1}), word);
}

namespace {

// The converter run on its own, without a shell: its peak resident memory in
// kilobytes, and its exit status.
long peakkilobytes(const std::vector<std::string>& args, int& status) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        const std::string tool = pgntool();
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    wait4(pid, &raw, 0, &usage);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return usage.ru_maxrss;
}

}  // namespace

// Memory stays bounded by what a study holds, whatever the input: a huge
// comment, tag, word or a game's many tags is read a piece at a time and
// refused or cut, not held whole.
TEST_F(Pgn, MemoryIsBoundedWhateverTheInput) {
    constexpr size_t HUGE = 16 << 20;
    // The file written a piece at a time: the test's own memory, which the
    // converter's starts from, stays small.
    auto write = [](const std::string& head, char fill, size_t count, const std::string& tail) {
        std::ofstream f("huge.pgn", std::ios::binary);
        f << head;
        const std::string piece(1 << 16, fill);
        for (size_t n = 0; n < count; n += piece.size()) f.write(piece.data(), static_cast<long>(std::min(piece.size(), count - n)));
        f << tail;
    };
    const struct {
        const char* head;
        char fill;
        size_t count;
        const char* tail;
        int status;  // of the import
    } cases[] = {
        {"1. e4 {", 'x', 25 << 20, "} e5 *\n", 1},
        {"[Event \"", 'e', HUGE, "\"]\n\n1. e4 *\n", 1},
        {"1. e4 ", 'a', HUGE, " *\n", 1},
        {"1. e4 ", '1', HUGE, " e5 *\n", 0},
        {"1. e4 ", '!', HUGE, " e5 *\n", 0},
        {"1. e4 ;", 'c', HUGE, "\ne5 *\n", 1},
    };
    // What the converter needs whatever it reads (its libraries, its tables):
    // a huge input may add a few megabytes to that, never itself.
    write("1. e4 ", 'a', 1, " *\n");
    int base = -1;
    [[maybe_unused]] const long floor = std::max(peakkilobytes({"list", "huge.pgn"}, base), peakkilobytes({"import", "huge.pgn", "huge", "--force"}, base));
    for (const auto& k : cases) {
        write(k.head, k.fill, k.count, k.tail);
        int status = -1;
        [[maybe_unused]] const long listing = peakkilobytes({"list", "huge.pgn"}, status);
        EXPECT_EQ(status, 0);
        [[maybe_unused]] const long importing = peakkilobytes({"import", "huge.pgn", "huge", "--force"}, status);
        EXPECT_EQ(status, k.status) << k.head << k.fill;
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(listing, floor + 6 * 1024) << "kilobytes, " << k.head << k.fill;
        EXPECT_LT(importing, floor + 6 * 1024) << "kilobytes, " << k.head << k.fill;
#endif
    }
    // A game's many tags: those beyond what the study keeps of a game are left out, and said.
    {
        std::ofstream f("huge.pgn", std::ios::binary);
        for (size_t n = 0; n < HUGE; n += 16) f << "[T" << std::setfill('0') << std::setw(10) << n << " \"v\"]\n";
        f << "\n1. e4 *\n";
    }
    int status = -1;
    [[maybe_unused]] const long importing = peakkilobytes({"import", "huge.pgn", "huge", "--force"}, status);
    EXPECT_EQ(status, 0);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(importing, floor + 6 * 1024) << "kilobytes";
#endif
    EXPECT_NE(run(pgntool() + " import huge.pgn huge --force").err.find("tags of a game beyond"), std::string::npos);
    EXPECT_LE(slurp("huge/TAGS.TXT").size(), TOKENMOST + 64);
    std::remove("huge.pgn");
    // A tags file grown past what is read of a host file (not the import's
    // own): read that far, to its last whole line; the export goes on.
    {
        std::ofstream f("huge/TAGS.TXT", std::ios::binary);
        for (long n = 0; n < HOSTFILEMAX + 4096; n += 16) f << "[T" << std::setfill('0') << std::setw(10) << n << " \"v\"]\n";
    }
    const std::string tags = readstudytags("huge");
    EXPECT_GE(tags.size(), static_cast<size_t>(HOSTFILEMAX) - 16);
    EXPECT_LE(tags.size(), static_cast<size_t>(HOSTFILEMAX));
    EXPECT_EQ(tags.back(), '\n');
    EXPECT_EQ(run(pgntool() + " export huge").status, 0);
}

// The listing says of each game what its import does: "fits" when the
// import takes it, else the import's reason; and the half moves it has.
TEST_F(Pgn, TheListingSaysWhatTheImportDoes) {
    auto moves = [](int n) {
        static const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
        std::string t;
        for (int i = 0; i < n; ++i) t += std::string(cycle[i % 4]) + " ";
        return t + "*\n";
    };
    std::string comments = "1. e4 ", nags = "1. e4 ";
    for (int i = 0; i < 100000; ++i) comments += "{c" + std::to_string(i) + "} ";
    for (int i = 0; i < 100000; ++i) nags += "$" + std::to_string(i % 255 + 1) + " ";
    const struct {
        std::string text;
        int halfmoves;
        const char* listed;
    } cases[] = {
        {"1. e4 {" + std::string(1985, 'x') + "} *\n", 1, "the note after 1. e4 is longer than 124 rows"},
        {comments + "*\n", 1, "the note after 1. e4 is longer than 124 rows"},
        {nags + "*\n", 1, "fits"},  // each NAG once
        {moves(1000), 1000, "fits"},
        {moves(1001), 1001, "too big: more than 1000 moves"},
        {moves(1500), 1500, "too big: more than 1000 moves"},
    };
    for (const auto& k : cases) {
        spill("one.pgn", k.text);
        const Ran list = run(pgntool() + " list one.pgn");
        ASSERT_EQ(list.status, 0) << list.err;
        const std::string prefix = "1\t\t\t\t\t*\t" + std::to_string(k.halfmoves) + "\t0\t";
        EXPECT_EQ(list.out, prefix + k.listed + "\n") << k.text.substr(0, 60);
        const Ran in = run(pgntool() + " import one.pgn one --force");
        EXPECT_EQ(in.status, std::string(k.listed) == "fits" ? 0 : 1) << in.err;
        if (in.status != 0) {
            const std::string why = std::string(k.listed).rfind("too big", 0) == 0 ? "the games need more than 1000 moves" : k.listed;
            EXPECT_NE(in.err.find(why), std::string::npos) << in.err;
        }
    }
}

// A tag that cannot be read spoils its own game only: the rest of its line
// goes with it, the game's other tags are still its own, and the games after
// it keep their numbers, in the listing, in --games and in check.
TEST_F(Pgn, ABrokenTagSpoilsItsGameAndNoOther) {
    const struct {
        std::string tag;
        const char* why;
    } cases[] = {
        {"[Event \"b]", "a tag value that runs past the end of its line"},
        {"[Event b]", "a tag that is not [Name \"value\"]"},
        {"[Event \"b\"", "a tag that is not closed by \"]\""},
        {"[Event \"b\" x]", "a tag that is not closed by \"]\""},
        {"[Event \"" + std::string(70000, 'b') + "\"]", "a tag pair longer than 65536 characters"},
    };
    spill("st.pgn", "1. e4 e5 2. Nf3 *\n");
    ASSERT_EQ(run(pgntool() + " import st.pgn st").status, 0);  // and its notes' folder, st/
    for (const auto& k : cases)
        for (const bool first : {true, false}) {
            const std::string second = first ? k.tag + "\n[White \"W2\"]\n" : "[White \"W2\"]\n" + k.tag + "\n";
            spill("three.pgn", "[Event \"a\"]\n\n1. e4 e5 *\n\n" + second + "\n1. d4 d5 *\n\n[Event \"c\"]\n\n1. c4 *\n");
            const std::string shown = k.tag.substr(0, 20) + (first ? " first" : " second");
            const Ran list = run(pgntool() + " list three.pgn");
            EXPECT_EQ(list.out, "1\t\t\ta\t\t*\t2\t0\tfits\n2\tW2\t\t\t\t*\t2\t0\t" + std::string(k.why) +
                                    "\n3\t\t\tc\t\t*\t1\t0\tfits\n")
                << shown;
            const Ran in = run(pgntool() + " import three.pgn three --force --games 3");
            EXPECT_EQ(in.status, 0) << shown << in.err;
            EXPECT_NE(run(pgntool() + " export three").out.find("\n1. c4 *\n"), std::string::npos) << shown;
            const Ran check = run(pgntool() + " check three.pgn st");
            EXPECT_EQ(check.status, 0) << shown << check.err;
            EXPECT_NE(check.err.find("game 2 (W2 - ): " + std::string(k.why) + "; not checked"), std::string::npos)
                << shown << check.err;
            EXPECT_NE(check.err.find("2 games checked"), std::string::npos) << shown << check.err;
        }
}

// Comments keep every character: asterisks at their end, the characters of
// the screen's font from UTF-8 or Latin-1 (back as UTF-8), one warning for
// those it lacks; a file with CRLF line ends is the same study as with LF.
TEST_F(Pgn, CommentTextIsKept) {
    const std::string utf8 = "1. e4 {Weiß ± 2½ Réti °} e5 {see diagram *} 2. Nf3 {**} *\n";
    const std::string latin1 = "1. e4 {Wei\xdf \xb1 2\xbd R\xe9ti \xb0} e5 {see diagram *} 2. Nf3 {**} *\n";
    for (const std::string& text : {utf8, latin1}) {
        static int round = 0;
        spill("text.pgn", text);
        const Ran in = run(pgntool() + " import text.pgn text --force");
        EXPECT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err, "");
        const std::string pgn = roundtrip("text.pgn", "text" + std::to_string(++round));
        EXPECT_NE(pgn.find("1. e4 {Weiß ± 2½ Réti °} 1... e5 {see diagram *} 2. Nf3 {**} *"), std::string::npos) << pgn;
        spill("ours.pgn", pgn);
        if (checkedbypgnextract()) {
            EXPECT_NE(run(std::string(PGN_EXTRACT) + " -s ours.pgn").out.find("Weiß ± 2½ Réti °"), std::string::npos);
        }
        const Readback s = readback("text");
        EXPECT_EQ(s.notes.at({0, 1}), "Wei\xe1 \xf1 2\xab R\x82ti \xf8");  // the font's codes
        EXPECT_EQ(s.notes.at({0, 2}), "see diagram *");
        EXPECT_EQ(s.notes.at({0, 3}), "**");
    }
    spill("snow.pgn", "1. e4 {a ☃ b ☂} e5 {c ☃} *\n");
    const Ran snow = run(pgntool() + " import snow.pgn snow");
    EXPECT_EQ(snow.status, 0);
    EXPECT_EQ(snow.err, "linewise-pgn: snow.pgn: characters the notebook's font does not have are written as \"?\"\n");
    EXPECT_NE(run(pgntool() + " export snow").out.find("1. e4 {a ? b ?} 1... e5 {c ?} *"), std::string::npos);

    std::string lf = "[Event \"Ends\"]\n\n1. e4 {a comment\nbroken over\n  lines} e5 ; to the end\n2. Nf3 *\n";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    spill("lf.pgn", lf);
    spill("crlf.pgn", crlf);
    ASSERT_EQ(run(pgntool() + " import lf.pgn lf").status, 0);
    ASSERT_EQ(run(pgntool() + " import crlf.pgn crlf").status, 0);
    const std::string a = readback("lf").description, b = readback("crlf").description;
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("{a comment broken over   lines}"), std::string::npos) << a;
}

// Marks and every other NAG come back as NAGs, the tags of the games as the
// export's tags; --plain leaves the marks in comments out and says what.
TEST_F(Pgn, MarksNagsTagsAndPlain) {
    spill("nags.pgn",
          "[Event \"Club\"]\n[Site \"Here\"]\n[Date \"2026.12.01\"]\n[Round \"3\"]\n[White \"Müller, A\"]\n"
          "[Black \"B\"]\n[Result \"1-0\"]\n[ECO \"C65\"]\n[Annotator \"Me\"]\n\n"
          "1. e4 e5 2. Nf3 Nc6 3. Bb5! $14 {the Spanish} a6?! $200 4. Ba4 $1 $2 1-0\n\n"
          "[White \"C\"]\n[Black \"D\"]\n\n1. e4 e5 2. Nf3 d6 $4 *\n");
    const std::string pgn = roundtrip("nags.pgn", "nags");
    EXPECT_EQ(pgn.substr(0, pgn.find("\n\n") + 2),
              "[Event \"Club\"]\n[Site \"Here\"]\n[Date \"2026.12.01\"]\n[Round \"3\"]\n[White \"Müller, A\"]\n"
              "[Black \"B\"]\n[Result \"1-0\"]\n[ECO \"C65\"]\n[Annotator \"Me\"]\n\n");
    std::string flat = pgn;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // The second game's tags go with the line it made.
    for (const char* text : {"3. Bb5 $1 $14 {the Spanish} 3... a6 $6 $200 4. Ba4 $1 $2", "2... d6 $4", " 1-0  ",
                             "( {[%line 1] [%game White \"C\" Black \"D\"]} 2... d6"})
        EXPECT_NE(flat.find(text), std::string::npos) << text << "\n" << pgn;
    // pgn-extract reads the marks as NAGs.
    if (checkedbypgnextract()) {
        spill("ours.pgn", pgn);
        const Ran theirs = run(std::string(PGN_EXTRACT) + " -s ours.pgn");
        for (const char* text : {"Bb5 $1 $14", "a6 $6 $200", "d6 $4", "[ECO \"C65\"]", "1-0"})
            EXPECT_NE(theirs.out.find(text), std::string::npos) << text << "\n" << theirs.out;
    }
    EXPECT_NE(slurp("nags/TAGS.TXT").find("[White \"C\"]\n[Black \"D\"]\n"), std::string::npos);
    // A "}" in a later game's tag, which no comment can hold, goes into the
    // game mark as its escape and comes back; a value that holds the escape's
    // own text keeps it.
    spill("brace.pgn", "1. e4 e5 *\n\n[White \"C } D\"]\n[Black \"\\\\x7d\"]\n\n1. e4 c5 *\n");
    const std::string braced = roundtrip("brace.pgn", "brace");
    EXPECT_NE(braced.find("[%game White \"C \\x7d D\" Black \"\\\\x7d\"]"), std::string::npos) << braced;
    EXPECT_NE(slurp("again/TAGS.TXT").find("[White \"C } D\"]\n[Black \"\\\\x7d\"]\n"), std::string::npos)
        << slurp("again/TAGS.TXT");
    expectgamesarepaths("nags.pgn", "nags");

    // Comments stay comments whatever their first word (a mark, or a character
    // the font lacks and shows as "?"), NAGs stay NAGs wherever they stand; the
    // same after a round trip.
    const std::pair<const char*, const char*> comments[] = {
        {"1. e4 {?       . Nxh7} *", nullptr},
        {"1. e4 {$1 x} *", nullptr},
        {"1. e4 {$300 y} *", nullptr},
        {"1. e4 {!x} *", nullptr},
        {"1. e4 {!! ?! $7 $255} *", nullptr},
        {"1. e4 {$0 z} *", nullptr},
        {"1. e4 {?} *", nullptr},
        {"1. e4 {\xe2\x88\x93 Black is better} e5 {? a question} 2. Nf3 {\xe2\x9c\x93 good} *",
         "1. e4 {? Black is better} 1... e5 {? a question} 2. Nf3 {? good} *"},
        {"1. e4 {a comment} $1 ! e5 $14 {? then} *", "1. e4 $1 {a comment} 1... e5 $14 {? then} *"},
    };
    for (const auto& [movetext, exported] : comments) {
        Notes notes, back;
        std::string error;
        ASSERT_TRUE(importpgn(movetext, notes, error)) << error;
        const std::string first = exportpgn("m", notes);
        EXPECT_EQ(first.substr(first.find("\n\n") + 2), std::string(exported != nullptr ? exported : movetext) + "\n\n");
        ASSERT_TRUE(importpgn(first, back, error)) << error << first;
        EXPECT_EQ(back, notes) << first;
        EXPECT_EQ(exportpgn("m", back), first);
    }

    // Moves chess does not allow, and a line that needs its mark: left out of the plain text.
    spill("marks.pgn", "1. e4 f5 2. Qh5+ {[%line 1]} {[%moves A7-A6 H5-E8]} {[%end]} 2... g6 3. Qxg6+ ( {[%line 2] why} 3. Qh4 ) *\n");
    ASSERT_EQ(run(pgntool() + " import marks.pgn plainer").status, 0);
    const Ran plain = run(pgntool() + " export plainer --plain");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.find("[%"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("2. Qh5+ g6 3. Qxg6+ ( {why} 3. Qh4 ) *"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.err, "linewise-pgn: left out of the plain export: line 1: its first move is one chess does not allow\n");
    const Ran plaintags = run(pgntool() + " export nags --plain");
    EXPECT_EQ(plaintags.err, "linewise-pgn: left out of the plain export: line 1: the tags of its game\n");
    expectpgnextractreads(plain.out);
}

// A file of 40,000 games, made here: listed game by game, imported by
// number, in memory bounded by one game.
TEST_F(Pgn, ManyGamesListedAndPicked) {
    // Twenty openings of eight half moves, the games cycle through them.
    std::vector<std::string> openings;
    for (int o = 0; o < 20; ++o) {
        Chess c;
        chessstart(c);
        std::string text;
        for (int ply = 1; ply <= 8; ++ply) {
            Move moves[MAXMOVES];
            const int n = legalmoves(c, moves);
            const Move m = moves[(o * 7 + ply * 3) % n];
            char san[SANSIZE];
            writesan(c, m, san);
            if (ply % 2 == 1) text += std::to_string((ply + 1) / 2) + ". ";
            text += std::string(san) + " ";
            playmove(c, m);
        }
        openings.push_back(text);
    }
    constexpr int GAMES = 40000;
    const GamePick pick{{{1, 6}, {10, 10}, {39990, 40000}}};
    {
        std::ofstream f("many.pgn", std::ios::binary), picked("picked.pgn", std::ios::binary);
        for (int g = 1; g <= GAMES; ++g) {
            if (pick.has(g)) picked << "[White \"W" << g << "\"]\n\n" << openings[g % 20] << "1-0\n\n";
            f << "[Event \"E" << g << "\"]\n[Date \"2026.01.01\"]\n[White \"W" << g << "\"]\n[Black \"B" << g << "\"]\n";
            if (g == 7) f << "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n\n";
            else if (g == 9) f << "[Variant \"Chess960\"]\n\n1. e4 *\n\n";
            else if (g <= 100 || g >= 39990) f << "[Result \"1-0\"]\n\n" << openings[g % 20] << "{game " << g << "} 1-0\n\n";
            else f << "[Result \"1-0\"]\n\n" << openings[g % 20] << "1-0\n\n";
        }
    }
    const Ran list = run(pgntool() + " list many.pgn");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), GAMES);
    for (const char* row : {"1\tW1\tB1\tE1\t2026.01.01\t1-0\t8\t0\tfits\n", "7\tW7\tB7\tE7\t2026.01.01\t*\t1\t0\tset-up position\n",
                            "9\tW9\tB9\tE9\t2026.01.01\t*\t1\t0\tvariant Chess960\n",
                            "40000\tW40000\tB40000\tE40000\t2026.01.01\t1-0\t8\t0\tfits\n"})
        EXPECT_NE(list.out.find(row), std::string::npos) << row;

    const Ran all = run(pgntool() + " import many.pgn many");
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.err.find("game 7 (W7 - B7), line 56: the game starts from a set-up position (FEN); a study's files keep no "
                           "start for line 0 but the initial position, and no side to move, castling rights or en passant "
                           "square of it; choose the other games with --games; nothing written"),
              std::string::npos)
        << all.err;
    const Ran some = run(pgntool() + " import many.pgn some --games 1-6,10,39990-40000");
    ASSERT_EQ(some.status, 0) << some.err;
    std::string pgn = run(pgntool() + " export some").out;
    EXPECT_EQ(pgn.rfind("[Event \"E1\"]\n[Site \"?\"]\n[Date \"2026.01.01\"]\n[Round \"?\"]\n[White \"W1\"]\n[Black \"B1\"]\n"
                        "[Result \"1-0\"]\n\n",
                        0),
              0u)
        << pgn;
    expectpgnextractreads(pgn);
    std::replace(pgn.begin(), pgn.end(), '\n', ' ');
    for (const char* note : {"{game 1}", "{game 10 game 39990}", "{game 40000}"})
        EXPECT_NE(pgn.find(note), std::string::npos) << note;
    EXPECT_EQ(pgn.find("game 11"), std::string::npos);
    expectgamesarepaths("picked.pgn", "some");
    // Every game but the two that cannot be a study's: all of them share the twenty openings.
    const Ran rest = run(pgntool() + " import many.pgn rest --games 1-6,8,10-40000");
    EXPECT_EQ(rest.status, 0) << rest.err;
#if !defined(__SANITIZE_ADDRESS__)
    // The resident memory of the largest child so far: the list and the imports of the whole file.
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 30 * 1024) << "kilobytes";
#endif
}

// The engine's scores as other programs write them: "[%eval]" in a comment,
// read by the table of marks, written back the same.
TEST(PgnScores, EvalMarksReadAndWritten) {
    struct Case {
        const char* comment;
        bool found, mate;
        int value, depth;
        const char* rest;      // the comment's text without the marks
        const char* written;   // the mark as the export writes the score
    };
    const Case cases[] = {
        {"[%eval 0.25]", true, false, 25, 0, "", "[%eval 0.25]"},
        {"[%eval #3]", true, true, 3, 0, "", "[%eval #3]"},
        {"[%eval #-3]", true, true, -3, 0, "", "[%eval #-3]"},
        {"[%eval -1.40,18]", true, false, -140, 18, "", "[%eval -1.40,18]"},
        {"[%eval -0.05]", true, false, -5, 0, "", "[%eval -0.05]"},
        {"[%eval +3]", true, false, 300, 0, "", "[%eval 3.00]"},
        {"[%eval 0.255]", true, false, 26, 0, "", "[%eval 0.26]"},  // rounded to the centipawn
        {"[%eval 900.5]", true, false, 32000, 0, "", "[%eval 320.00]"},
        {"good [%eval 0.3] move", true, false, 30, 0, "good move", "[%eval 0.30]"},
        {"[%eval 0.17] [%clk 0:03:00]", true, false, 17, 0, "[%clk 0:03:00]", nullptr},
        {"[%csl Rd4][%eval 0.3] x", true, false, 30, 0, "[%csl Rd4] x", nullptr},
        {"[%csl Rd4][%eval 0.3]x", true, false, 30, 0, "[%csl Rd4]x", nullptr},
        {"[%eval 0.1] then [%eval 0.2]", true, false, 20, 0, "then", nullptr},  // the last one counts
        {"[%eval x] [%eval 0.1,] [%eval 1e3] [%eval]", false, false, 0, 0, "[%eval x] [%eval 0.1,] [%eval 1e3] [%eval]",
         nullptr},
        {"[%eval 1.5", false, false, 0, 0, "[%eval 1.5", nullptr},
    };
    for (const Case& k : cases) {
        std::string text = k.comment;
        bool mate = false;
        int value = 0, depth = 0;
        EXPECT_EQ(takeevalmarks(text, mate, value, depth), k.found) << k.comment;
        EXPECT_EQ(text, k.rest) << k.comment;
        if (!k.found) continue;
        EXPECT_EQ(mate, k.mate) << k.comment;
        EXPECT_EQ(value, k.value) << k.comment;
        EXPECT_EQ(depth, k.depth) << k.comment;
        if (k.written != nullptr) {
            EXPECT_EQ(evalmark(mate, value, depth), k.written) << k.comment;
        }
    }
}

TEST_F(Pgn, ScoresGoWithTheStudyAndComeBackAsEvalMarks) {
    // A score before the first move (the initial position's), after moves of
    // the main line and of a variation, one in a comment with text and another
    // program's mark, and two for the position 1. Nf3 Nf6 2. c4 and 1. c4 Nf6 2. Nf3
    // reach: one position, one score, the last read.
    spill("scores.pgn",
          "[Event \"e\"]\n\n{[%eval 0.17]} 1. Nf3 {[%eval 0.25]} Nf6 {fine [%eval -1.40,18]} 2. c4 {[%eval 0.31]} "
          "(2. e4 {[%eval #-3] [%clk 0:01:00]}) 2... e6 {[%eval #3]} *\n\n"
          "[Event \"f\"]\n\n1. c4 Nf6 2. Nf3 {[%eval 0.35]} *\n");
    ASSERT_EQ(run(pgntool() + " import scores.pgn scores").status, 0);
    EXPECT_TRUE(std::ifstream("scores/EVALS.DAT").good());
    // Without --evals the scores are not written; the rest of a comment stays its note.
    const Ran bare = run(pgntool() + " export scores");
    EXPECT_EQ(bare.out.find("[%eval"), std::string::npos) << bare.out;
    EXPECT_NE(bare.out.find("{fine}"), std::string::npos) << bare.out;
    EXPECT_NE(bare.out.find("{[%clk 0:01:00]}"), std::string::npos) << bare.out;

    const Ran out = run(pgntool() + " export scores --evals");
    ASSERT_EQ(out.status, 0) << out.err;
    std::string flat = out.out;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    for (const char* text : {"{[%eval 0.17]} 1. Nf3 {[%eval 0.25]} (", "1... Nf6 {fine} {[%eval -1.40,18]} 2. c4 {[%eval 0.35]}",
                             "2. e4 {[%clk 0:01:00]} {[%eval #-3]}", "2... e6 {[%eval #3]}", "1. c4 Nf6 2. Nf3 {[%eval 0.35]}"})
        EXPECT_NE(flat.find(text), std::string::npos) << text << "\n" << out.out;
    expectexportformat(out.out);
    if (checkedbypgnextract()) {
        spill("ours.pgn", out.out);
        const Ran theirs = run(std::string(PGN_EXTRACT) + " -s ours.pgn");
        EXPECT_EQ(theirs.status, 0) << theirs.err;
        for (const char* text : {"[%eval 0.17]", "[%eval -1.40,18]", "[%eval #-3]", "[%eval #3]"})
            EXPECT_NE(theirs.out.find(text), std::string::npos) << text << "\n" << theirs.out;
    }
    // Round trip: the export imported again gives the same scores, and the same text.
    spill("again.pgn", out.out);
    ASSERT_EQ(run(pgntool() + " import again.pgn again").status, 0);
    EXPECT_EQ(run(pgntool() + " export again --evals").out, out.out);
    EXPECT_EQ(slurp("again/EVALS.DAT").size(), slurp("scores/EVALS.DAT").size());

    // A note that holds a score mark of its own stays a note, also a line's first.
    spill("note.pgn", "1. e4 {[%note] [%eval 9.99] typed by hand} ( {[%line 1] [%note] [%eval 1] too} 1. d4 ) *\n");
    ASSERT_EQ(run(pgntool() + " import note.pgn handnote").status, 0);
    std::string handnote = run(pgntool() + " export handnote --evals").out;
    std::replace(handnote.begin(), handnote.end(), '\n', ' ');
    EXPECT_NE(handnote.find("1. e4 {[%note] [%eval 9.99] typed by hand} ( {[%line 1] [%note] [%eval 1] too} 1. d4 ) *"),
              std::string::npos)
        << handnote;

    // A damaged scores file: the export goes on without them and says so.
    spill("scores/EVALS.DAT", std::string("LINEWISE EVALS 1") + std::string(16, 'x'));
    const Ran damaged = run(pgntool() + " export scores --evals");
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.out, bare.out);
    EXPECT_NE(damaged.err.find("scores/EVALS.DAT: damaged; the scores are left out"), std::string::npos) << damaged.err;
    // A study imported over it without scores keeps none of the older study's.
    ASSERT_EQ(run(pgntool() + " import again.pgn scores --force").status, 0);
    spill("plain.pgn", "1. Nf3 Nf6 *\n");
    ASSERT_EQ(run(pgntool() + " import plain.pgn scores --force").status, 0);
    EXPECT_EQ(run(pgntool() + " export scores --evals").out.find("[%eval"), std::string::npos);
}
