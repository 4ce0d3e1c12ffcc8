#include "platform/speech.h"

#include <sys/socket.h>

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/hostsettings.h"

namespace lw {

namespace {

constexpr int QUEUED = 16, WORDSMAX = 640;
constexpr double HUNG = 3.0;  // seconds an answer of the service may take

// The client library, loaded when speech is first asked for: a program that
// never speaks, or a machine without the library, needs nothing of it.
struct Client {
    decltype(&spd_open2) open2;
    decltype(&spd_say) say;
    decltype(&spd_close) close;
};

bool loadclient(Client& c) {
    void* lib = hostlibrary("libspeechd.so.2");
    return lib != nullptr && hostsymbol(lib, "spd_open2", c.open2) && hostsymbol(lib, "spd_say", c.say) &&
           hostsymbol(lib, "spd_close", c.close);
}

enum class State { unread, off, on, silent };

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shared by the program and the speaking thread, under the lock.
struct Speech {
    std::mutex lock;
    std::condition_variable wake, ended;
    State state = State::unread;
    char queue[QUEUED][WORDSMAX];
    int head = 0, count = 0;
    double busysince = 0;        // the service has been asked and has not answered; 0 when idle
    const char* trouble = nullptr;  // why speech went silent, until told
    bool told = false;
    bool stop = false, running = false;
    SPDConnection* connection = nullptr;
};
Speech sp;

void gosilent(const char* why) {
    if (sp.state == State::silent) return;
    sp.state = State::silent;
    sp.trouble = why;
    sp.count = 0;
}

// The speaking thread: connects, then says the queued words one at a time.
void speaking() {
    Client client{};
    std::unique_lock<std::mutex> l(sp.lock);
    const bool loaded = loadclient(client);
    SPDConnection* c = nullptr;
    if (loaded) {
        sp.busysince = now();
        l.unlock();
        char* error = nullptr;
        c = client.open2("linewise", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        std::free(error);
        l.lock();
        sp.busysince = 0;
        sp.connection = c;
    }
    if (!loaded) gosilent("Speech library missing");
    else if (c == nullptr) gosilent("No speech service");
    while (sp.state == State::on && !sp.stop) {
        if (sp.count == 0) {
            sp.wake.wait(l);
            continue;
        }
        char words[WORDSMAX];
        std::memcpy(words, sp.queue[sp.head], WORDSMAX);
        sp.head = (sp.head + 1) % QUEUED;
        --sp.count;
        sp.busysince = now();
        l.unlock();
        const int id = client.say(c, SPD_TEXT, words);
        l.lock();
        sp.busysince = 0;
        if (id < 0 && !sp.stop) gosilent("Speech service failed");
    }
    sp.connection = nullptr;
    l.unlock();
    if (c != nullptr) client.close(c);
    l.lock();
    sp.running = false;
    sp.ended.notify_all();
}

// A service that has not answered in time is left to itself: its socket is
// shut, which also frees the speaking thread.
void checkhung() {
    if (sp.state != State::on || sp.busysince == 0 || now() - sp.busysince < HUNG) return;
    gosilent("Speech service hung");
    if (sp.connection != nullptr) ::shutdown(sp.connection->socket, SHUT_RDWR);
}

// While the service is asked, the platform (which sleeps until an input
// comes) looks again when the answer would be late, so that a hung service
// is told at once and not at the user's next key.
void lookwhenlate(double busy) {
    lookagainat(clockreading() + (HUNG - busy) + 0.05);
}

}  // namespace

void speak(const char* text) {
    std::lock_guard<std::mutex> g(sp.lock);
    if (sp.state == State::unread) {
        sp.state = hostsetting("LINEWISE_SPEECH") != nullptr ? State::on : State::off;
        if (sp.state == State::on) {
            sp.running = true;
            sp.stop = false;
            std::thread(speaking).detach();
        }
    }
    checkhung();
    if (sp.state != State::on || text == nullptr || text[0] == 0) return;
    if (sp.count == QUEUED) {  // the oldest words give way
        sp.head = (sp.head + 1) % QUEUED;
        --sp.count;
    }
    char* slot = sp.queue[(sp.head + sp.count) % QUEUED];
    std::strncpy(slot, text, WORDSMAX - 1);
    slot[WORDSMAX - 1] = 0;
    ++sp.count;
    sp.wake.notify_one();
    lookwhenlate(sp.busysince == 0 ? 0 : now() - sp.busysince);
}

const char* speechtrouble() {
    std::lock_guard<std::mutex> g(sp.lock);
    checkhung();
    if (sp.state == State::on && sp.busysince != 0) lookwhenlate(now() - sp.busysince);
    if (sp.trouble == nullptr || sp.told) return nullptr;
    sp.told = true;
    return sp.trouble;
}

void speechreset() {
    std::unique_lock<std::mutex> l(sp.lock);
    sp.stop = true;
    if (sp.connection != nullptr) ::shutdown(sp.connection->socket, SHUT_RDWR);
    sp.wake.notify_all();
    sp.ended.wait_for(l, std::chrono::seconds(5), [] { return !sp.running; });
    sp.state = State::unread;
    sp.count = sp.head = 0;
    sp.busysince = 0;
    sp.trouble = nullptr;
    sp.told = false;
}

}  // namespace lw
