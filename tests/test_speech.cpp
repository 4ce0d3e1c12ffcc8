// Speech through a speech service: a fake one on a socket of the test's own
// that answers as speech-dispatcher does and keeps every text it is asked to
// say; and a service that is not there.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drive.h"
#include "files/openings.h"
#include "platform/speech.h"
#include "rules/movegen.h"
#include "shell/analysis.h"
#include "shell/program.h"
#include "support.h"
#include "tree/sidepanel.h"
#include "tree/spoken.h"

using namespace lw;
using lw::test::runloop;

namespace {

// Answers SSIP commands with success and keeps the text of every SPEAK.
class FakeService {
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once: its connection waits in the backlog until serve() accepts it.
    explicit FakeService(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        // Started in the constructor's body, when the mutex, the condition variable and the text
        // list declared below are already built for serve() to use.
        thread_ = std::thread([this] { serve(); });
    }
    // join() needs serve() to have left its blocking call. Shutting down the listener is meant for
    // accept(), shutting down the client for read(), which then returns 0 and ends the loop.
    ~FakeService() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        thread_.join();
    }
    // Waits (in real time: the service is outside the test platform) for a text to be said.
    bool heard(const std::string& text) {
        std::unique_lock<std::mutex> l(lock_);
        // The texts are searched before any waiting, so one said before the call counts too. Texts
        // are compared whole and are not removed: the order of speaking is not checked, and one
        // text can satisfy several calls. After ten seconds without a match the result is false.
        return said_.wait_for(l, std::chrono::seconds(10), [&] {
            for (const std::string& s : texts_)
                if (s == text) return true;
            return false;
        });
    }

private:
    // The ! uses the result of write(), because a cast to void alone does not silence GCC's
    // warning about an ignored result.
    void answer(const char* reply) { (void)!::write(client_, reply, std::strlen(reply)); }
    // Serves a single connection until it closes. Commands and message text share one stream, and
    // `data` tells which of the two the next bytes belong to.
    void serve() {
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        // Keeps unfinished input between reads: a read may stop in the middle of a command or
        // bring several, and the inner loop takes out whatever is complete.
        std::string in;
        bool data = false;
        char buf[512];
        for (ssize_t n; (n = ::read(client_, buf, sizeof buf)) > 0;) {
            in.append(buf, static_cast<size_t>(n));
            for (;;) {
                if (data) {
                    // A lone dot on a line ends the message. For "knight f3\r\n.\r\n" `end` is 9,
                    // so the nine characters before it are kept and 14 are erased, terminator
                    // included.
                    const size_t end = in.find("\r\n.\r\n");
                    if (end == std::string::npos) break;
                    std::lock_guard<std::mutex> g(lock_);
                    texts_.push_back(in.substr(0, end));
                    said_.notify_all();
                    in.erase(0, end + 5);
                    data = false;
                    // A hyphen after the code means that more lines follow, a space marks the last
                    // one. The message number is 1 for every text.
                    answer("225-1\r\n225 OK MESSAGE QUEUED\r\n");
                    continue;
                }
                const size_t eol = in.find("\r\n");
                if (eol == std::string::npos) break;
                const std::string line = in.substr(0, eol);
                in.erase(0, eol + 2);
                if (line == "SPEAK" || line == "speak") {
                    data = true;
                    answer("230 OK RECEIVING DATA\r\n");
                } else {
                    answer("208 OK\r\n");
                }
            }
        }
    }
    // -1 means no client has connected, and the destructor then leaves client_ alone.
    int listener_ = -1, client_ = -1;
    std::thread thread_;
    // Guards texts_, which serve() fills on its own thread while heard() reads it on the test's.
    std::mutex lock_;
    std::condition_variable said_;
    std::vector<std::string> texts_;
};

void typed(TestPlatform& tp, const char* text) {
    tp.move(560, 190).wait(0.01).key('K').type(text).key(13).wait(0.01);
    runloop(tp);
}

