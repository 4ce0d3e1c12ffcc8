#include "platform/soundserver.h"

#include <pulse/pulseaudio.h>

#include "platform/hostsettings.h"
#include "platform/machine.h"

namespace lw {

namespace {

// The client library is loaded at the first bell, not at start: a program
// that never rings pays nothing for it. SDL depends on the same library.
struct Pulse {
    decltype(&pa_mainloop_new) mainloopnew;
    decltype(&pa_mainloop_get_api) mainloopapi;
    decltype(&pa_mainloop_iterate) mainloopiterate;
    decltype(&pa_mainloop_free) mainloopfree;
    decltype(&pa_context_new) contextnew;
    decltype(&pa_context_connect) contextconnect;
    decltype(&pa_context_get_state) contextstate;
    decltype(&pa_context_disconnect) contextdisconnect;
    decltype(&pa_context_unref) contextunref;
    decltype(&pa_stream_new) streamnew;
    decltype(&pa_stream_connect_playback) streamconnect;
    decltype(&pa_stream_get_state) streamstate;
    decltype(&pa_stream_write) streamwrite;
    decltype(&pa_stream_drain) streamdrain;
    decltype(&pa_stream_disconnect) streamdisconnect;
    decltype(&pa_stream_unref) streamunref;
    decltype(&pa_operation_get_state) operationstate;
    decltype(&pa_operation_unref) operationunref;
};
Pulse pa;
int loaded = 0;  // 0 not tried, 1 loaded, -1 not there

bool loadpulse() {
    if (loaded != 0) return loaded > 0;
    loaded = -1;
    void* lib = hostlibrary("libpulse.so.0");
    if (lib == nullptr) return false;
    const bool all = hostsymbol(lib, "pa_mainloop_new", pa.mainloopnew) &&
                     hostsymbol(lib, "pa_mainloop_get_api", pa.mainloopapi) &&
                     hostsymbol(lib, "pa_mainloop_iterate", pa.mainloopiterate) &&
                     hostsymbol(lib, "pa_mainloop_free", pa.mainloopfree) &&
                     hostsymbol(lib, "pa_context_new", pa.contextnew) &&
                     hostsymbol(lib, "pa_context_connect", pa.contextconnect) &&
                     hostsymbol(lib, "pa_context_get_state", pa.contextstate) &&
                     hostsymbol(lib, "pa_context_disconnect", pa.contextdisconnect) &&
                     hostsymbol(lib, "pa_context_unref", pa.contextunref) &&
                     hostsymbol(lib, "pa_stream_new", pa.streamnew) &&
                     hostsymbol(lib, "pa_stream_connect_playback", pa.streamconnect) &&
                     hostsymbol(lib, "pa_stream_get_state", pa.streamstate) &&
                     hostsymbol(lib, "pa_stream_write", pa.streamwrite) &&
                     hostsymbol(lib, "pa_stream_drain", pa.streamdrain) &&
                     hostsymbol(lib, "pa_stream_disconnect", pa.streamdisconnect) &&
                     hostsymbol(lib, "pa_stream_unref", pa.streamunref) &&
                     hostsymbol(lib, "pa_operation_get_state", pa.operationstate) &&
                     hostsymbol(lib, "pa_operation_unref", pa.operationunref);
    if (!all) return false;
    loaded = 1;
    return true;
}

// One bell on its way: connecting, then the stream, then the tone written and
// drained, then everything closed. A server that does not answer in time is
// left: the bell is then silent.
// The drain ends when the server has played the tone through its own
// buffers, which on some servers takes more than a second.
constexpr double BELLLIMIT = 5.0;  // seconds from the bell to giving up on it
pa_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
pa_operation* drain = nullptr;
const int16_t* pending = nullptr;  // the tone still to write
int pendingcount = 0, pendingrate = 0;
double giveup = 0;  // 0: not started yet
// While the drain runs, the server's answers are looked at only now and then:
// each look costs a system call or two, which at every pass of the main loop
// would be a good part of what the program costs at rest.
constexpr double DRAINLOOK = 0.5;  // seconds between looks
constexpr double ANSWERLOOK = 0.01;  // ... while connecting and writing
double nextlook = 0;

void closeall() {
    if (drain != nullptr) pa.operationunref(drain);
    if (stream != nullptr) {
        pa.streamdisconnect(stream);
        pa.streamunref(stream);
    }
    if (context != nullptr) {
        pa.contextdisconnect(context);
        pa.contextunref(context);
    }
    if (loop != nullptr) pa.mainloopfree(loop);
    drain = nullptr;
    stream = nullptr;
    context = nullptr;
    loop = nullptr;
    pending = nullptr;
}

// The next step of the bell, as far as the server's answers allow.
void advance() {
    if (stream == nullptr) {
        const pa_context_state_t s = pa.contextstate(context);
        if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) {
            closeall();
            return;
        }
        if (s != PA_CONTEXT_READY) return;
        pa_sample_spec sampleformat{};
        sampleformat.format = PA_SAMPLE_S16NE;
        sampleformat.rate = static_cast<uint32_t>(pendingrate);
        sampleformat.channels = 1;
        stream = pa.streamnew(context, "bell", &sampleformat, nullptr);
        if (stream == nullptr || pa.streamconnect(stream, nullptr, nullptr, static_cast<pa_stream_flags_t>(0), nullptr,
                                                  nullptr) < 0) {
            closeall();
            return;
        }
    }
    const pa_stream_state_t s = pa.streamstate(stream);
    if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) {
        closeall();
        return;
    }
    if (s != PA_STREAM_READY) return;
    if (pending != nullptr) {
        // The tone is shorter than the server's buffer: written whole, and
        // drained, which also starts a stream that would wait for more.
        if (drain != nullptr) pa.operationunref(drain);
        drain = nullptr;
        if (pa.streamwrite(stream, pending, static_cast<size_t>(pendingcount) * 2, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            closeall();
            return;
        }
        pending = nullptr;
        drain = pa.streamdrain(stream, nullptr, nullptr);
        nextlook = 0;
        if (drain == nullptr) closeall();
        return;
    }
    if (drain != nullptr && pa.operationstate(drain) != PA_OPERATION_RUNNING) closeall();
}

}  // namespace

bool soundserverbell(const int16_t* samples, int count, int rate) {
    if (!loadpulse()) return false;
    pending = samples;
    pendingcount = count;
    pendingrate = rate;
    giveup = 0;
    if (loop != nullptr) return true;  // one on its way: this tone follows it
    loop = pa.mainloopnew();
    if (loop != nullptr) context = pa.contextnew(pa.mainloopapi(loop), "LINEWISE");
    // A server that cannot be reached now leaves this bell silent; the next
    // bell tries again.
    if (context == nullptr || pa.contextconnect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) closeall();
    return true;
}

double soundserverpoll(double now) {
    if (loop == nullptr) return -1;
    if (giveup == 0) giveup = now + BELLLIMIT;
    if (drain != nullptr && pending == nullptr) {
        if (now < nextlook) return nextlook - now;
        nextlook = now + DRAINLOOK;
    }
    // Whatever the server has sent is handled, without waiting for more.
    for (int i = 0; i < 16 && pa.mainloopiterate(loop, 0, nullptr) > 0; ++i) {
    }
    if (loop != nullptr) advance();
    if (loop != nullptr && now > giveup) closeall();
    // Until the tone is with the server every answer is awaited closely;
    // its drain may take its time.
    if (loop == nullptr) return -1;
    return drain == nullptr ? ANSWERLOOK : (nextlook > now ? nextlook - now : 0.0);
}

}  // namespace lw
