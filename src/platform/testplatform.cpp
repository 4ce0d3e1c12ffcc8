#include "platform/testplatform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "platform/child.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/png.h"

#include <poll.h>

namespace lw {

TestPlatform::TestPlatform() {
    setplatform(this);
    machinereset();
    mouseinside(true);
}

TestPlatform::~TestPlatform() {
    childend("quit\n", 0.2);
    spawnsweep(0.2);
    closeallfiles();
    printerclose();
    setplatform(nullptr);
}

TestPlatform::Step& TestPlatform::add(Kind kind) {
    Step s{};
    s.kind = kind;
    s.delay = pendingdelay_;
    pendingdelay_ = 0;
    // With nothing left to deliver, this step is the next one, and its delay counts from the last
    // delivery, not from now: after a delivery at 2.0, wait(0.5) makes it due at 2.5 even when it
    // is added at 3.0.
    if (steps_.size() == next_) due_ = (next_ == 0 ? 0 : lastdelivery_) + s.delay;
    steps_.push_back(std::move(s));
    return steps_.back();
}

TestPlatform& TestPlatform::wait(double seconds) {
    pendingdelay_ += seconds;
    return *this;
}

TestPlatform& TestPlatform::move(int x, int y) {
    Step& s = add(Kind::move);
    s.x = x, s.y = y;
    return *this;
}

TestPlatform& TestPlatform::press(int button) {
    add(Kind::buttons).buttons = button;
    return *this;
}

TestPlatform& TestPlatform::release(int button) {
    // The sign tells release from press: release(2) stores -2, and deliver() clears that bit of
    // the held buttons.
    add(Kind::buttons).buttons = -button;
    return *this;
}

TestPlatform& TestPlatform::shift(bool held) {
    add(Kind::shift).buttons = held ? 1 : 0;
    return *this;
}

TestPlatform& TestPlatform::key(char c) {
    Step& s = add(Kind::key);
    s.k.len = 1;
    s.k.ch[0] = c;
    return *this;
}

TestPlatform& TestPlatform::extkey(int scan) {
    Step& s = add(Kind::key);
    s.k.len = 2;
    s.k.ch[0] = 0;
    s.k.ch[1] = static_cast<char>(scan);
    return *this;
}

TestPlatform& TestPlatform::type(const char* text) {
    for (const char* p = text; *p != 0; ++p) key(*p);
    return *this;
}

TestPlatform& TestPlatform::then(std::function<void()> check) {
    add(Kind::check).check = std::move(check);
    return *this;
}

TestPlatform& TestPlatform::close() {
    add(Kind::close);
    return *this;
}

void TestPlatform::inject(Device device, const char* namepart, int error, int times) {
    faults_.push_back(Fault{device, namepart, error, times});
}

void TestPlatform::deliver(Step& s) {
    switch (s.kind) {
    case Kind::move:
        x_ = s.x, y_ = s.y;
        mouseevent(x_, y_, hostbuttons());
        break;
    case Kind::shift:
        shift_ = s.buttons != 0;
        mouseevent(x_, y_, hostbuttons());
        break;
    case Kind::buttons:
        if (s.buttons > 0)
            buttons_ |= s.buttons;
        else
            buttons_ &= ~(-s.buttons);
        mouseevent(x_, y_, hostbuttons());
        break;
    case Kind::key:
        keyevent(s.k);
        break;
    case Kind::check:
        s.check();
        break;
    case Kind::close:
        requestclose();
        break;
    }
}

// Short rests right after input or drawing, as the window's platform takes them.
constexpr double ACTIVE = 0.05;
constexpr double LOOKPASS = 0.005;
// The longest move of the clock in one poll.
constexpr double LONGESTREST = 60;

void TestPlatform::service() {
    ++polls_;
    // Outside programs run in real time: while the program waits for a printer
    // command or for an outside program to end, the virtual clock goes no
    // faster than the real one.
    const bool realtime = commandrunning_ || spawnsending();
    spawncollect();
    if (realtime) ::usleep(static_cast<useconds_t>(quantum * 1e6));
    // With an outside program watched, a poll rests on its pipe for the
    // poll's quantum, as a real wait would.
    const int fd = childwaitfd();
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(quantum * 1000 + 0.5)) > 0) childgather();
    }
    elapsed_ += realtime || fd >= 0 ? quantum : advance();
    while (next_ < steps_.size() && elapsed_ >= due_) {
        Step& s = steps_[next_++];
        lastdelivery_ = elapsed_;
        if (next_ < steps_.size()) due_ = elapsed_ + steps_[next_].delay;
        if (s.kind != Kind::check) lastactivity_ = elapsed_;
        deliver(s);
    }
    if (next_ >= steps_.size() && elapsed_ - lastdelivery_ > pendingdelay_ + grace) throw ScriptEnded{};
}

// How far the clock moves at this poll: a quantum while the window's
// platform would still be polling, else on to what ends its rest.
double TestPlatform::advance() {
    const uint32_t changes = displaychanges();
    if (changes != lastchanges_) lastactivity_ = elapsed_;
    lastchanges_ = changes;
    bool looked = false;
    const double rest = machinerest(looked);
    if (looked) lastactivity_ = std::max(lastactivity_, elapsed_ - (ACTIVE - LOOKPASS));
    const bool busy = looked || elapsed_ - lastactivity_ < ACTIVE || rest >= 0;
    if (busy) ++wakes_;
    if (!sleeps || looked || elapsed_ - lastactivity_ < ACTIVE) return quantum;
    // Once the script has ended, a rest with nothing to end it moves the
    // clock a quantum at a time, for the polls a test makes after its script.
    double until = next_ < steps_.size() ? due_ - elapsed_ : (rest >= 0 ? rest : quantum);
    if (rest >= 0 && rest < until) until = rest;
    if (until > LONGESTREST) until = LONGESTREST;
    return until > quantum ? until : quantum;
}

long TestPlatform::date() { return firstdate + static_cast<long>(std::floor((start_ + elapsed_) / 86400.0)); }

double TestPlatform::clock() {
    // fmod keeps the sign of a negative sum: -3600 becomes 82800, 23:00 of the day before, and the
    // floor in date() gives that same day.
    const double t = std::fmod(start_ + elapsed_, 86400.0);
    return t < 0 ? t + 86400.0 : t;
}

int TestPlatform::fault(Device device, const char* name) {
    for (Fault& f : faults_) {
        // Used-up faults stay in the list and are passed over; the earliest match still live pays
        // for the call.
        if (f.times <= 0 || f.device != device) continue;
        if (!f.namepart.empty() && std::strstr(name, f.namepart.c_str()) == nullptr) continue;
        --f.times;
        return f.error;
    }
    return 0;
}

int TestPlatform::printer(const char* text, size_t len) {
    if (realprinter) return Platform::printer(text, len);
    printed_.append(text, len);
    return 0;
}

int TestPlatform::printerend() {
    const int err = realprinter ? Platform::printerend() : 0;
    commandrunning_ = err == PRINTERBUSY;
    // A busy answer is not yet an end, so asking repeatedly about one running command counts once.
    if (err != PRINTERBUSY) ++printends_;
    return err;
}

int TestPlatform::datafolders(const char* folders[], int max) {
    if (data.empty()) return Platform::datafolders(folders, max);
    if (max < 1) return 0;
    folders[0] = data.c_str();
    return 1;
}

void TestPlatform::dumppng(const char* path) const {
    // Static to keep half a megabyte off the stack.
    static uint32_t pixels[SCREENW * SCREENH];
    renderscreen(pixels, false);
    writepng(path, pixels, SCREENW, SCREENH);
}

}  // namespace lw
