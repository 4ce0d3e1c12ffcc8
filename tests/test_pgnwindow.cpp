// PGN from the window: G imports a .pgn file into a new study, S exports the
// study shown, U merges a file into it; each as the converter does it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/gamefiles.h"
#include "files/pgnwindow.h"
#include "moves.h"
#include "platform/hostsettings.h"
#include "pgnsupport.h"
#include "rules/chess.h"
#include "rules/san.h"
#include "support.h"
#include "tree/tree.h"

namespace {

using namespace lw;

const char* const GAMES =
    "[Event \"Club\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1. e4 {the king's pawn} e5 2. Nf3 Nc6 1-0\n\n"
    "[Event \"Club\"]\n[White \"C\"]\n[Black \"D\"]\n\n1. d4 d5 *\n\n"
    "[Event \"Club\"]\n[White \"E\"]\n[Black \"F\"]\n\n1. e4 e5 2. Bc4 Bc5 *\n";

class PgnWindow : public ::testing::Test {
protected:
    test::Session s;
    // Keys typed with the pointer over the side panel, then the main loop.
    void keys(const std::string& typed) {
        s.tp.move(test::PANELX, test::PANELY).wait(0.01);
        for (const char k : typed) s.tp.key(static_cast<uint8_t>(k)).wait(0.01);
        test::runloop(s.tp);
    }
    // The panel's rows 1..24 as text, taken while the script is at that step.
    std::function<void()> grab(std::string& into) {
        return [&into] {
            into.clear();
            for (int r = 1; r <= 24; ++r) into += test::textat(r, 62, 19) + "\n";
        };
    }
    static std::string pair(const std::string& name) { return test::slurp(name + ".GAM") + test::slurp(name + ".HBD"); }
};

TEST_F(PgnWindow, GImportsTheGamesChosenAsTheConverterDoes) {
    test::spill("club.pgn", GAMES);
    // Esc at each of its prompts leaves with nothing written, as at U's.
    for (const std::string& left : {std::string("Gclub.pgn\r\x1b"), std::string("Gclub.pgn\r\r\x1b"), std::string("U\x1b")}) {
        keys(left);
        EXPECT_EQ(test::textat(5, 62, 14), "New Line num: ") << left;
        EXPECT_TRUE(test::slurp("club.GAM").empty()) << left;
        EXPECT_EQ(std::string(gamename), "") << left;
    }
    std::string asked;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("club.pgn").key(13).wait(0.3).then(grab(asked));
    keys("1,3\rclub\r");
    EXPECT_NE(asked.find("3 games in it:"), std::string::npos) << asked;
    EXPECT_NE(asked.find("all, or as 3,5-7"), std::string::npos) << asked;
    EXPECT_EQ(std::string(gamename), "club.HBD");
    EXPECT_EQ(unsaved, 0);
    EXPECT_EQ(highline, 1);  // the third game makes a line where it leaves the first
    ASSERT_EQ(test::run(test::pgntool() + " import club.pgn same --games 1,3").status, 0);
    EXPECT_EQ(pair("club"), pair("same"));
    EXPECT_EQ(test::slurp("club/TXT00001.DAT"), test::slurp("same/TXT00001.DAT"));
    EXPECT_EQ(test::slurp("club/TAGS.TXT"), test::slurp("same/TAGS.TXT"));

    // A study of that name is written over only after the question: Esc keeps it.
    test::spill("one.pgn", "1. c4 *\n");
    const std::string before = pair("club");
    std::string question;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("one.pgn").key(13).type("club").key(13).wait(0.3)
        .then(grab(question));
    keys(std::string(1, char(27)));
    EXPECT_NE(question.find("This study exists:"), std::string::npos) << question;
    EXPECT_EQ(pair("club"), before);
    EXPECT_EQ(std::string(gamename), "club.HBD");
    keys("Gone.pgn\rclub\rY");
    EXPECT_NE(pair("club"), before);
    EXPECT_EQ(nodes[0].tosquare, 43);  // 1. c4, loaded
}

TEST_F(PgnWindow, AGameThatDoesNotReplayIsSaidAndNothingIsWritten) {
    test::spill("bad.pgn", "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Ke3 *\n");
    std::string said;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("bad.pgn").key(13).type("bad").key(13).wait(0.3)
        .then(grab(said));
    keys(" ");
    // The converter's message, in the panel's 19 columns.
    EXPECT_NE(said.find("bad.pgn: game 1 (A \n- B), line 4: 2.   \nKe3 is not a legal \nmove; nothing      \nwritten"),
              std::string::npos)
        << said;
    EXPECT_TRUE(test::slurp("bad.GAM").empty());
    EXPECT_EQ(std::string(gamename), "");
    EXPECT_EQ(searchnode(1, 0), NODESLOTS);  // the study shown is as it was: no move

    // A game no study can hold, among others: the message says how to choose games
    // here, as the prompt does, not as the converter's command line does.
    test::spill("two.pgn", "1. e4 *\n\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n");
    std::string choose;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("two.pgn").key(13).key(13).type("two").key(13).wait(0.3)
        .then(grab(choose));
    keys(" ");
    std::string words;  // the rows as one text, a blank between words
    for (const char c : choose) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!blank) words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    EXPECT_NE(words.find("choose the other games (as 3,5-7); nothing written"), std::string::npos) << choose;

