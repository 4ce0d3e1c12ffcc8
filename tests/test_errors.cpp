// The run-time error handler: every error number it knows, driven through an
// injected device failure, with its text, its wait and its outcome.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "shell/errors.h"
#include "support.h"

using namespace lw;
using lw::test::screenbits;
using lw::test::textat;

namespace {

// What the user gets to see: nothing, a message after which a program that goes on has its
// graphics screen back, or a text screen, which in the table always ends the program.
enum class Shown { none, message, textscreen };
// What the handler waits for once the text has stood its 5 seconds: nothing, 5 seconds more, or a
// key.
enum class Then { none, seconds5, key };
// How openrecords shows each outcome: it returns 0 for next and a nonzero file number for retry,
// and throws ProgramEnd for end.
enum class Outcome { next, retry, end };

struct Row {
    int error;
    Shown shown;
    // Null where nothing is shown; runrow then compares nothing on the screen.
    const char* text;
    Then then;
    char key;  // the key given when the handler waits for one
    Outcome outcome;
    // The flag that must read -1 once the handler has returned, or null where the row checks none.
    int16_t* flag;
};

// The text as it stands from row 12, column 20 (long texts go on at row 13).
std::string messageshown(size_t len) {
    // Columns 20 to 80 hold 61 characters, so the 81 characters of the timeout text split into 61
    // here and 20 on row 13.
    std::string s = textat(12, 20, static_cast<int>(len < 61 ? len : 61));
    if (len > 61) s += textat(13, 1, static_cast<int>(len - 61));
    return s;
}

// The script is queued before the open, because openrecords does not return until the handler is
// done. The queued steps record what the screen holds meanwhile, and the checks follow afterwards.
void runrow(const Row& r) {
    SCOPED_TRACE(testing::Message() << "error " << r.error << " key " << (r.key ? r.key : '-'));
    test::Session s;
    const std::string before = screenbits();
    // The open fails once only, so a second attempt succeeds. That is what tells a retry from a
    // step given up.
    s.tp.inject(Device::open, "target", r.error, 1);
    const std::string text = r.text ? r.text : "";
    int modeduring = -1;
    std::string during;
    uint8_t attr = 0;
    // Two seconds in, a text is still within its 5 seconds, so the sample finds it in place.
    s.tp.wait(2.0).then([&] {
        modeduring = currentmode();
        during = messageshown(text.size());
        attr = textattrat(12, 20);
    });
    double keyat = 0;
    // This comes 5 seconds after the sample, at about 7 seconds, when the message has had its time
    // and the handler is waiting for a key. If the handler returns too early, keyat is still 0.
    if (r.then == Then::key) s.tp.wait(5.0).then([&] { keyat = s.tp.elapsed(); }).key(r.key);
    const double start = s.tp.elapsed();
    // Stays -1 when openrecords throws, so the close at the end is skipped, as it is for 0.
    int file = -1;
    bool ended = false;
    int status = 0;
    try {
        file = openrecords("target.dat", 16, true);
    } catch (const ProgramEnd& e) {
        ended = true;
        status = e.status;
    }
    const double took = s.tp.elapsed() - start;

    if (r.shown == Shown::none) {
        EXPECT_LT(took, 0.1);
    } else {
        EXPECT_EQ(modeduring, TEXTMODE);
        EXPECT_EQ(during, text);
        if (r.shown == Shown::message) {
            EXPECT_EQ(attr, 0x71);  // blue on light grey
        }
    }
    // How long the handler held the program.
    const double shownfor = r.shown == Shown::none ? 0 : 5;
    // Error 57, for example, must take about 10 seconds: 5 with the message and 5 more before the
    // retry.
    if (r.then == Then::seconds5) {
        EXPECT_NEAR(took, shownfor + 5, 1.0);
    } else if (r.then == Then::key) {
        EXPECT_GT(keyat, 0) << "the handler went on before the key came";
    } else if (r.shown != Shown::none) {
        // Text screens that end the program come here too: they stand for 5 seconds before
        // ProgramEnd arrives.
        EXPECT_NEAR(took, shownfor, 1.0);
    }

    switch (r.outcome) {
    case Outcome::end:
        EXPECT_TRUE(ended);
        EXPECT_NE(status, 0);
        break;
    case Outcome::retry:
        EXPECT_FALSE(ended);
        EXPECT_NE(file, 0);  // the step was tried again and then worked
        break;
    case Outcome::next:
        EXPECT_FALSE(ended);
        EXPECT_EQ(file, 0);  // the step was given up
        break;
    }
    if (r.flag != nullptr && !ended) {
        EXPECT_EQ(*r.flag, -1);
    }
    // The message was shown in text mode, so a program that goes on needs more than its pixels
    // back: the mode, the view and the mouse counter are checked as well.
    if (r.shown == Shown::message && !ended) {
        EXPECT_EQ(currentmode(), GRAPHICSMODE);
        EXPECT_EQ(screenbits(), before) << "the graphics screen comes back exactly";
        EXPECT_TRUE(viewset());
        EXPECT_EQ(mousecounter(), 0);
    }
    if (file > 0) closefile(file);
}

}  // namespace

