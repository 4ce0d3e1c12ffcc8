// The opening table: a file with more named openings than a table could once
// hold is held whole up to its limit, and a larger one says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "files/openings.h"
#include "rules/chess.h"
#include "rules/positionkey.h"
#include "rules/san.h"
#include "support.h"

namespace {

struct Named {
    uint64_t key;
    std::string moves;  // in SAN, as the file has them
};

// Positions four half-moves from the start, each once, in the order a walk
// over the legal moves first reaches them.
std::vector<Named> fourplypositions(size_t want) {
    std::vector<Named> out;
    std::set<uint64_t> seen;
    std::vector<std::string> sans;
    auto walk = [&](auto&& self, const lw::Chess& c, int ply) -> void {
        if (out.size() >= want) return;
        if (ply == 4) {
            const uint64_t key = lw::positionkey(c);
            if (!seen.insert(key).second) return;
            std::string text;
            for (size_t i = 0; i < sans.size(); ++i)
                text += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string()) + sans[i] + " ";
            out.push_back({key, text});
            return;
        }
        lw::Move moves[lw::MAXMOVES];
        const int n = lw::legalmoves(c, moves);
        for (int k = 0; k < n && out.size() < want; ++k) {
            char san[lw::SANSIZE];
            lw::writesan(c, moves[k], san);
            lw::Chess next = c;
            lw::playmove(next, moves[k]);
            sans.emplace_back(san);
            self(self, next, ply + 1);
            sans.pop_back();
        }
    };
    lw::Chess start;
    lw::chessstart(start);
    walk(walk, start, 0);
    return out;
}

TEST(Openings, AFileOfManyOpeningsIsHeldToTheLimitAndAFullTableSaysSo) {
    lw::test::TempDir dir;
    const std::vector<Named> named = fourplypositions(lw::MAXOPENINGS + 40);
    ASSERT_EQ(named.size(), static_cast<size_t>(lw::MAXOPENINGS + 40));
    std::string text;
    for (size_t i = 0; i < named.size(); ++i)
        text += "[ECO \"A00\"]\n[Opening \"N" + std::to_string(i) + "\"]\n\n" + named[i].moves + "*\n\n";
    const std::string file = dir.path() + "/many.pgn";
    lw::test::writefile(file, text);
    setenv("LINEWISE_ECO", file.c_str(), 1);
    lw::openingsforget();
    testing::internal::CaptureStderr();
    ASSERT_EQ(lw::openingsload(), lw::OpeningsState::ready);
    ASSERT_EQ(lw::openingsload(), lw::OpeningsState::ready);  // read once
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lw::openingcount(), lw::MAXOPENINGS);
    EXPECT_TRUE(lw::openingsfull());
    // Every opening up to the limit is there, by the position its moves reach; none after it.
    for (size_t i = 0; i < named.size(); ++i) {
        const lw::Opening* o = lw::openingof(named[i].key);
        if (i < static_cast<size_t>(lw::MAXOPENINGS)) {
            ASSERT_NE(o, nullptr) << i << ": " << named[i].moves;
            ASSERT_EQ(o->name, "N" + std::to_string(i));
        } else {
            EXPECT_EQ(o, nullptr) << i;
        }
    }
    EXPECT_EQ(said, "linewise: " + file + ": the opening table holds " + std::to_string(lw::MAXOPENINGS) +
                        " openings; the rest of the file is left out\n");

    // A file within the limit is held whole without a word.
    text.clear();
    for (size_t i = 0; i < 10000; ++i)
        text += "[ECO \"B00\"]\n[Opening \"M" + std::to_string(i) + "\"]\n\n" + named[i].moves + "*\n\n";
    lw::test::writefile(file, text);
    lw::openingsforget();
    testing::internal::CaptureStderr();
    ASSERT_EQ(lw::openingsload(), lw::OpeningsState::ready);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lw::openingcount(), 10000);
    EXPECT_FALSE(lw::openingsfull());
    const lw::Opening* last = lw::openingof(named[9999].key);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "M9999");
    unsetenv("LINEWISE_ECO");
    lw::openingsforget();
}

}  // namespace