// Each test declares this first, so that speech is switched on before the session starts and the
// clean-up comes last, after the fake service has gone.
struct Speaking {
    Speaking() {
        ::setenv("LINEWISE_SPEECH", "1", 1);
        ::setenv("SPEECHD_CMD", "/bin/false", 1);  // never a real service started in its place
    }
    ~Speaking() {
        // Speech is reset while its variables are still set; removing them afterwards keeps this
        // test's socket address from reaching the next test.
        speechreset();
        ::unsetenv("LINEWISE_SPEECH");
        ::unsetenv("SPEECHD_ADDRESS");
        ::unsetenv("SPEECHD_CMD");
    }
};

}  // namespace

TEST(Speech, TheServiceHearsMovesRefusalsMessagesAndPrompts) {
    Speaking on;
    test::Session s;
    const std::string socket = s.dir.path() + "/speech.sock";
    FakeService service(socket);
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
    typed(s.tp, "Nf3");
    EXPECT_TRUE(service.heard("knight f3"));
    typed(s.tp, "e5");
    EXPECT_TRUE(service.heard("pawn e5"));
    // Written out because typed() does not send the Esc (27) that follows the refused text. The
    // prompt checked below may also have been said for an earlier K, as heard() looks through
    // everything said so far.
    s.tp.move(560, 190).wait(0.01).key('K').type("Zz9").key(13).wait(0.01).key(27).wait(0.01);
    runloop(s.tp);
    EXPECT_TRUE(service.heard("type a move"));
    EXPECT_TRUE(service.heard("Not a move"));
    typed(s.tp, "d2d5");
    EXPECT_TRUE(service.heard("illegal: the pawn on d2 may go to d3 or d4"));
    // The two parts of the notice are spoken as one text, joined by a space.
    panelnotice("Move store full:", "move not recorded");
    EXPECT_TRUE(service.heard("Move store full: move not recorded"));
    // Steps back over e5, so the node announced is 1, Nf3. The description asked for next
    // therefore has Black to move and the pawn on e7 again.
    test::command(s.tp, 'B');
    EXPECT_TRUE(service.heard("line 0, node 1, knight f3"));
    test::command(s.tp, 'Y');
    EXPECT_TRUE(service.heard("black to move. white: king e1, queen d1, rooks a1 h1, bishops c1 f1, knights b1 f3, "
                              "pawns a2 b2 c2 d2 e2 f2 g2 h2. black: king e8, queen d8, rooks a8 h8, bishops c8 f8, "
                              "knights b8 g8, pawns a7 b7 c7 d7 e7 f7 g7 h7."));
}

