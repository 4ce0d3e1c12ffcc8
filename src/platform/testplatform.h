// A headless machine for tests: scripted mouse and keyboard input on a virtual
// clock, the screen kept in memory, the printer captured, bells counted and
// device failures injected on request.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/platform.h"

namespace lw {

// Thrown from a poll once the script has run out and its grace time is over.
struct ScriptEnded {};

class TestPlatform : public Platform {
public:
    TestPlatform();
    ~TestPlatform() override;

    // ---- the script: each step is delivered at the first poll that finds it due
    TestPlatform& wait(double seconds);        // the next step becomes due this much later
    TestPlatform& move(int x, int y);          // pointer to a screen pixel (off the screen when outside 640x200)
    TestPlatform& press(int button = 1);       // 1 left, 2 right
    TestPlatform& release(int button = 1);
    TestPlatform& shift(bool held);            // a Shift key held from here on, or let go
    TestPlatform& key(char c);
    TestPlatform& extkey(int scan);            // NUL and the scan code
    TestPlatform& type(const char* text);      // one key per character
    TestPlatform& then(std::function<void()> check);
    TestPlatform& close();                     // the window's close button
    bool scriptdone() const { return next_ >= steps_.size(); }

    // ---- faults: the next `times` operations of the device whose name holds
    // `namepart` ("" for any) fail with `error`, or with what the system says
    // for the errno -error when it is negative
    void inject(Device device, const char* namepart, int error, int times = 1);
    void clearfaults() { faults_.clear(); }

    // ---- observation
    double elapsed() const { return elapsed_; }   // virtual seconds since the start
    void setclock(double secondsofday) { start_ = secondsofday - elapsed_; }
    // The virtual calendar: the clock starts on day `firstdate`; passing
    // midnight or passdays moves it on.
    long firstdate = 20000;
    void passdays(long days) { start_ += 86400.0 * static_cast<double>(days); }
    int bells() const { return bells_; }
    const std::string& printed() const { return printed_; }
    void dumppng(const char* path) const;        // the screen as the user would see it
    long polls() const { return polls_; }

    double quantum = 0.001;   // virtual time one poll takes
    double grace = 60;        // virtual seconds of polling allowed after the script ended
    // Rests as the window's platform takes them: a poll where nothing is
    // going on (no input or drawing for a moment, no outside program at
    // work) moves the clock on to the next scripted step or to the earliest
    // look the program asked for, as a platform sleeping until then would.
    bool sleeps = true;
    // Polls at which the window's platform would have had to wake before the
    // next input: something was due or going on (drawing, input just taken,
    // a look asked for, an outside program at work).
    long wakes() const { return wakes_; }
    std::string data;         // the only data folder ("" for the program's own)

    // ---- Platform
    void service() override;
    double clock() override;
    long date() override;
    void bell() override { ++bells_; }
    void pointerset(int x, int y) override { ++warps_, (void)x, (void)y; }
    int warps() const { return warps_; }  // times the program moved the host's pointer
    int fault(Device device, const char* name) override;
    int printer(const char* text, size_t len) override;
    void printerclose() override {
        commandrunning_ = false;
        if (realprinter) Platform::printerclose();
    }
    int printerend() override;
    int printends() const { return printends_; }  // times printing was ended
    bool realprinter = false;  // print as the product does (LINEWISE_PRINTER), not into printed()
    int datafolders(const char* folders[], int max) override;

private:
    enum class Kind : uint8_t { move, buttons, shift, key, check, close };
    struct Step {
        Kind kind;
        double delay;
        int x, y, buttons;
        Key k;
        std::function<void()> check;
    };
    struct Fault {
        Device device;
        std::string namepart;
        int error;
        int times;
    };
    Step& add(Kind kind);
    void deliver(Step& s);
    double advance();

    std::deque<Step> steps_;  // references stay valid while checks add steps
    size_t next_ = 0;
    double pendingdelay_ = 0;
    double due_ = 0;
    double elapsed_ = 0, start_ = 10 * 3600.0, lastdelivery_ = 0;
    int x_ = 0, y_ = 0, buttons_ = 0;
    double lastactivity_ = 0;
    uint32_t lastchanges_ = 0;
    int afterlook_ = 0;          // polls after a look that do not rest (as the window's platform)
    unsigned lookasks_ = 0;      // the looks asked for when the last one came due
    long wakes_ = 0;
    bool shift_ = false;
    int hostbuttons() const { return buttons_ | (shift_ ? SHIFTHELD : 0); }
    int bells_ = 0;
    int warps_ = 0;
    int printends_ = 0;
    bool commandrunning_ = false;  // the last look found the printer command still running
    long polls_ = 0;
    std::string printed_;
    std::vector<Fault> faults_;
};

}  // namespace lw