// Errors 24 and 68 have two rows each because the key decides: x or X ends the program, while
// another key retries after 24 and gives the step up after 68.
TEST(ErrorHandler, EveryErrorNumberOfTheTable) {
    const char* timeout = "Device Timeout - power up device, put it on line, etc.  Press 'X' to exit program";
    const char* unavailable = "Device Unavailable...Press 'X' to exit program";
    const Row rows[] = {
        {5, Shown::none, nullptr, Then::none, 0, Outcome::next, nullptr},
        {7, Shown::textscreen, "You are out of memory - exiting program.", Then::none, 0, Outcome::end, nullptr},
        {14, Shown::textscreen, "You are out of string space - exiting program.", Then::none, 0, Outcome::end, nullptr},
        {24, Shown::message, timeout, Then::key, 'n', Outcome::retry, nullptr},
        {24, Shown::message, timeout, Then::key, 'x', Outcome::end, nullptr},
        {25, Shown::message, "Device Fault...", Then::key, ' ', Outcome::retry, nullptr},
        {27, Shown::message, "Printer Out Of Paper.", Then::key, 'q', Outcome::retry, nullptr},
        {52, Shown::message, "Bad File Name", Then::none, 0, Outcome::next, nullptr},
        {53, Shown::message, "File not found", Then::none, 0, Outcome::next, &notfoundflag},
        {57, Shown::message, "Device I/O error", Then::seconds5, 0, Outcome::retry, nullptr},
        // Disk full: the file is not written, and the program goes on with what it holds.
        {61, Shown::message, "DISK FULL - file not written.", Then::none, 0, Outcome::next, nullptr},
        {64, Shown::message, "Bad File Name", Then::seconds5, 0, Outcome::next, &badnameflag},
        {68, Shown::message, unavailable, Then::key, 'y', Outcome::next, &unavailableflag},
        {68, Shown::message, unavailable, Then::key, 'X', Outcome::end, nullptr},
        {71, Shown::message, "Disk not ready...", Then::key, 'r', Outcome::retry, nullptr},
        {72, Shown::message, "DISK MEDIA ERROR - Exiting Program.", Then::none, 0, Outcome::end, nullptr},
        {75, Shown::none, nullptr, Then::none, 0, Outcome::next, &accessflag},
        {76, Shown::message, "Path Not Found...", Then::key, 'k', Outcome::next, &nopathflag},
        {99, Shown::textscreen, "Unhandled error 99 - exiting program.", Then::none, 0, Outcome::end, nullptr},
    };
    for (const Row& r : rows) runrow(r);
}

TEST(ErrorHandler, EachTimeoutQuestionWaitsForANewKey) {
    test::Session s;
    // Two failures, so the retry after the first key fails as well and the question is put again.
    s.tp.inject(Device::printer, "", 24, 2);
    double firstkey = 0;
    // N comes at about 6 seconds and X at about 13, each after its own message has stood for 5
    // seconds.
    s.tp.wait(6).then([&] { firstkey = s.tp.elapsed(); }).key('N').wait(7).key('X');
    EXPECT_THROW(printtext("hello"), ProgramEnd);
    EXPECT_GT(s.tp.elapsed(), firstkey + 5);  // the second message was shown before X ended it
    EXPECT_EQ(s.tp.printed(), "");
}

TEST(ErrorHandler, AKeyTypedWhileTheMessageShowsCounts) {
    test::Session s;
    s.tp.inject(Device::open, "target", 25, 1);
    // Error 25 wants a key after its message. This one comes at 1 second, within the 5, and must
    // still answer it.
    s.tp.wait(1).key('a');
    const double start = s.tp.elapsed();
    const int f = openrecords("target.dat", 16, true);
    EXPECT_NE(f, 0);
    EXPECT_NEAR(s.tp.elapsed() - start, 5, 0.6);  // no further wait after the message
    closefile(f);
}

TEST(ErrorHandler, OutOfMemoryWhenAScreenCopyIsClaimed) {
    test::Session s;
    s.tp.inject(Device::memory, "", 7, 1);
    std::string during;
    // The text is exactly 40 characters long. It stands where "File not found" was asked for,
    // since the failed claim takes over.
    s.tp.wait(1).then([&] { during = textat(12, 20, 40); });
    EXPECT_THROW(showmessage("File not found"), ProgramEnd);
    EXPECT_EQ(during, "You are out of memory - exiting program.");
}

// Keys typed during the 5 seconds before a step is tried again stay for
// later; an Esc among them gives the step up.
TEST(ErrorHandler, KeysTypedDuringARetrysWaitAreKept) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "with Esc" : "without Esc");
        test::Session s;
        s.tp.inject(Device::open, "target", 57, 1);
        // Error 57 shows its message until 5 seconds and then waits until 10, so keys at 6 fall in
        // the wait before the retry.
        s.tp.wait(6).type("ab");
        if (escape) s.tp.key(27);
        s.tp.key('c');
        const int f = openrecords("target.dat", 16, true);
        EXPECT_EQ(f != 0, !escape);
        if (f != 0) closefile(f);
        std::string left;
        // An empty inkey alone does not end the loop, since the script may still have keys to
        // deliver.
        for (Key k = inkey(); !k.none() || !s.tp.scriptdone(); k = inkey())
            if (!k.none()) left += static_cast<char>(k.code());
        // The same in both cases: the Esc is used up by the handler, and the c typed after it is
        // kept.
        EXPECT_EQ(left, "abc");
    }
}