TEST(Speech, WithoutTheServiceOneMessageAndTheProgramGoesOn) {
    Speaking on;
    test::Session s;
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + s.dir.path() + "/nobody.sock").c_str(), 1);
    typed(s.tp, "e4");
    // The connection fails on the speaking thread; the pass after it tells of
    // it in the panel, once (looked at while the notice stands).
    int told = 0;
    // The session's clock is simulated but the speaking thread runs in real time, hence the real
    // sleep of 10 ms a round. 400 rounds allow it at least four seconds. The 17 characters read
    // are the length of "No speech service".
    for (int i = 0; i < 400 && told == 0; ++i) {
        s.tp.wait(1).then([&told] { told += test::textat(6, 62, 17) == "No speech service" ? 1 : 0; });
        speechpass();
        runloop(s.tp, 1);
        if (told == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // `told` is a flag and shows only that the notice appeared; that nothing more is reported is
    // checked by speechtrouble() below.
    EXPECT_EQ(told, 1);
    typed(s.tp, "e5");
    speechpass();
    // Both e4 and e5 were recorded, so the failed connection did not hold up play.
    EXPECT_EQ(nodenum, 2);
    EXPECT_EQ(speechtrouble(), nullptr);  // said once only
}

// The drill's replies: the notebook's move, right, a miss, a hint and the line done.
TEST(Speech, TheDrillSaysItsReplies) {
    Speaking on;
    test::Session s;
    const std::string socket = s.dir.path() + "/speech.sock";
    FakeService service(socket);
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
    test::play(s.tp, 25, 45);
    test::play(s.tp, 75, 55);
    test::play(s.tp, 17, 36);
    s.tp.move(560, 190).wait(0.01).key('P').wait(0.05).key('W').wait(0.05).type("0").key(13).wait(0.05).key(13).wait(1);
    auto drag = [&](int from, int to) {
        const Pixel p = test::middleof(from), q = test::middleof(to);
        s.tp.move(p.x, p.y).wait(0.02).press().wait(0.02).move(q.x, q.y).wait(0.02).release().wait(1.0);
    };
    drag(25, 45);
    // a2-a3 is not in the line and makes the first miss. The hint asked for next accounts for the
    // second, giving "2 misses" at the end.
    drag(21, 31);
    s.tp.key('H').wait(0.5);
    drag(17, 36);
    drag(17, 36);  // asked again at the line's end
    s.tp.wait(3).key('Q').wait(0.1).key(27).move(560, 190).wait(0.05);
    runloop(s.tp);
    for (const char* said : {"right", "pawn e5", "not in the study", "hint: the piece on g1", "line 0 done, 2 misses"})
        EXPECT_TRUE(service.heard(said)) << said;
}

// The prompts of N, S and G; and Q: the analysis panel's opening and best line.
TEST(Speech, ThePromptsOfNSAndGAndTheAnalysisOnRequest) {
    Speaking on;
    test::Session s;
    const std::string socket = s.dir.path() + "/speech.sock";
    FakeService service(socket);
    ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
    test::nline(s.tp, "5");
    EXPECT_TRUE(service.heard("line number?"));
    EXPECT_TRUE(service.heard("high line is 0"));
    test::save(s.tp, "spoken");
    EXPECT_TRUE(service.heard("save: study name?"));
    // An empty name after the first save brings up the prompt that offers the current file.
    test::save(s.tp, "");
    EXPECT_TRUE(service.heard("save: the current file is spoken.HBD. Enter keeps it, or type a new name"));
    test::load(s.tp, "spoken");
    EXPECT_TRUE(service.heard("load: study name?"));

    test::command(s.tp, 'Q');
    EXPECT_TRUE(service.heard("analysis panel off: A shows it"));
    // Starts from default settings, so that nothing set by an earlier test remains; only the depth
    // is then changed.
    enginesettings = EngineSettings{};
    enginesettings.depth = 8;
    ::setenv("LINEWISE_ENGINE", (std::string(FAKE_ENGINE) + " good pv e7e5 g1f3").c_str(), 1);
    ::setenv("LINEWISE_ECO", LINEWISE_ECO, 1);
    // Follows the change of LINEWISE_ECO, and is repeated once that is unset, so that openings
    // from the previous setting are not carried over.
    openingsforget();
    // After e4 Black is to move, which fits the fake engine's line, e7e5 then g1f3.
    test::play(s.tp, 25, 45);
    test::command(s.tp, 'A');
    // Does the main loop's work by hand until the search has both reached depth 8 and stopped. The
    // bound lets an engine that never answers fail the check below instead of hanging the test.
    for (int i = 0; i < 100000 && !(analysisview().depth >= 8 && !analysisview().searching); ++i) {
        genmoves();
        analysispoll();
    }
    ASSERT_EQ(analysisview().depth, 8);
    ASSERT_EQ(std::string(analysisview().opening).substr(0, 4), "B00 ");
    test::command(s.tp, 'Q');
    // The score from White's side; the moves in words, for the side to move first.
    EXPECT_TRUE(service.heard(std::string(analysisview().opening) + ". depth 8, minus 0.35: pawn e5, knight f3"));
    analysisend();
    ::unsetenv("LINEWISE_ENGINE");
    ::unsetenv("LINEWISE_ECO");
    openingsforget();
}