    // A file that is not there is said too.
    std::string missing;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("none.pgn").key(13).wait(0.3).then(grab(missing));
    keys(" ");
    EXPECT_NE(missing.find("none.pgn: not"), std::string::npos) << missing;
    // And one too large for the window, before anything is asked.
    test::spill("big.pgn", std::string(HOSTFILEMAX + 1, ' '));
    std::string large;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('G').type("big.pgn").key(13).wait(0.3).then(grab(large));
    keys(" ");
    EXPECT_NE(large.find("big.pgn: larger    \nthan 4 MiB;"), std::string::npos) << large;
}

TEST_F(PgnWindow, SExportsTheStudyShownAsTheConverterDoes) {
    test::spill("club.pgn", GAMES);
    ASSERT_EQ(test::run(test::pgntool() + " import club.pgn club").status, 0);
    keys("Gclub\r");
    keys("Sout.pgn\r");
    const test::Ran exported = test::run(test::pgntool() + " export club");
    EXPECT_EQ(test::slurp("out.pgn"), exported.out);
    // Written over only after the question. A move of its own first: 1... c5.
    test::play(s.tp, 73, 53);
    std::string question;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('S').type("out.pgn").key(13).wait(0.3).then(grab(question));
    keys(std::string(1, char(27)));
    EXPECT_NE(question.find("This file exists:"), std::string::npos) << question;
    EXPECT_EQ(test::slurp("out.pgn"), exported.out);
    keys("Sout.pgn\rY");
    EXPECT_NE(test::slurp("out.pgn"), exported.out);
    EXPECT_NE(unsaved, 0);  // an export saves no study
}

TEST_F(PgnWindow, UMergesNewLinesOnlyWhereTheStudyHasNoSuchMove) {
    test::spill("main.pgn", "1. e4 e5 2. Nf3 (2. Bc4 Nf6) Nc6 3. Bb5 *\n");
    ASSERT_EQ(test::run(test::pgntool() + " import main.pgn main").status, 0);
    keys("Gmain\rFF");
    test::spill("more.pgn", "1. e4 e5 2. Bc4 Bc5 *\n\n1. e4 c5 *\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n");
    std::string asked;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('U').type("more.pgn").key(13).wait(0.3).then(grab(asked));
    keys("2,3\r");
    EXPECT_NE(asked.find("Merge a PGN file   \n? more.pgn         \n3 games in it:"), std::string::npos) << asked;
    ASSERT_NE(unsaved, 0);
    EXPECT_EQ(linenum, 0);
    EXPECT_EQ(int(nodenum), 3);  // the place shown stays
    // What the converter makes of the study and the games chosen, read together.
    const test::Ran study = test::run(test::pgntool() + " export main");
    test::spill("both.pgn", study.out + "\n1. e4 c5 *\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n");
    ASSERT_EQ(test::run(test::pgntool() + " import both.pgn both").status, 0);
    keys("Sthen\r");
    EXPECT_EQ(pair("then"), pair("both"));
    EXPECT_EQ(highline, 3);  // line 1 kept its number; 1... c5 and 3... a6 made lines 2 and 3

    // Too much for a study: said, and the study stays as it was.
    // 110 games of two half-moves, no two alike: more lines than a study holds.
    std::string games;
    Chess c;
    chessstart(c);
    Move first[MAXMOVES], second[MAXMOVES];
    const int n = legalmoves(c, first);
    for (int i = 0, made = 0; i < n && made < 110; ++i) {
        Chess after = c;
        playmove(after, first[i]);
        const int m = legalmoves(after, second);
        for (int j = 0; j < m && made < 110; ++j, ++made) {
            char a[SANSIZE], b[SANSIZE];
            writesan(c, first[i], a);
            writesan(after, second[j], b);
            games += std::string("1. ") + a + " " + b + " *\n\n";
        }
    }
    test::spill("toomany.pgn", games);
    const std::string before = pair("then");
    std::string said;
    s.tp.move(test::PANELX, test::PANELY).wait(0.01).key('U').type("toomany.pgn").key(13).key(13).wait(0.3)
        .then(grab(said));
    keys(" ");
    EXPECT_NE(said.find("is as it was"), std::string::npos) << said;
    keys("Sthen\r");
    EXPECT_EQ(pair("then"), before);

    // A file that starts with the byte order mark: the study's own text is
    // read before it, so the mark stands after that text, and is passed over.
    test::spill("marked.pgn", "\xEF\xBB\xBF[Event \"m\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 *\n");
    std::vector<std::string> messages;
    EXPECT_TRUE(mergepgnstudy("marked.pgn", GamePick{}, messages)) << (messages.empty() ? "" : messages.front());
}

}  // namespace
