// The command line: options every desktop program answers, refused options,
// and the text the study cycle reads its number from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/commandline.h"

namespace {

using lw::Start;

struct Case {
    std::vector<const char*> args;  // after the program's name
    Start start;
    const char* text;               // the command line text, for a start
    const char* refused;            // the argument named in the refusal
};

TEST(CommandLine, OptionsNumbersAndRefusals) {
    const Case cases[] = {
        {{}, Start::run, "", nullptr},
        {{"1"}, Start::run, "1", nullptr},
        {{"-1"}, Start::run, "-1", nullptr},       // a negative number is not an option
        {{"+2"}, Start::run, "+2", nullptr},
        {{"-.5"}, Start::run, "-.5", nullptr},
        {{"2.5e1"}, Start::run, "2.5e1", nullptr},
        {{"--", "-3"}, Start::run, "-3", nullptr},  // after "--" nothing is an option
        // Words that are no option are the command line's text, whose leading number counts.
        {{"abc"}, Start::run, "abc", nullptr},
        {{"7x"}, Start::run, "7x", nullptr},
        {{" 2"}, Start::run, " 2", nullptr},
        {{"1", "2"}, Start::run, "1 2", nullptr},
        {{"study", "3"}, Start::run, "study 3", nullptr},
        {{"."}, Start::run, ".", nullptr},
        {{"--", "-v"}, Start::run, "-v", nullptr},
        {{"--help"}, Start::help, "", nullptr},
        {{"-h", "--bogus"}, Start::help, "", nullptr},
        {{"1", "--version"}, Start::version, "", nullptr},
        {{"--version", "--help"}, Start::version, "", nullptr},
        {{"--bogus"}, Start::refused, "", "--bogus"},
        {{"1", "-x", "--help"}, Start::refused, "", "-x"},
        {{"-"}, Start::refused, "", "-"},
        {{"--help=1"}, Start::refused, "", "--help=1"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"linewise"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(" ") + a;
        char text[256] = "junk";
        const char* refused = "junk";
        const Start got = lw::readoptions(static_cast<int>(argv.size()), argv.data(), text, sizeof text, &refused);
        EXPECT_EQ(got, c.start) << shown;
        if (c.start == Start::run) {
            EXPECT_STREQ(text, c.text) << shown;
        }
        if (c.refused != nullptr) {
            EXPECT_STREQ(refused, c.refused) << shown;
        } else {
            EXPECT_EQ(refused, nullptr) << shown;
        }
    }
}

TEST(CommandLine, LongCommandLinesAreCutToTheirRoom) {
    std::vector<const char*> argv{"linewise"};
    const std::string word(500, '7');
    argv.push_back(word.c_str());
    argv.push_back("8");
    char text[64];
    const char* refused = nullptr;
    EXPECT_EQ(lw::readoptions(static_cast<int>(argv.size()), argv.data(), text, sizeof text, &refused), Start::run);
    EXPECT_EQ(std::string(text), std::string(63, '7'));
}

}  // namespace
